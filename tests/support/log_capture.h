// Sends the library's log lines to standard output at a chosen level,
// through a real debug configuration file, and captures what is written
// there.
#ifndef CLIRT_TESTS_SUPPORT_LOG_CAPTURE_H
#define CLIRT_TESTS_SUPPORT_LOG_CAPTURE_H

#include "files.h"
#include "sink_probe.h"
#include "temp_dir.h"

#include <clirt/debug_out.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace clirt_test {

// Installs the standard-output device at the given level. The sink reads its
// configuration only at its first init, so the process keeps one file: a
// later call rewrites it and has the initialised sink read it again.
inline void logToStdout(int level = 20) {
  static const TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(writeFile(dir.file("debug.cfg"),
                        "DBG_OUT_LEVEL=" + std::to_string(level) + "\nDBG_DEV_TYPE=1\n"));
  CZURDebugOut& sink = *CZURDebugOut::instance();
  if (CZURDebugOutProbe::initialized(sink)) {
    ASSERT_TRUE(sink.updateConfig());
  } else {
    ASSERT_TRUE(sink.init(dir.path(), "debug.cfg"));
  }
}

// Takes over std::cout while it lives; text() is all written to it so far.
class LogCapture {
 public:
  LogCapture() : m_old(std::cout.rdbuf(m_buffer.rdbuf())) {}
  ~LogCapture() { std::cout.rdbuf(m_old); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return m_buffer.str(); }

 private:
  std::ostringstream m_buffer;
  std::streambuf* m_old;
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_LOG_CAPTURE_H
