#include <clirt/debug_kit.h>
#include <clirt/dll_mgr.h>
#include <clirt/string_util.h>

#include <ace/DLL.h>
#include <ace/DLL_Manager.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>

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

using UnloadPolicyFn = int (*)();

// The unload policy the library declares itself ("_get_dll_unload_policy",
// ACE's per-library opt-out), or null. A lookup through the handle searches
// the library's dependencies too, and libACE exports one answering lazy that
// speaks for libACE alone: only a definition inside the library counts.
UnloadPolicyFn ownUnloadPolicy(ACE_SHLIB_HANDLE handle) {
  // dlsym of the invalid (null) handle would search the whole process.
  if (handle == ACE_SHLIB_INVALID_HANDLE) {
    return nullptr;
  }
  void* const address = ::dlsym(handle, "_get_dll_unload_policy");
  if (address == nullptr) {
    return nullptr;
  }
  Dl_info info;
  link_map* definer = nullptr;
  link_map* library = nullptr;
  if (::dladdr1(address, &info, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP) == 0 ||
      ::dlinfo(handle, RTLD_DI_LINKMAP, &library) != 0 || definer != library) {
    return nullptr;
  }
  return reinterpret_cast<UnloadPolicyFn>(address);
}

// ACE's rule for a library's last close, with its own unload policy read as
// above: the process-wide policy, unless that defers to the library and the
// library declares one.
bool staysLoadedAfterLastClose(ACE_SHLIB_HANDLE handle) {
  const u_long process = ACE_DLL_Manager::instance()->unload_policy();
  if (ACE_BIT_ENABLED(process, ACE_DLL_UNLOAD_POLICY_PER_DLL)) {
    if (const UnloadPolicyFn own = ownUnloadPolicy(handle)) {
      return ACE_BIT_ENABLED(own(), ACE_DLL_UNLOAD_POLICY_LAZY);
    }
  }
  return ACE_BIT_ENABLED(process, ACE_DLL_UNLOAD_POLICY_LAZY);
}

// Closes the library as ACE's own close does, but with the policy decided
// above (ACE's lookup would find libACE's lazy answer for every plug-in and
// never unload one). ACE keeps the library loaded while another ACE_DLL
// holds it; when the policy is lazy it stays loaded until ACE shuts down, and
// the next open of the same path reuses it.
void unload(ACE_DLL* dll) {
  const std::unique_ptr<ACE_DLL> owned(dll);
  ACE_DLL_Handle* const shared = dll->dll_handle_;
  if (shared != nullptr) {
    shared->close(staysLoadedAfterLastClose(dll->get_handle(false)) ? 0 : 1);
  }
}

// Whether a closeAll of this cache is unloading one of its libraries (its
// path is then cached with a null handle).
bool isUnloading(const std::map<std::string, ACE_DLL*>& dlls) {
  return std::any_of(
      dlls.begin(), dlls.end(),
      [](const std::pair<const std::string, ACE_DLL*>& entry) { return entry.second == nullptr; });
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
    if (cached->second == nullptr) {
      trace.error(1, kGetDllWhere, fixed_line::kOpenDll, "open dll %s failed.%s", path.c_str(),
                  "the library is being unloaded");
    }
    return cached->second;
  }
  if (isOtherThanRegularFile(path)) {
    trace.error(1, kGetDllWhere, fixed_line::kOpenDll, "open dll %s failed.%s", path.c_str(),
                "not a regular file");
    return nullptr;
  }
  // unload() closes it through ACE's shared handle, so the object itself
  // must not close on destruction.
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

// A plug-in's destructors may call back into this manager while it unloads
// (look a library up, open a new one), so the cache is taken out before
// anything is unloaded and what such calls open is closed in a further
// round. While a library unloads, its path stays in the cache with a null
// handle: the system's loader would hand the unloading library back to a new
// open of it.
void CDLLMgr::closeAll() {
  if (isUnloading(m_dlls)) {
    // Called back from a destructor: the running closeAll closes the rest.
    return;
  }
  while (!m_dlls.empty()) {
    std::map<std::string, ACE_DLL*> closing;
    closing.swap(m_dlls);
    while (!closing.empty()) {
      auto node = closing.extract(closing.begin());
      ACE_DLL* const dll = node.mapped();
      node.mapped() = nullptr;
      const auto mark = m_dlls.insert(std::move(node));
      unload(dll);
      if (mark.inserted) {
        m_dlls.erase(mark.position);
      }
    }
  }
}
