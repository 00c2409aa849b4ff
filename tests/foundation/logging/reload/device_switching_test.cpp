// The sink building and switching the ring file and network devices.
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>
#include <clirt/file_debug_dev.h>
#include <clirt/net_debug_dev.h>

#include "foundation/logging/support/log_server.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/sink_probe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

using clirt_test::eventually;
using clirt_test::holdsOpen;
using clirt_test::LogServer;
using clirt_test::readFile;
using clirt_test::TempDir;
using clirt_test::writeFile;
using namespace std::chrono;

namespace {

// Counts every entry but "." and "..". The stream opened here is itself listed, so each result
// includes it; compare results only with one another, where that extra entry cancels out.
int openDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) {
    count += entry->d_name[0] != '.';
  }
  ::closedir(dir);
  return count;
}

int deviceType() { return CZURDebugOutProbe::deviceType(*CZURDebugOut::instance()); }

// Polls because a reload requested by signal takes effect at some later moment. It returns at once
// when the type is already the wanted one, so it cannot show that a reload to the same type took
// place.
bool waitForType(int type, milliseconds timeout = milliseconds(10000)) {
  const auto until = steady_clock::now() + timeout;
  while (deviceType() != type) {
    if (steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(microseconds(200));
  }
  return true;
}

// Deletes the sink as a host does at its end. The reload thread has joined
// the workers of the devices it replaced; joining it in turn orders all of
// their work before the process's exit.
void endSink() { delete CZURDebugOut::instance(); }

void logLine(const std::string& text) {
  CZURDebugKitMgr::instance()->find(0)->info(0, "void test()", 1, text);
}

// Standard output goes to /dev/null while a test runs the standard-output device.
class QuietStdout {
 public:
  // Keeps a duplicate of the real standard output, since dup2 closes what descriptor 1 referred to
  // and the destructor needs it back.
  QuietStdout() : m_saved(::dup(1)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    // Flush while descriptor 1 still leads to /dev/null; text left in the buffer would otherwise
    // appear on the restored output.
    std::cout.flush();
    ::dup2(m_saved, 1);
    ::close(m_saved);
  }

 private:
  int m_saved;
};

TEST(DeviceSwitching, TypesTwoAndThreeBuildTheRingFileAndNetworkDevices) {
  TempDir dir;
  LogServer server;
  ASSERT_TRUE(server.ok());
  const std::string cfg = dir.file("debug.cfg");
  const std::string common = "LOG_DIR=" + dir.path() + "\nLOG_FILE=cli.log\nLOG_SERVER_IP=" + server.address() + "\n";
  writeFile(cfg, "DBG_DEV_TYPE=2\n" + common);
  CZURDebugOut* sink = CZURDebugOut::instance();
  ASSERT_TRUE(sink->init(dir.path(), "debug.cfg"));
  EXPECT_NE(dynamic_cast<CZURFileDebugDev*>(CZURDebugOutProbe::device(*sink)), nullptr);
  logLine("into the ring");
  EXPECT_NE(readFile(dir.file("cli.log")).find("into the ring\n"), std::string::npos);
  EXPECT_TRUE(holdsOpen(dir.file("cli.log")));

  writeFile(cfg, "DBG_DEV_TYPE=3\n" + common);
  ::kill(::getpid(), SIGUSR2);
  ASSERT_TRUE(waitForType(3));
  // The replaced ring device is stopped just after the switch, outside the
  // sink's lock.
  EXPECT_TRUE(eventually([&] { return !holdsOpen(dir.file("cli.log")); }));
  logLine("over the wire");
  EXPECT_TRUE(server.waitFor(
      [](auto& c) { return !c.empty() && c[0].find("over the wire\n") != std::string::npos; }, seconds(10)));

  // Same type again: the worker is restarted and connects anew.
  ::kill(::getpid(), SIGUSR2);
  EXPECT_TRUE(server.waitFor([](auto& c) { return c.size() >= 2; }, seconds(10)));
  logLine("after the restart");
  EXPECT_TRUE(server.waitFor(
      [](auto& c) { return c.size() >= 2 && c.back().find("after the restart\n") != std::string::npos; },
      seconds(10)));
  endSink();
}

TEST(DeviceSwitching, ReloadsCyclingEveryTypeWhileThreadsLog) {
  QuietStdout quiet;
  TempDir dir;
  LogServer server;
  ASSERT_TRUE(server.ok());
  const std::string cfg = dir.file("debug.cfg");
  auto configure = [&](int type) {
    writeFile(cfg, "DBG_DEV_TYPE=" + std::to_string(type) + "\nLOG_DIR=" + dir.path() +
                       "\nLOG_FILE=ring.log\nLOG_FILE_SIZE=65536\nLOG_SERVER_IP=" + server.address() + "\n");
  };
  configure(0);
  CZURDebugOut* sink = CZURDebugOut::instance();
  ASSERT_TRUE(sink->init(dir.path(), "debug.cfg"));
  ASSERT_EQ(deviceType(), 0);
  const int baseline = openDescriptors();

  std::atomic<bool> stop{false};
  std::atomic<long> logged{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string text = "thread " + std::to_string(t) + " line";
      while (!stop.load()) {
        logLine(text);
        ++logged;
      }
    });
  }
  std::vector<int> countsAtNull;
  for (int reload = 1; reload <= 200; ++reload) {
    const int type = reload % 5;
    configure(type);
    ::kill(::getpid(), SIGUSR2);
    ASSERT_TRUE(waitForType(type)) << "reload " << reload << " never applied";
    if (type == 0) {
      countsAtNull.push_back(openDescriptors());
    }
  }
  stop = true;
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_GT(logged.load(), 0);
  EXPECT_EQ(deviceType(), 0);
  // The server may still be closing the last connection it accepted.
  for (int i = 0; i < 100 && openDescriptors() != baseline; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(openDescriptors(), baseline);
  ASSERT_FALSE(countsAtNull.empty());
  EXPECT_LE(*std::max_element(countsAtNull.begin(), countsAtNull.end()), baseline + 2);
  EXPECT_GT(readFile(dir.file("ring.log")).size(), 33u);
  endSink();
}

// Recovering a deleted ring file that cannot be re-created runs the console
// command, whose own trace lines come back to the sink on the same thread:
// they are dropped instead of recovering (and reporting) again without end.
TEST(DeviceSwitching, LinesLoggedWhileTheDeviceReportsDoNotReenterIt) {
  if (::access("/usr/bin/OS_echo", F_OK) == 0) {
    GTEST_SKIP() << "this system has its own console program";
  }
  TempDir dir;
  const std::string bin = dir.file("bin");
  ::mkdir(bin.c_str(), 0700);
  const std::string record = dir.file("console.txt");
  writeFile(bin + "/os_printk_str", "#!/bin/sh\necho \"$1\" >> '" + record + "'\n", 0700);
  writeFile(dir.file("debug.cfg"), "DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=2\nLOG_DIR=" + dir.path() + "/logs\nLOG_FILE=x.log\n");

  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    CZURDebugOut* sink = CZURDebugOut::instance();
    if (!sink->init(dir.path(), "debug.cfg")) {
      ::_exit(2);
    }
    logLine("first");
    std::filesystem::remove_all(dir.path() + "/logs");
    writeFile(dir.path() + "/logs", "a file where the log directory was");
    logLine("second");
    logLine("third");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string reported = readFile(record);
  const std::string once = "[ERR][CLI]Can not open the log file:" + dir.path() + "/logs/x.log\n";
  EXPECT_EQ(reported, once + once);  // one report for each line, none for the traces
}

}  // namespace
