// A plug-in with one exported command function for the loader tests.
extern "C" int clirt_test_answer() { return 42; }
