// A library that version 4 of the test plug-in needs: loaded and unloaded
// with it. Its version function lets a lookup of it through a manager tell
// a library handed back from one that is not there.
#define CLIRT_TEST_EXPORT extern "C" __attribute__((visibility("default")))

CLIRT_TEST_EXPORT int clirt_test_helper() { return 7; }
CLIRT_TEST_EXPORT int clirt_test_version() { return 0; }
