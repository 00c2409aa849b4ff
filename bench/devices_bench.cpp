// Ring file and network log devices against their peers, in the same run.
#include <clirt/config_file.h>
#include <clirt/debug_devices.h>
#include <clirt/debug_kit.h>
#include <clirt/file_debug_dev.h>
#include <clirt/net_debug_dev.h>

#include "tests/support/files.h"
#include "tests/support/sink_probe.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

const std::string kMessage = "volume 42 created on pool 7, capacity 1048576 blocks";

void startDevice(CZURDebugDev& dev, const std::string& dir, const std::string& text) {
  const std::string path = dir + "/debug.cfg";
  clirt_test::writeFile(path, text);
  CZURConfig cfg;
  cfg.open(path.c_str());
  dev.start(dir, cfg);
}

void logInfo() { CZURDebugKitMgr::instance()->find(0)->info(0, "void bench()", 1, kMessage); }

// Counts what arrives; never stores it.
class DrainServer {
 public:
  DrainServer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listen, 4);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  ~DrainServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  long long bytes() const { return m_bytes.load(); }

 private:
  void run() {
    int conn = -1;
    char buf[1 << 16];
    while (!m_stop) {
      pollfd pfd{conn >= 0 ? conn : m_listen, POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0) {
        continue;
      }
      if (conn < 0) {
        conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        continue;
      }
      const ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) {
        ::close(conn);
        conn = -1;
      } else {
        m_bytes += n;
      }
    }
    if (conn >= 0) {
      ::close(conn);
    }
  }
  int m_listen;
  unsigned short m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<long long> m_bytes{0};
  std::thread m_thread;
};

// ---------------------------------------------------------------- ring file

// One INFO line per record through the sink into a ring file set up by cfg.
void runRingFileInfoLines(benchmark::State& state, const std::string& extraCfg) {
  const clirt_test::TempDir tmp;
  const std::string& dir = tmp.path();
  auto* dev = new CZURFileDebugDev();
  startDevice(*dev, dir, "LOG_DIR=" + dir + "\n" + extraCfg);
  CZURDebugOut& sink = *CZURDebugOut::instance();
  CZURDebugOutProbe::install(sink, dev);
  for (auto _ : state) {
    logInfo();
  }
  CZURDebugOutProbe::install(sink, nullptr);
}

// The device's own per-process file.
void BM_RingFile_InfoLine(benchmark::State& state) { runRingFileInfoLines(state, ""); }
BENCHMARK(BM_RingFile_InfoLine);

// The same line into a LOG_FILE ring that other processes may share: every
// record is written under the file's lock and re-reads the header.
void BM_RingFile_Shared_InfoLine(benchmark::State& state) {
  runRingFileInfoLines(state, "LOG_FILE=shared.log\n");
}
BENCHMARK(BM_RingFile_Shared_InfoLine);

void BM_Spdlog_BasicFile_FlushEveryLine(benchmark::State& state) {
  const clirt_test::TempDir tmp;
  const std::string& dir = tmp.path();
  auto logger = spdlog::basic_logger_mt("bench_file", dir + "/spdlog.log", true);
  logger->flush_on(spdlog::level::info);
  for (auto _ : state) {
    logger->info("[0][INFO][unknown][void bench(),1][] {}", kMessage);
  }
  spdlog::drop("bench_file");
}
BENCHMARK(BM_Spdlog_BasicFile_FlushEveryLine);

// The device alone, with a line formatted once.
void BM_RingFile_DeviceOutput(benchmark::State& state) {
  const clirt_test::TempDir tmp;
  const std::string& dir = tmp.path();
  CZURFileDebugDev dev;
  startDevice(dev, dir, "LOG_DIR=" + dir + "\n");
  const std::string line =
      "[2024/03/7 9:5:3][0][INFO][unknown][void bench(),1][][1:2] " + kMessage + "\n";
  for (auto _ : state) {
    dev.output(line.data(), line.size(), DBG_LEVEL_INFO);
  }
  dev.stop();
}
BENCHMARK(BM_RingFile_DeviceOutput);

const unsigned long long kRingLimit = 5242880;
const char kRingMarker[27] = "\n=##=end of log file=##=\n\n";

