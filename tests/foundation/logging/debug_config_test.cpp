#include <clirt/debug_devices.h>
#include <clirt/debug_out.h>

#include "foundation/logging/log_reloader.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/memory_cap.h"
#include "support/sink_probe.h"
#include "support/temp_dir.h"

#include <ace/Reactor.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using clirt_test::eventually;
using clirt_test::holdsOpen;
using clirt_test::LogCapture;
using clirt_test::readFile;
using clirt_test::TempDir;
using clirt_test::writeFile;

// Type the probe reports for a sink that has no device installed.
constexpr int kNoDevice = -1;

// Number of live sink reload threads in this process.
int reloadThreads() {
  // Walks the per-thread entries under /proc and compares each thread's name. A thread that ends
  // during the walk leaves the name empty and is not counted.
  int n = 0;
  DIR* dir = opendir("/proc/self/task");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    n += name == clirt::kLogReloadThreadName ? 1 : 0;
  }
  closedir(dir);
  return n;
}

class DebugConfig : public ::testing::Test {
 protected:
  // A test that blocks SIGUSR2 as a host would must not leave it blocked:
  // a later signal would stay pending and reach the next test's sink.
  void SetUp() override { pthread_sigmask(SIG_SETMASK, nullptr, &m_mask); }
  void TearDown() override { pthread_sigmask(SIG_SETMASK, &m_mask, nullptr); }

  CZURDebugOut& sink() { return *CZURDebugOut::instance(); }
  int type() { return CZURDebugOutProbe::deviceType(sink()); }
  int level() { return sink().level(); }
  bool init() { return sink().init(m_dir.path(), "debug.cfg"); }
  void writeConfig(const std::string& text) { writeFile(m_dir.file("debug.cfg"), text); }

  TempDir m_dir;
  sigset_t m_mask;
};

TEST_F(DebugConfig, KeysSetLevelAndDevice) {
  struct Case {
    const char* text;
    int level;
    int type;
  };
  // A level outside 0 to 20, or one that is not a number, ends at 4, and an unusable device type
  // ends at the null device. "DBG_OUT_LEVEL = 5" has no effect because the blank belongs to the
  // name, and pairs below a section header are not looked at. An empty level converts to 0.
  const Case cases[] = {
      {"DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=1\n", 20, DBG_DEV_STDOUT},
      {"DBG_OUT_LEVEL=0\nDBG_DEV_TYPE=4\n", 0, DBG_DEV_SYSLOG},
      {"DBG_OUT_LEVEL=5\n", 5, DBG_DEV_NULL},
      {"DBG_OUT_LEVEL=21\nDBG_DEV_TYPE=1\n", 4, DBG_DEV_STDOUT},
      {"DBG_OUT_LEVEL=-1\n", 4, DBG_DEV_NULL},
      {"DBG_OUT_LEVEL=abc\n", 4, DBG_DEV_NULL},
      {"DBG_OUT_LEVEL = 5\nDBG_DEV_TYPE = 1\n", 4, DBG_DEV_NULL},
      {"[net]\nDBG_OUT_LEVEL=5\nDBG_DEV_TYPE=1\n", 4, DBG_DEV_NULL},
      {"DBG_DEV_TYPE=7\n", 4, DBG_DEV_NULL},
      {"DBG_DEV_TYPE=5\n", 4, DBG_DEV_NULL},
      {"DBG_DEV_TYPE=x\n", 4, DBG_DEV_NULL},
      {"DBG_DEV_TYPE=-4\n", 4, DBG_DEV_NULL},
      {"# nothing set\n", 4, DBG_DEV_NULL},
      {"DBG_OUT_LEVEL=\n", 0, DBG_DEV_NULL},
  };
  for (const Case& c : cases) {
    // Each row starts from the same level, so a row that expects 4 does not inherit the result of
    // the row before it.
    CZURDebugOutProbe::setLevel(sink(), DBG_LEVEL_INFO);
    writeConfig(c.text);
    EXPECT_TRUE(init()) << c.text;  // re-reads: a failed or fresh sink is not initialised
    // Once the sink is initialised, init returns without reading, so from the second row on this
    // call is what applies the new text.
    EXPECT_TRUE(sink().updateConfig()) << c.text;
    EXPECT_EQ(level(), c.level) << c.text;
    EXPECT_EQ(type(), c.type) << c.text;
  }
}

TEST_F(DebugConfig, TraceLinesReachStandardOutput) {
  writeConfig("DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=1\n");
  ASSERT_TRUE(init());
  LogCapture capture;
  { CZURDebugKitGuard guard(0, "op"); }
  const std::string text = capture.text();
  EXPECT_NE(text.find("[TRACE][unknown][,0][]"), std::string::npos) << text;
  EXPECT_NE(text.find("] enter op...\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] leave op: OK\n"), std::string::npos) << text;
}

