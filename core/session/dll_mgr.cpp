#include <clirt/debug_kit.h>
#include <clirt/dll_mgr.h>
#include <clirt/string_util.h>

#include <ace/DLL.h>

#include <dlfcn.h>

#include <memory>

CDLLMgr g_DLLMGR;

namespace {

const char kGetDllWhere[] = "ACE_DLL* CDLLMgr::getDll(const string&) const";
const char kGetSymbolWhere[] = "void* CDLLMgr::getSymbol(const string&, const string&) const";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kOpenDll = 57;
constexpr unsigned int kLoadLib = 75;
constexpr unsigned int kLoadSym = 82;
}  // namespace fixed_line

// A short name is one file name in the plug-in directory, never a way out of it.
bool isPlainName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

const char* dllError(const ACE_DLL& dll) {
  const char* text = dll.error();
  return text != nullptr ? text : "";
}

}  // namespace

CDLLMgr::~CDLLMgr() {
  try {
    closeAll();
  } catch (...) {
  }
}

void CDLLMgr::setDir(const std::string& dir) { m_dir = dir; }

ACE_DLL* CDLLMgr::getDll(const std::string& name) const {
  CZURDebugKitGuard trace(1, "getDll");
  const std::string path = getFullPath(m_dir, "lib" + name + ".so");
  if (!isPlainName(name)) {
    trace.error(1, kGetDllWhere, fixed_line::kOpenDll, "open dll %s failed.%s", path.c_str(),
                "plug-in name leaves the plug-in directory");
    return nullptr;
  }
  auto cached = m_dlls.find(path);
  if (cached != m_dlls.end()) {
    return cached->second;
  }
  auto dll = std::make_unique<ACE_DLL>(true);
  if (dll->open(path.c_str(), RTLD_LAZY | RTLD_GLOBAL, true) != 0) {
    trace.error(1, kGetDllWhere, fixed_line::kOpenDll, "open dll %s failed.%s", path.c_str(),
                dllError(*dll));
    return nullptr;
  }
  ACE_DLL* handle = dll.release();
  m_dlls.emplace(path, handle);
  return handle;
}

void* CDLLMgr::getSymbol(const std::string& lib, const std::string& sym) const {
  CZURDebugKitGuard trace(1, "getSymbol");
  ACE_DLL* dll = getDll(lib);
  if (dll == nullptr) {
    trace.error(6, kGetSymbolWhere, fixed_line::kLoadLib, "CDLLMgr  load lib failed %s",
                lib.c_str());
    return nullptr;
  }
  void* address = dll->symbol(sym.c_str(), 0);
  if (address == nullptr) {
    trace.error(6, kGetSymbolWhere, fixed_line::kLoadSym, "CDLLMgr  load lib %s sym %s failed ",
                lib.c_str(), sym.c_str());
    return nullptr;
  }
  return address;
}

void CDLLMgr::closeAll() {
  for (auto& entry : m_dlls) {
    entry.second->close();
    delete entry.second;
    entry.second = nullptr;
  }
  m_dlls.clear();
}