// What a ring record cannot do without: the status call of the deletion
// check, one write of record and marker, one of the header; a wrap cuts the
// file as the device does. The line is formatted once.
void BM_RingFile_SystemCallFloor(benchmark::State& state) {
  const clirt_test::TempDir tmp;
  const std::string& dir = tmp.path();
  const int fd = ::open((dir + "/floor.dbg").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
  const std::string line =
      "[2024/03/7 9:5:3][0][INFO][unknown][void bench(),1][][1:2] " + kMessage + "\n";
  const std::string record = line + std::string(kRingMarker, sizeof kRingMarker);
  char header[33];
  unsigned long long end = 33;
  for (auto _ : state) {
    struct statx sx;
    ::statx(fd, "", AT_EMPTY_PATH, STATX_NLINK | STATX_SIZE, &sx);
    if (end + record.size() > kRingLimit) {
      ::ftruncate(fd, static_cast<off_t>(end));
      end = 33;
    }
    ::pwrite(fd, record.data(), record.size(), static_cast<off_t>(end));
    end += line.size();
    std::memset(header, ' ', 32);
    const std::string digits = std::to_string(end);
    std::memcpy(header, digits.data(), digits.size());
    header[32] = '\n';
    ::pwrite(fd, header, sizeof header, 0);
  }
  ::close(fd);
}
BENCHMARK(BM_RingFile_SystemCallFloor);

// The peer's floor: one appending write per line, as a sink that flushes
// every line makes.
void BM_AppendFile_OneWrite(benchmark::State& state) {
  const clirt_test::TempDir tmp;
  const std::string& dir = tmp.path();
  const int fd =
      ::open((dir + "/append.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  const std::string line =
      "[2024/03/7 9:5:3][0][INFO][unknown][void bench(),1][][1:2] " + kMessage + "\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
  }
  ::close(fd);
}
BENCHMARK(BM_AppendFile_OneWrite);

// ---------------------------------------------------------------- network

void BM_StdOut_DevNull_InfoLine(benchmark::State& state) {
  std::cout.flush();
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 1);
  CZURDebugOut& sink = *CZURDebugOut::instance();
  CZURDebugOutProbe::install(sink, new CZURStdOutDebugDev());
  for (auto _ : state) {
    logInfo();
  }
  CZURDebugOutProbe::install(sink, nullptr);
  std::cout.flush();
  ::dup2(saved, 1);
  ::close(saved);
  ::close(null);
}
BENCHMARK(BM_StdOut_DevNull_InfoLine)->UseRealTime();

// In real time: a logging thread that waits for queue room spends that
// time off the processor.
void BM_Net_CallerCost_InfoLine(benchmark::State& state) {
  const clirt_test::TempDir tmp;
  DrainServer server;
  auto* dev = new CZURNetDebugDev();
  startDevice(*dev, tmp.path(), "LOG_SERVER_IP=" + server.address() + "\n");
  CZURDebugOut& sink = *CZURDebugOut::instance();
  CZURDebugOutProbe::install(sink, dev);
  for (auto _ : state) {
    logInfo();
  }
  state.counters["dropped"] = static_cast<double>(dev->droppedLines());
  dev->stop();
  CZURDebugOutProbe::install(sink, nullptr);
}
BENCHMARK(BM_Net_CallerCost_InfoLine)->UseRealTime();

// Lines logged until the listener has received every byte of them.
void BM_Net_EndToEnd(benchmark::State& state) {
  const std::string line = std::string(99, 'n') + "\n";
  const int lines = 100000;
  const clirt_test::TempDir tmp;
  for (auto _ : state) {
    DrainServer server;
    CZURNetDebugDev dev;
    startDevice(dev, tmp.path(), "LOG_SERVER_IP=" + server.address() + "\n");
    while (server.bytes() == 0) {  // connected: a probe line has arrived
      dev.output("p\n", 2, DBG_LEVEL_INFO);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const long long base = server.bytes();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) {
      dev.output(line.data(), line.size(), DBG_LEVEL_INFO);
    }
    const long long want =
        base + static_cast<long long>(lines) * static_cast<long long>(line.size());
    while (server.bytes() < want &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(secs);
    state.counters["MB/s"] = static_cast<double>(server.bytes() - base) / secs / 1e6;
    state.counters["complete"] = server.bytes() >= want ? 1 : 0;
    dev.stop();
  }
}
BENCHMARK(BM_Net_EndToEnd)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
