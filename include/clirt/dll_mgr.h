// Plug-in loader: opens plug-in libraries by short name from one directory,
// keeps them open in a cache and resolves their symbols.
#ifndef CLIRT_DLL_MGR_H
#define CLIRT_DLL_MGR_H

#include <map>
#include <string>

#pragma GCC visibility push(default)

class ACE_DLL;

// Not locked: one thread at a time.
class CDLLMgr {
 public:
  CDLLMgr() = default;
  ~CDLLMgr();
  CDLLMgr(const CDLLMgr&) = delete;
  CDLLMgr& operator=(const CDLLMgr&) = delete;

  // Later lookups search dir; libraries already open stay open.
  void setDir(const std::string& dir);
  // The open library dir/lib<name>.so, opened on first use; null when it
  // cannot be opened (a failure is not remembered), is not a regular file
  // (as checked just before the open), when name would leave the directory
  // ("/", "..", NUL), when memory runs out, or when it is not cached and a
  // closeAll on this thread is unloading a library (a lookup from a
  // plug-in's destructors finds only what is open and not unloaded yet).
  ACE_DLL* getDll(const std::string& name) const;
  // Address of sym in the library of that short name, or null. Valid until
  // the library is closed.
  void* getSymbol(const std::string& lib, const std::string& sym) const;
  // Closes every cached library and unloads it, its static destructors
  // included; addresses handed out become invalid, and a later lookup opens
  // the file anew. A library stays loaded, and a later lookup gets it back
  // as it is, while another CDLLMgr holds it (until that one closes it),
  // while an ACE_DLL of the host's own holds it (when the host closes that
  // one, ACE keeps the library loaded: the next lookup gets it back, and
  // the closeAll after that unloads it), or when ACE's unload policy is
  // lazy: the policy set on ACE_DLL_Manager for the process, or the
  // library's own "_get_dll_unload_policy" (libACE's does not count). Must
  // not be called from code of a plug-in it would unload (a command
  // function): that code would return into an unmapped library. Called back
  // from the destructors of a library it unloads, it returns at once and the
  // running call closes the rest. After ACE::fini() it only deletes what it
  // keeps: ACE has closed the libraries itself.
  void closeAll();

 private:
  std::string m_dir;
  mutable std::map<std::string, ACE_DLL*> m_dlls;
};

// Process-wide manager; closes what is still open when the library unloads.
extern CDLLMgr g_DLLMGR;

#pragma GCC visibility pop

#endif  // CLIRT_DLL_MGR_H