TEST_F(DebugConfig, EmptyLevelSilencesEverything) {
  writeConfig("DBG_OUT_LEVEL=\nDBG_DEV_TYPE=1\n");
  ASSERT_TRUE(init());
  LogCapture capture;
  CZURDebugKitMgr::instance()->find(0)->critical(0, "f", 1, std::string("lost"));
  EXPECT_EQ(capture.text(), "");
}

TEST_F(DebugConfig, MissingFileInstallsNullDevice) {
  EXPECT_TRUE(init());
  EXPECT_TRUE(CZURDebugOutProbe::initialized(sink()));
  EXPECT_EQ(type(), DBG_DEV_NULL);
  EXPECT_EQ(level(), DBG_LEVEL_INFO);
}

TEST_F(DebugConfig, BadLineInstallsStandardOutputAndFails) {
  // 7 is neither the default nor the level in the file, so finding it again shows that the valid
  // pairs before the bad line were not applied either.
  CZURDebugOutProbe::setLevel(sink(), 7);
  writeConfig("DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=4\nplain text\n");
  EXPECT_FALSE(init());
  EXPECT_FALSE(CZURDebugOutProbe::initialized(sink()));
  EXPECT_EQ(type(), DBG_DEV_STDOUT);
  EXPECT_EQ(level(), 7);
  EXPECT_EQ(reloadThreads(), 0);  // no reload arranged

  // The failed attempt left the sink uninitialised, which is why this init reads the file and
  // starts the reload thread.
  writeConfig("DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=4\n");
  EXPECT_TRUE(init());
  EXPECT_TRUE(CZURDebugOutProbe::initialized(sink()));
  EXPECT_EQ(type(), DBG_DEV_SYSLOG);
  EXPECT_EQ(level(), 20);
  EXPECT_EQ(reloadThreads(), 1);
}

TEST_F(DebugConfig, BadLineWithoutNameStillSucceeds) {
  // With no file name the path is the directory itself; a directory name
  // ending in a backslash is used as the whole path.
  writeFile(m_dir.file("cfg\\"), "no equals sign\n");
  EXPECT_TRUE(sink().init(m_dir.path() + "/cfg\\", nullptr));
  EXPECT_EQ(type(), DBG_DEV_STDOUT);
  EXPECT_TRUE(CZURDebugOutProbe::initialized(sink()));
}

TEST_F(DebugConfig, SecondInitReadsNothing) {
  writeConfig("DBG_OUT_LEVEL=5\nDBG_DEV_TYPE=1\n");
  ASSERT_TRUE(init());
  writeFile(m_dir.file("other.cfg"), "DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=4\n");
  writeConfig("broken\n");
  EXPECT_TRUE(sink().init(m_dir.path(), "other.cfg"));
  EXPECT_EQ(level(), 5);
  EXPECT_EQ(type(), DBG_DEV_STDOUT);
}

TEST_F(DebugConfig, SameTypeRestartsDeviceOtherTypeReplacesIt) {
  writeConfig("DBG_DEV_TYPE=1\n");
  ASSERT_TRUE(init());
  auto journal = clirt_test::record(DBG_DEV_STDOUT);
  CZURDebugDev* dev = CZURDebugOutProbe::device(sink());

  writeConfig("DBG_OUT_LEVEL=5\nDBG_DEV_TYPE=1\n");
  ASSERT_TRUE(sink().updateConfig());
  EXPECT_EQ(CZURDebugOutProbe::device(sink()), dev);
  EXPECT_EQ(journal->events, (std::vector<std::string>{"stop", "start"}));
  EXPECT_EQ(level(), 5);

  writeConfig("DBG_DEV_TYPE=4\n");
  ASSERT_TRUE(sink().updateConfig());
  EXPECT_EQ(journal->events, (std::vector<std::string>{"stop", "start", "stop", "delete"}));
  EXPECT_EQ(type(), DBG_DEV_SYSLOG);

  journal = clirt_test::record(DBG_DEV_SYSLOG);
  writeConfig("oops\n");
  EXPECT_FALSE(sink().updateConfig());
  EXPECT_EQ(journal->events, (std::vector<std::string>{"stop", "delete"}));
  EXPECT_EQ(type(), DBG_DEV_STDOUT);
}

