// A plug-in for the loader tests. It links the library, as every plug-in
// does, and is built in two versions: its destructor line tells when (and
// which build) was unloaded.
#include <clirt/debug_kit.h>

#include <string>

namespace {

struct UnloadNote {
  ~UnloadNote() {
    CZURDebugKitMgr::instance()->find(0)->info(
        0, "test plug-in", 0,
        "test plug-in version " + std::to_string(CLIRT_TEST_PLUGIN_VERSION) + " unloaded");
  }
};

const UnloadNote note;

}  // namespace

extern "C" int clirt_test_answer() { return 42; }
extern "C" int clirt_test_version() { return CLIRT_TEST_PLUGIN_VERSION; }
