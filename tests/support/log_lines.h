// Records the library's log lines inside the process, through a device put
// on the sink in place of the configured one, and finds lines among them.
#ifndef CLIRT_TESTS_SUPPORT_LOG_LINES_H
#define CLIRT_TESTS_SUPPORT_LOG_LINES_H

#include "sink_probe.h"

#include <clirt/debug_out.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace clirt_test {

// What happened to the recording devices, shared so that it outlives them.
struct Journal {
  std::vector<std::string> lines;
  std::vector<int> levels;
  std::vector<std::string> events;  // "start", "stop", "delete"
};

class RecordingDev : public CZURDebugDev {
 public:
  RecordingDev(std::shared_ptr<Journal> journal, int type)
      : m_journal(std::move(journal)), m_type(type) {}
  ~RecordingDev() override { m_journal->events.push_back("delete"); }
  int output(const char* data, unsigned long len, EDebugLevel level) override {
    m_journal->lines.emplace_back(data, len);
    m_journal->levels.push_back(level);
    return static_cast<int>(len);
  }
  int type() override { return m_type; }
  void start(const std::string&, CZURConfig&) override { m_journal->events.push_back("start"); }
  void stop() override { m_journal->events.push_back("stop"); }

 private:
  std::shared_ptr<Journal> m_journal;
  int m_type;
};

// Installs a recording device of the given type on the sink.
inline std::shared_ptr<Journal> record(int type = DBG_DEV_STDOUT) {
  auto journal = std::make_shared<Journal>();
  CZURDebugOutProbe::install(*CZURDebugOut::instance(), new RecordingDev(journal, type));
  return journal;
}

// Records every line up to level (by default every line, traces included).
inline std::shared_ptr<Journal> recordLog(int level = DBG_LEVEL_TRACE) {
  auto journal = record();
  CZURDebugOutProbe::setLevel(*CZURDebugOut::instance(), level);
  return journal;
}

// Everything recorded, as one text.
inline std::string allLines(const Journal& journal) {
  std::string text;
  for (const std::string& line : journal.lines) {
    text += line;
  }
  return text;
}

// The lines of one level ("ERR", "INFO") logged at where, each as
// "LINE message".
inline std::vector<std::string> linesAt(const Journal& journal, const std::string& level,
                                        const std::string& where) {
  std::vector<std::string> found;
  const std::string place = "[" + where + ",";
  for (const std::string& line : journal.lines) {
    const std::string::size_type at = line.find(place);
    if (line.find("[" + level + "]") == std::string::npos || at == std::string::npos) {
      continue;
    }
    const std::string::size_type number = at + place.size();
    const std::string::size_type message = line.find("] ", number) + 2;
    found.push_back(line.substr(number, line.find(']', number) - number) + " " +
                    line.substr(message, line.size() - message - 1));
  }
  return found;
}

// The number of lines with this code, level text, place and message. No
// module is registered in the tests, so every line names "unknown".
inline int countLines(const Journal& journal, unsigned long long code, const std::string& level,
                      const std::string& where, unsigned int line, const std::string& message) {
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
inline int countErrors(const Journal& journal) {
  int count = 0;
  for (int level : journal.levels) {
    count += level <= DBG_LEVEL_ERROR ? 1 : 0;
  }
  return count;
}

// Whether a trace line ends with text (such as "leave useFile: NOK").
inline bool hasTrace(const Journal& journal, const std::string& text) {
  const std::string tail = "] " + text + "\n";
  for (const std::string& line : journal.lines) {
    if (line.find("[TRACE]") != std::string::npos && line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_LOG_LINES_H