TEST_F(DebugConfig, SignalSwitchesDevice) {
  ASSERT_TRUE(init());
  ASSERT_EQ(type(), DBG_DEV_NULL);
  writeConfig("DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=1\n");
  // The signal goes to the process as a whole and the reload happens on another thread, so the new
  // state may appear only after kill has returned.
  ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
  EXPECT_TRUE(eventually([this] { return type() == DBG_DEV_STDOUT && level() == 20; }));

  writeConfig("DBG_OUT_LEVEL=3\nDBG_DEV_TYPE=4\n");
  ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
  EXPECT_TRUE(eventually([this] { return type() == DBG_DEV_SYSLOG && level() == 3; }));
}

TEST_F(DebugConfig, SignalMovesLinesFromLogFileToSyslog) {
  const std::string log = m_dir.path() + "/app.log";
  writeConfig("DBG_DEV_TYPE=2\nLOG_DIR=" + m_dir.path() + "\nLOG_FILE=app.log\n");
  ASSERT_TRUE(init());
  ASSERT_EQ(type(), DBG_DEV_FILE);
  CZURDebugKit* kit = CZURDebugKitMgr::instance()->find(0);
  kit->info(0, "f", 1, std::string("before switch"));
  EXPECT_NE(readFile(log).find("before switch"), std::string::npos);
  EXPECT_TRUE(holdsOpen(log));

  writeConfig("DBG_DEV_TYPE=4\n");
  ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
  ASSERT_TRUE(eventually([this] { return type() == DBG_DEV_SYSLOG; }));
  kit->info(0, "f", 1, std::string("after switch"));
  EXPECT_EQ(readFile(log).find("after switch"), std::string::npos);
  EXPECT_FALSE(holdsOpen(log));
}

TEST_F(DebugConfig, SignalBlockedInEveryThreadStillReloads) {
  // As a host that blocked its signals in the main thread before it
  // started any other thread.
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  // New threads inherit this mask, so whatever init starts also begins with SIGUSR2 blocked. A
  // signal blocked by every thread would merely stay pending, and no reload would follow.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr2, nullptr), 0);
  ASSERT_TRUE(init());
  writeConfig("DBG_OUT_LEVEL=20\nDBG_DEV_TYPE=1\n");
  ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
  EXPECT_TRUE(eventually([this] { return type() == DBG_DEV_STDOUT && level() == 20; }));
}

