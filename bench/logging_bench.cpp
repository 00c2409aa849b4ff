// Log-line costs: an enabled INFO line through the standard-output device
// against spdlog on the same text, a line below the output level, and a
// scope trace whose lines are below the level.
#include <clirt/debug_devices.h>
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/log.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <pthread.h>
#include <unistd.h>

#include <ctime>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kUser = "admin";
const char* const kAddress = "192.168.10.20";

// Points std::cout at /dev/null while a benchmark runs, through a buffer of
// the size the peer's stdio stream has, so both make one write call per
// 4 KiB of lines.
class CoutToDevNull {
 public:
  CoutToDevNull() {
    m_file.rdbuf()->pubsetbuf(m_buffer, sizeof m_buffer);
    m_file.open("/dev/null");
    m_old = std::cout.rdbuf(m_file.rdbuf());
  }
  ~CoutToDevNull() { std::cout.rdbuf(m_old); }

 private:
  char m_buffer[4096];
  std::ofstream m_file;
  std::streambuf* m_old = nullptr;
};

// Installs the standard-output device at the default level (INFO).
void useStandardOutputDevice() {
  static const bool done = [] {
    // A private directory: init reads the file once, then it goes.
    const clirt_test::TempDir tmp;
    std::ofstream(tmp.file("bench.cfg")) << "DBG_OUT_LEVEL=4\nDBG_DEV_TYPE=1\n";
    return CZURDebugOut::instance()->init(tmp.path(), "bench.cfg");
  }();
  (void)done;
}

void BM_ClirtInfoLine(benchmark::State& state) {
  useStandardOutputDevice();
  CoutToDevNull sink;
  for (auto _ : state) {
    clirt::logf(0, DBG_LEVEL_INFO, 0, "void bench()", 42, "user %s logged in from %s", kUser,
                kAddress);
  }
}
BENCHMARK(BM_ClirtInfoLine);

// A field of spdlog's time of day written without padding, as the clirt
// stamp writes day, hour, minute and second, at the cost of spdlog's own
// two-digit fields.
class UnpaddedTimeField : public spdlog::custom_flag_formatter {
 public:
  explicit UnpaddedTimeField(int std::tm::*field) : m_field(field) {}
  void format(const spdlog::details::log_msg&, const std::tm& time,
              spdlog::memory_buf_t& dest) override {
    const int value = time.*m_field;  // 0 to 60
    if (value >= 10) {
      dest.push_back(static_cast<char>('0' + value / 10));
    }
    dest.push_back(static_cast<char>('0' + value % 10));
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<UnpaddedTimeField>(m_field);
  }

 private:
  int std::tm::*m_field;
};

void BM_SpdlogInfoLine(benchmark::State& state) {
  static auto logger = [] {
    auto l = std::make_shared<spdlog::logger>(
        "unknown", std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/null"));
    // The bytes of the clirt line. Process and thread ids are written into
    // the pattern once, as clirt keeps its pid and this benchmark runs on
    // one thread: "%P" would cost a getpid call a line, and "%t" is the
    // kernel's thread id where clirt writes pthread_self().
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<UnpaddedTimeField>('~', &std::tm::tm_mday);
    formatter->add_flag<UnpaddedTimeField>('`', &std::tm::tm_hour);
    formatter->add_flag<UnpaddedTimeField>('|', &std::tm::tm_min);
    formatter->add_flag<UnpaddedTimeField>('\'', &std::tm::tm_sec);
    formatter->set_pattern("[%Y/%m/%~ %`:%|:%'][0][INFO][%n][void bench(),42][][" +
                           std::to_string(getpid()) + ":" + std::to_string(pthread_self()) +
                           "] %v");
    l->set_formatter(std::move(formatter));
    return l;
  }();
  for (auto _ : state) {
    logger->info("user {} logged in from {}", kUser, kAddress);
  }
}
BENCHMARK(BM_SpdlogInfoLine);

void BM_ClirtLineBelowLevel(benchmark::State& state) {
  useStandardOutputDevice();
  for (auto _ : state) {
    clirt::logf(0, DBG_LEVEL_DEBUG, 0, "void bench()", 42, "user %s logged in from %s", kUser,
                kAddress);
  }
}
BENCHMARK(BM_ClirtLineBelowLevel);

void BM_ClirtGuardBelowLevel(benchmark::State& state) {
  useStandardOutputDevice();
  for (auto _ : state) {
    CZURDebugKitGuard guard(0, "getFileFromSftp");
    benchmark::DoNotOptimize(&guard);
  }
}
BENCHMARK(BM_ClirtGuardBelowLevel);

}  // namespace

BENCHMARK_MAIN();
