// Log-line costs: an enabled INFO line through the standard-output device
// against spdlog on the same text, a line below the output level, and a
// scope trace whose lines are below the level.
#include <clirt/debug_devices.h>
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/log.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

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

void BM_SpdlogInfoLine(benchmark::State& state) {
  static auto logger = [] {
    auto l = std::make_shared<spdlog::logger>(
        "unknown", std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/null"));
    // The fields of the clirt line. The process id is written into the
    // pattern once, as clirt keeps it: "%P" would cost a getpid call a line.
    l->set_pattern("[%Y/%m/%d %H:%M:%S][0][INFO][%n][void bench(),42][][" +
                   std::to_string(getpid()) + ":%t] %v");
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