TEST_F(DebugConfig, HandlerOnlyRequestsTheReload) {
  ASSERT_TRUE(init());
  writeConfig("DBG_OUT_LEVEL=20\n");
  LogSignalHandler handler;
  // Another signal is accepted without effect; the file already holds level 20, so a wrongly
  // triggered reload would show in the level check below.
  EXPECT_EQ(handler.handle_signal(SIGUSR1), 0);
  // While another thread holds the sink's lock the handler must still
  // return at once: it neither takes the lock nor reads the file itself.
  std::promise<void> locked;
  std::promise<void> release;
  // The first promise reports that the lock is held, the second lets the thread give it up, so the
  // handler is certain to run in between.
  std::thread holder([&] {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(CZURDebugOutProbe::lock(sink()));
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  auto call = std::async(std::launch::async, [&] { return handler.handle_signal(SIGUSR2); });
  // Calling the handler on its own thread turns a blocked handler into a timeout instead of a
  // hang. EXPECT is needed here, because leaving early with the holder thread still joinable would
  // terminate the process.
  EXPECT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(level(), DBG_LEVEL_INFO);
  release.set_value();
  holder.join();
  EXPECT_EQ(call.get(), 0);
  // With the lock free again, the requested reload can go through.
  EXPECT_TRUE(eventually([this] { return level() == 20; }));
}

TEST_F(DebugConfig, DestroyedSinkIsUnreachable) {
  // The disposition the host had before init comes back afterwards.
  ASSERT_NE(signal(SIGUSR2, SIG_IGN), SIG_ERR);
  writeConfig("DBG_DEV_TYPE=1\n");
  ASSERT_TRUE(init());
  EXPECT_EQ(reloadThreads(), 1);
  CZURDebugOut* old = &sink();
  delete old;
  EXPECT_EQ(CZURDebugOut::pInstance.load(), nullptr);
  EXPECT_EQ(reloadThreads(), 0);
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
  // A later line finds a fresh sink without a device.
  LogCapture capture;
  CZURDebugKitMgr::instance()->find(0)->critical(0, "f", 1, std::string("after"));
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(type(), kNoDevice);
  delete &sink();
}

// A debug configuration that is not a regular file reads as a missing one,
// at init and at a reload, and leaves the reload thread working: a FIFO
// without a writer must not block, /dev/zero must not be read without end.
// The child ends by its alarm if something hangs.
TEST(DebugConfigFile, NonRegularFileCountsAsMissingAtInitAndReload) {
  struct Kind {
    const char* name;
    std::function<bool(const std::string&)> make;
  };
  const Kind kinds[] = {
      {"fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }},
      {"link to /dev/zero", [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; }},
  };
  for (const Kind& kind : kinds) {
    TempDir dir;
    const std::string cfg = dir.path() + "/debug.cfg";
    const clirt_test::ChildResult child = clirt_test::runInChild([&]() -> std::string {
      alarm(30);
      clirt_test::capChildMemory();
      CZURDebugOut& sink = *CZURDebugOut::instance();
      auto typeSoon = [&](int type) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (CZURDebugOutProbe::deviceType(sink) != type && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return CZURDebugOutProbe::deviceType(sink) == type;
      };
      auto reloadTo = [&](bool regular, int type) {
        unlink(cfg.c_str());
        if (regular) {
          writeFile(dir.file("debug.cfg"), "DBG_DEV_TYPE=" + std::to_string(type) + "\n");
        } else if (!kind.make(cfg)) {
          return false;
        }
        return kill(getpid(), SIGUSR2) == 0 && typeSoon(type);
      };
      if (!kind.make(cfg)) {
        return "setup failed";
      }
      const auto t0 = std::chrono::steady_clock::now();
      if (!sink.init(dir.path(), "debug.cfg") || CZURDebugOutProbe::deviceType(sink) != DBG_DEV_NULL) {
        return "init did not install the null device";
      }
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2)) {
        return "init took too long";
      }
      if (!reloadTo(true, DBG_DEV_SYSLOG) || !reloadTo(false, DBG_DEV_NULL)) {
        return "reload did not install the null device";
      }
      if (!reloadTo(true, DBG_DEV_SYSLOG)) {
        return "later reloads ignored";
      }
      delete &sink;
      return "ok";
    });
    EXPECT_EQ(child.report, "ok") << kind.name;
    EXPECT_TRUE(WIFEXITED(child.status)) << kind.name << ": ended by signal " << WTERMSIG(child.status);
  }
}

// The reload signal is installed with SA_RESTART: a blocking call in a host
// thread that the signal interrupts goes on instead of failing with EINTR.
TEST_F(DebugConfig, ReloadSignalDoesNotInterruptBlockingCalls) {
  ASSERT_TRUE(init());
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
  EXPECT_NE(now.sa_flags & SA_RESTART, 0);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::atomic<pid_t> tid{0};
  ssize_t got = 0;
  int error = 0;
  std::thread reader([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    char c;
    got = read(fds[0], &c, 1);
    error = errno;
  });
  // Signalled once it sleeps inside read.
  EXPECT_TRUE(eventually([&] {
    if (tid.load() == 0) {
      return false;
    }
    std::ifstream stat("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && text.compare(close + 1, 3, " S ") == 0;
  }));
  ASSERT_EQ(pthread_kill(reader.native_handle(), SIGUSR2), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  reader.join();
  EXPECT_EQ(got, 1) << "read failed: " << strerror(error);
  close(fds[0]);
  close(fds[1]);
}

// A signal that ACE's dispatcher is still delivering when a sink is deleted
// calls the handler it read before: that handler must still exist. Every
// sink registers the one shared instance.
TEST_F(DebugConfig, SignalHandlerOutlivesEverySink) {
  ASSERT_NE(signal(SIGUSR2, SIG_IGN), SIG_ERR);
  ASSERT_TRUE(init());
  ACE_Event_Handler* first = nullptr;
  ASSERT_EQ(ACE_Reactor::instance()->handler(SIGUSR2, &first), 0);
  ASSERT_NE(first, nullptr);
  delete &sink();
  EXPECT_EQ(first->handle_signal(SIGUSR2), 0);

  ASSERT_TRUE(init());
  ACE_Event_Handler* second = nullptr;
  ASSERT_EQ(ACE_Reactor::instance()->handler(SIGUSR2, &second), 0);
  EXPECT_EQ(second, first);
  delete &sink();
}

// Reload signals keep arriving from several threads while sinks are set up
// and torn down in a loop; none may reach a handler or a sink that is gone.
TEST_F(DebugConfig, SignalStormWhileSinksComeAndGo) {
  ASSERT_NE(signal(SIGUSR2, SIG_IGN), SIG_ERR);
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      while (!stop.load()) {
        kill(getpid(), SIGUSR2);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(init());
    delete &sink();
    ++rounds;
  }
  stop = true;
  for (auto& t : senders) {
    t.join();
  }
  EXPECT_GT(rounds, 10);
}

}  // namespace
