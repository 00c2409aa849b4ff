// Records the log lines of a test and finds the ones the text stores write.
#ifndef CLIRT_TESTS_CORE_MESSAGES_LOG_LINES_H
#define CLIRT_TESTS_CORE_MESSAGES_LOG_LINES_H

#include "foundation/logging/log_test_support.h"

#include <memory>
#include <string>

namespace msgtest {

// Sends every line up to level to a recording device.
inline std::shared_ptr<logtest::Journal> recordLogs(int level = DBG_LEVEL_DEBUG) {
  auto journal = logtest::record();
  CZURDebugOutProbe::setLevel(*CZURDebugOut::instance(), level);
  return journal;
}

// The number of lines with this code, level text, place and message. No
// module is registered in these tests, so every line names "unknown".
inline int countLines(const logtest::Journal& journal, unsigned long long code,
                      const std::string& level, const std::string& where, unsigned int line,
                      const std::string& message) {
  const std::string head = "[" + std::to_string(code) + "][" + level + "][unknown][" + where +
                           "," + std::to_string(line) + "][][";
  const std::string tail = "] " + message + "\n";
  int count = 0;
  for (const std::string& text : journal.lines) {
    if (text.find(head) != std::string::npos && text.size() >= tail.size() &&
        text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
      ++count;
    }
  }
  return count;
}

// The number of lines at error level or above.
inline int countErrors(const logtest::Journal& journal) {
  int count = 0;
  for (int level : journal.levels) {
    count += level <= DBG_LEVEL_ERROR ? 1 : 0;
  }
  return count;
}

// Whether a trace line ends with text (such as "leave useFile: NOK").
inline bool hasTrace(const logtest::Journal& journal, const std::string& text) {
  const std::string tail = "] " + text + "\n";
  for (const std::string& line : journal.lines) {
    if (line.find("[TRACE]") != std::string::npos && line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace msgtest

#endif  // CLIRT_TESTS_CORE_MESSAGES_LOG_LINES_H
