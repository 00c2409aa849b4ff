// A plug-in for the loader tests. It links the library, as every plug-in
// does, and is built in several versions: its destructor line tells when (and
// which build) was unloaded. A test may have the destructor call back into a
// manager, as a plug-in that looks others up while it unloads does.
#include <clirt/debug_kit.h>
#include <clirt/dll_mgr.h>

#ifdef CLIRT_TEST_PLUGIN_LAZY
#include <ace/config-macros.h>
#endif

#include <new>
#include <string>

#define CLIRT_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void note(const std::string& text) {
  CZURDebugKitMgr::instance()->find(0)->info(0, "test plug-in", 0, text);
}

struct CallBack {
  CDLLMgr* mgr = nullptr;
  std::string self;
  std::string lib;
};

struct UnloadNote {
  CallBack callBack;
  // A destructor lets nothing out, also when memory has run out.
  ~UnloadNote() {
    try {
      callBackAndNote();
    } catch (const std::bad_alloc&) {
    }
  }
  void callBackAndNote() {
    if (callBack.mgr != nullptr && callBack.lib.empty()) {
      callBack.mgr->closeAll();
      note("test plug-in " + callBack.self + " called closeAll");
    } else if (callBack.mgr != nullptr) {
      const bool found = callBack.mgr->getSymbol(callBack.lib, "clirt_test_version") != nullptr;
      note("test plug-in " + callBack.self + " looked up " + callBack.lib + ": " +
           (found ? "found" : "null"));
    }
    note("test plug-in version " + std::to_string(CLIRT_TEST_PLUGIN_VERSION) + " unloaded");
  }
};

UnloadNote unloadNote;

}  // namespace

CLIRT_TEST_EXPORT int clirt_test_answer() { return 42; }
CLIRT_TEST_EXPORT int clirt_test_version() { return CLIRT_TEST_PLUGIN_VERSION; }

// Has this copy's destructor look lib up in mgr (call closeAll for an empty
// lib); self names this copy in the line it writes.
CLIRT_TEST_EXPORT void clirt_test_call_back_when_unloaded(CDLLMgr* mgr, const char* self,
                                                          const char* lib) {
  unloadNote.callBack = {mgr, self, lib};
}

#ifdef CLIRT_TEST_PLUGIN_LAZY
// ACE's opt-out of unloading: the library stays loaded until the process ends.
CLIRT_TEST_EXPORT int _get_dll_unload_policy() { return ACE_DLL_UNLOAD_POLICY_LAZY; }
#endif

#ifdef CLIRT_TEST_PLUGIN_NEEDS_HELPER
extern "C" int clirt_test_helper();
CLIRT_TEST_EXPORT int clirt_test_helped() { return clirt_test_helper(); }
#endif
