// Reading back what the transfer code logged.
#ifndef CLIRT_TESTS_TRANSFER_SUPPORT_LOG_LINES_H
#define CLIRT_TESTS_TRANSFER_SUPPORT_LOG_LINES_H

#include "foundation/logging/log_test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace transfer_test {

// Records every line, traces included.
inline std::shared_ptr<logtest::Journal> recordLog() {
  CZURDebugOutProbe::setLevel(*CZURDebugOut::instance(), DBG_LEVEL_TRACE);
  return logtest::record();
}

// The lines of one level ("ERR", "INFO") logged at where, each as
// "LINE message".
inline std::vector<std::string> linesAt(const logtest::Journal& journal, const std::string& level,
                                        const std::string& where) {
  std::vector<std::string> found;
  const std::string place = "[" + where + ",";
  for (const std::string& line : journal.lines) {
    const std::string::size_type at = line.find(place);
    if (line.find("[" + level + "]") == std::string::npos || at == std::string::npos) continue;
    const std::string::size_type number = at + place.size();
    const std::string::size_type message = line.find("] ", number) + 2;
    found.push_back(line.substr(number, line.find(']', number) - number) + " " +
                    line.substr(message, line.size() - message - 1));
  }
  return found;
}

inline std::string allLines(const logtest::Journal& journal) {
  std::string text;
  for (const std::string& line : journal.lines) text += line;
  return text;
}

}  // namespace transfer_test

#endif  // CLIRT_TESTS_TRANSFER_SUPPORT_LOG_LINES_H
