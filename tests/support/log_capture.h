// Test helper: sends the library's log lines to standard output at a chosen
// level (through a real debug configuration file) and captures them.
#ifndef CLIRT_TESTS_SUPPORT_LOG_CAPTURE_H
#define CLIRT_TESTS_SUPPORT_LOG_CAPTURE_H

#include <clirt/debug_out.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace clirt_test {

// Installs the standard-output device at the given level for this process.
inline void logToStdout(int level = 20) {
  char dir[] = "/tmp/clirt-logcfg-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  {
    std::ofstream cfg(std::string(dir) + "/debug.cfg");
    cfg << "DBG_OUT_LEVEL=" << level << "\nDBG_DEV_TYPE=1\n";
  }
  ASSERT_TRUE(CZURDebugOut::instance()->init(dir, "debug.cfg"));
  unlink((std::string(dir) + "/debug.cfg").c_str());
  rmdir(dir);
}

// Captures what the library logs while it lives.
class LogCapture {
 public:
  LogCapture() {
    std::cout.flush();
    testing::internal::CaptureStdout();
  }
  std::string take() {
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_LOG_CAPTURE_H
