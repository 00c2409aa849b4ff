#include <clirt/debug_kit.h>
#include <clirt/dll_mgr.h>
#include <clirt/string_util.h>

#include <ace/DLL.h>

#include <dlfcn.h>
#include <sys/stat.h>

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

// dlopen of a FIFO blocks in open() until a writer comes, and a device is no
// library either: only a regular file (or a link to one) is opened. stat does
// not open the file, so it cannot block; what fails here is left to dlopen
// to report.
bool isOtherThanRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// ACE unloads a library at its last close only when a lookup of
// "_get_dll_unload_policy" through the library's handle does not answer
// "lazy"; that lookup also searches the library's dependencies, where libACE
// answers "lazy" for every plug-in that links it. So the manager takes ACE's
// handle over and closes it itself once no other ACE_DLL shares it: the
// plug-in's static destructors run here, and the next open reads the file
// anew.
void unload(ACE_DLL* dll) {
  const ACE_SHLIB_HANDLE handle = dll->get_handle(true);
  // ACE lets go of its handle only when this was its last user.
  const bool released =
      handle != ACE_SHLIB_INVALID_HANDLE && dll->get_handle(false) == ACE_SHLIB_INVALID_HANDLE;
  dll->close();
  delete dll;
  if (released) {
    ::dlclose(handle);
  }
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
  if (isOtherThanRegularFile(path)) {
    trace.error(1, kGetDllWhere, fixed_line::kOpenDll, "open dll %s failed.%s", path.c_str(),
                "not a regular file");
    return nullptr;
  }
  // ACE's own close would decrement its count a second time after unload()
  // has taken the handle over, so the object does not close on destruction.
  auto dll = std::make_unique<ACE_DLL>(false);
  if (dll->open(path.c_str(), RTLD_LAZY | RTLD_GLOBAL, false) != 0) {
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
    unload(entry.second);
    entry.second = nullptr;
  }
  m_dlls.clear();
}
