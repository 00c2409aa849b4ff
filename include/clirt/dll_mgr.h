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
  // cannot be opened (a failure is not remembered), is not a regular file,
  // or when name would leave the directory ("/", "..", NUL).
  ACE_DLL* getDll(const std::string& name) const;
  // Address of sym in the library of that short name, or null. Valid until
  // the library is closed.
  void* getSymbol(const std::string& lib, const std::string& sym) const;
  // Closes every cached library and unloads it, its static destructors
  // included, unless another manager still holds it open; addresses handed
  // out become invalid, and a later lookup opens the file anew.
  void closeAll();

 private:
  std::string m_dir;
  mutable std::map<std::string, ACE_DLL*> m_dlls;
};

// Process-wide manager; closes what is still open when the library unloads.
extern CDLLMgr g_DLLMGR;

#pragma GCC visibility pop

#endif  // CLIRT_DLL_MGR_H
