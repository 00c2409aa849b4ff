#include <clirt/debug_kit.h>
#include <clirt/dll_mgr.h>
#include <clirt/string_util.h>

#include <ace/DLL.h>
#include <ace/DLL_Manager.h>
#include <ace/Object_Manager.h>

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

CDLLMgr g_DLLMGR;

namespace {

const char kGetDllWhere[] = "ACE_DLL* CDLLMgr::getDll(const string&) const";
const char kGetSymbolWhere[] = "void* CDLLMgr::getSymbol(const string&, const string&) const";
const char kOutOfMemory[] = "out of memory";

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

// Why ACE's open failed. ACE passes on every failure of the system's loader;
// it gives no reason when it did not get that far: its table of libraries
// (1024 names for the life of the process) is full, or memory ran out.
const char* openFailure(const ACE_DLL& dll) {
  const char* text = dll.error();
  return text != nullptr && *text != '\0'
             ? text
             : "ACE gave no reason: its table of 1024 libraries is full, or memory ran out";
}

// The path given to ACE: its directory part resolved (links, ".", "//"), so
// that every spelling of one directory takes one entry of ACE's table, which
// keeps every name it was given for the life of the process. The file name
// stays as it is, so a link to another plug-in opens under its own name. A
// directory that cannot be resolved leaves the path as it is.
std::string pathForAce(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    return path;
  }
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir.c_str(), nullptr),
                                                         &std::free);
  if (real == nullptr) {
    return path;
  }
  std::string resolved(real.get());
  if (resolved.back() != '/') {
    resolved += '/';
  }
  return resolved.append(path, slash + 1, std::string::npos);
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
// the next open of the same path reuses it. Once ACE::fini() has begun, ACE
// closes the libraries itself and deletes their shared handles: only the
// ACE_DLL object is left to delete.
void unload(ACE_DLL* dll) {
  const std::unique_ptr<ACE_DLL> owned(dll);
  if (ACE_Object_Manager::shutting_down()) {
    return;
  }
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

// How many of closeAll's unloads this thread is inside. glibc runs a
// library's destructors under its loader lock and hands the dying library
// back to a dlopen of it by any route (another spelling of its path, a link,
// a library that needs it, another manager): a handle cached then points
// at freed loader memory. So while one unloads, no manager opens a library
// on this thread; other threads' opens wait for the loader lock anyway.
thread_local int unloadsInProgress = 0;

class UnloadInProgress {
 public:
  UnloadInProgress() { ++unloadsInProgress; }
  ~UnloadInProgress() { --unloadsInProgress; }
  UnloadInProgress(const UnloadInProgress&) = delete;
  UnloadInProgress& operator=(const UnloadInProgress&) = delete;
};

void refuse(CZURDebugKitGuard& trace, const std::string& path, const char* reason) {
  trace.error(1, kGetDllWhere, fixed_line::kOpenDll, "open dll %s failed.%s", path.c_str(), reason);
}

// Opens the library at path into dlls. Its cache entry is made before the
// open, so that nothing can fail after it and leave the library open.
ACE_DLL* openInto(CZURDebugKitGuard& trace, const std::string& path,
                  std::map<std::string, ACE_DLL*>& dlls) {
  if (unloadsInProgress > 0) {
    refuse(trace, path, "no library is opened while a plug-in unloads");
    return nullptr;
  }
  const std::string acePath = pathForAce(path);
  if (isOtherThanRegularFile(acePath)) {
    refuse(trace, path, "not a regular file");
    return nullptr;
  }
  // ACE's open would use the manager it could not create.
  if (ACE_DLL_Manager::instance() == nullptr) {
    refuse(trace, path, kOutOfMemory);
    return nullptr;
  }
  std::map<std::string, ACE_DLL*> entry;
  const auto slot = entry.emplace(path, nullptr).first;
  // unload() closes it through ACE's shared handle, so the object itself
  // must not close on destruction.
  auto dll = std::make_unique<ACE_DLL>(false);
  if (dll->open(acePath.c_str(), RTLD_LAZY | RTLD_GLOBAL, false) != 0) {
    refuse(trace, path, openFailure(*dll));
    return nullptr;
  }
  slot->second = dll.release();
  return dlls.insert(entry.extract(slot)).position->second;
}

ACE_DLL* findOrOpen(CZURDebugKitGuard& trace, const std::string& dir, const std::string& name,
                    std::map<std::string, ACE_DLL*>& dlls) {
  const std::string path = getFullPath(dir, "lib" + name + ".so");
  if (!isPlainName(name)) {
    refuse(trace, path, "plug-in name leaves the plug-in directory");
    return nullptr;
  }
  const auto cached = dlls.find(path);
  if (cached == dlls.end()) {
    return openInto(trace, path, dlls);
  }
  if (cached->second == nullptr) {
    refuse(trace, path, "the library is being unloaded");
  }
  return cached->second;
}

}  // namespace

CDLLMgr::~CDLLMgr() {
  // An exception leaving a destructor would end the program.
  try {
    closeAll();
  } catch (...) {
  }
}

void CDLLMgr::setDir(const std::string& dir) { m_dir = dir; }

// A plug-in's destructors may look plug-ins up, so no std::bad_alloc leaves
// a lookup: running out of memory is a null result, logged while a line can
// still be written.
ACE_DLL* CDLLMgr::getDll(const std::string& name) const {
  try {
    CZURDebugKitGuard trace(1, "getDll");
    try {
      return findOrOpen(trace, m_dir, name, m_dlls);
    } catch (const std::bad_alloc&) {
      trace.error(1, kGetDllWhere, fixed_line::kOpenDll, "open dll lib%s.so failed.%s",
                  name.c_str(), kOutOfMemory);
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

void* CDLLMgr::getSymbol(const std::string& lib, const std::string& sym) const {
  try {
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
    }
    return address;
  } catch (const std::bad_alloc&) {
    // Only the trace and its lines can throw here.
    return nullptr;
  }
}

// A plug-in's destructors may call back into this manager while it unloads:
// they find the libraries not unloaded yet (the cache's order is the
// unloading order), the one unloading keeps its entry with a null handle,
// no manager opens a library meanwhile (see UnloadInProgress), and a
// closeAll from them returns at once. Nothing here allocates, so closeAll
// also runs when memory has run out.
void CDLLMgr::closeAll() {
  if (isUnloading(m_dlls)) {
    // Called back from a destructor: the running closeAll closes the rest.
    return;
  }
  while (!m_dlls.empty()) {
    const auto first = m_dlls.begin();
    ACE_DLL* const dll = first->second;
    first->second = nullptr;
    {
      const UnloadInProgress unloading;
      unload(dll);
    }
    m_dlls.erase(first);
  }
}
