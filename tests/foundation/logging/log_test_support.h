// Helpers shared by the logging tests: a look inside the sink, a device that
// records what reaches it, std::cout capture and a temporary directory.
#ifndef CLIRT_TESTS_FOUNDATION_LOGGING_LOG_TEST_SUPPORT_H
#define CLIRT_TESTS_FOUNDATION_LOGGING_LOG_TEST_SUPPORT_H

#include <clirt/debug_out.h>

#include <ace/Guard_T.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct CZURDebugOutProbe {
  static CZURDebugDev* device(CZURDebugOut& sink) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    return sink.m_dev;
  }
  static int deviceType(CZURDebugOut& sink) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    return sink.m_dev == nullptr ? -1 : sink.m_dev->type();
  }
  // Replaces the device without stop/start, as a test fixture.
  static void install(CZURDebugOut& sink, CZURDebugDev* dev) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    delete sink.m_dev;
    sink.m_dev = dev;
  }
  static void setLevel(CZURDebugOut& sink, int level) { sink.m_level.store(level); }
  static bool initialized(CZURDebugOut& sink) {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(sink.m_lock);
    return sink.m_initialized;
  }
  static ACE_Recursive_Thread_Mutex& lock(CZURDebugOut& sink) { return sink.m_lock; }
};

namespace logtest {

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

// Redirects std::cout into a string for the lifetime of the object.
class CoutCapture {
 public:
  CoutCapture() : m_old(std::cout.rdbuf(m_buffer.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(m_old); }
  std::string text() const { return m_buffer.str(); }

 private:
  std::ostringstream m_buffer;
  std::streambuf* m_old;
};

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/clirt-log-XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
  const std::string& path() const { return m_path; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(m_path + "/" + name) << text;
  }

 private:
  std::string m_path;
};

// Polls until done() holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace logtest

#endif  // CLIRT_TESTS_FOUNDATION_LOGGING_LOG_TEST_SUPPORT_H
