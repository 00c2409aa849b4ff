// Hosts that fork without exec while the library's own threads run (the
// reload thread, a network worker): every child logs, re-reads on its own
// SIGUSR2 and shuts down, and nothing it does reaches its parent.
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/support/log_server.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/sanitizers.h"
#include "support/sink_probe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using clirt_test::eventually;
using clirt_test::LogServer;
using clirt_test::readFile;
using clirt_test::TempDir;
using clirt_test::writeFile;
using namespace std::chrono;

namespace {

void logLine(const std::string& text) {
  CZURDebugKitMgr::instance()->find(0)->info(0, "void test()", 1, text);
}

// True when the child ended with status 0 within limit; a child that did
// not is killed.
bool exitsWithin(pid_t pid, milliseconds limit) {
  const auto until = steady_clock::now() + limit;
  int status = 0;
  while (steady_clock::now() < until) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

// Forks a child that runs body and ends with its result as exit status.
template <class Body>
pid_t forkChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(body());
  }
  return pid;
}

// A host's end: the registry, then the sink.
void shutDown() {
  CZURDebugKitMgr::close();
  delete CZURDebugOut::instance();
}

// SIGUSR2 every period for the life of the object: the reload thread keeps
// switching the device under the sink's lock.
class ReloadStorm {
 public:
  explicit ReloadStorm(nanoseconds period) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGUSR2;
    m_ok = ::timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
    const timespec every{0, static_cast<long>(period.count())};
    const itimerspec spec{every, every};
    m_ok = m_ok && ::timer_settime(m_timer, 0, &spec, nullptr) == 0;
  }
  ~ReloadStorm() { ::timer_delete(m_timer); }
  ReloadStorm(const ReloadStorm&) = delete;
  ReloadStorm& operator=(const ReloadStorm&) = delete;
  bool ok() const { return m_ok; }

 private:
  timer_t m_timer{};
  bool m_ok = false;
};

class ForkedHost : public ::testing::Test {
 protected:
  void TearDown() override { delete CZURDebugOut::pInstance.load(); }

  bool initWith(const std::string& text) {
    writeFile(m_dir.file("debug.cfg"), text);
    return CZURDebugOut::instance()->init(m_dir.path(), "debug.cfg");
  }
  void configure(const std::string& text) { writeFile(m_dir.file("debug.cfg"), text); }

  TempDir m_dir;
};

// Forks children one after the other while SIGUSR2 comes every 2 ms, each
// running body(i): how many did not end in time (counting stops at three),
// or -1 when the storm or a fork could not be set up.
template <class Body>
int childrenHungInAReloadStorm(int children, Body body) {
  ReloadStorm storm(milliseconds(2));
  if (!storm.ok()) {
    return -1;
  }
  int hung = 0;
  for (int i = 0; i < children && hung < 3; ++i) {
    const pid_t pid = forkChild([&] {
      body(i);
      return 0;
    });
    if (pid < 0) {
      return -1;
    }
    hung += !exitsWithin(pid, seconds(10));
  }
  return hung;
}

// A host with no thread of its own; SIGUSR2 every 2 ms keeps the reload
// thread switching the device under the sink's lock while the host forks.
TEST_F(ForkedHost, ChildrenLogAndExitDuringAReloadStorm) {
  ASSERT_TRUE(initWith("DBG_DEV_TYPE=2\nLOG_DIR=" + m_dir.path() + "\nLOG_FILE=ring.log\n"));
  const int children = 200;
  EXPECT_EQ(childrenHungInAReloadStorm(
                children, [](int i) { logLine("child " + std::to_string(i) + " done"); }),
            0);
  const std::string ring = readFile(m_dir.file("ring.log"));
  int missing = 0;
  for (int i = 0; i < children; ++i) {
    missing += ring.find("] child " + std::to_string(i) + " done\n") == std::string::npos;
  }
  EXPECT_EQ(missing, 0);
}

// Four threads log flat out while the host forks, so the sink's lock and
// the stamps of their lines (localtime_r, whose lock glibc leaves held in
// the child of a fork) are busy at every fork. Each child writes a ring
// file of its own.
TEST_F(ForkedHost, ChildrenOfAHostWithLoggingThreadsLogAndExit) {
  ASSERT_TRUE(initWith("DBG_DEV_TYPE=2\nLOG_DIR=" + m_dir.path() + "/logs\n"));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::string line = "host thread " + std::to_string(t);
      while (!stop.load()) {
        logLine(line);
      }
    });
  }
  const int children = 40;
  int hung = 0;
  std::vector<pid_t> pids;
  for (int i = 0; i < children && hung < 3; ++i) {
    std::this_thread::sleep_for(milliseconds(2));
    const pid_t pid = forkChild([i] {
      logLine("child " + std::to_string(i) + " done");
      return 0;
    });
    ASSERT_GT(pid, 0);
    hung += !exitsWithin(pid, seconds(5));
    pids.push_back(pid);
  }
  stop = true;
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(hung, 0);
  int missing = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    bool found = false;
    const std::string suffix = "." + std::to_string(pids[i]) + ".dbg";
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() + "/logs")) {
      const std::string name = entry.path().filename().string();
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        found = readFile(entry.path().string()).find("] child " + std::to_string(i) + " done\n") !=
                std::string::npos;
      }
    }
    missing += !found;
  }
  EXPECT_EQ(missing, 0);
}

// A SIGUSR2 to the child, before and after its first line, re-reads in the
// child; neither those nor the child's shutdown make the parent re-read,
// and the parent's own SIGUSR2 still does.
TEST_F(ForkedHost, ChildSignalsAndShutdownLeaveTheParentAlone) {
  ASSERT_TRUE(initWith("DBG_OUT_LEVEL=4\n"));
  CZURDebugOut* sink = CZURDebugOut::instance();
  configure("DBG_OUT_LEVEL=20\n");
  const pid_t pid = forkChild([this, sink] {
    ::kill(::getpid(), SIGUSR2);  // before the child has a reload thread of its own
    logLine("first line of the child");
    if (!eventually([&] { return sink->level() == 20; })) {
      return 2;
    }
    configure("DBG_OUT_LEVEL=5\n");
    ::kill(::getpid(), SIGUSR2);
    if (!eventually([&] { return sink->level() == 5; })) {
      return 3;
    }
    shutDown();
    return 0;
  });
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(exitsWithin(pid, seconds(30)));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(sink->level(), 4) << "the parent re-read";
  ::kill(::getpid(), SIGUSR2);
  EXPECT_TRUE(eventually([&] { return sink->level() == 5; }));
}

// A child that logs only below its output level still re-reads on its own
// SIGUSR2, through a level function and through a scope trace alike; a
// signal that came before its first logging call is served then.
TEST_F(ForkedHost, ChildThatLogsBelowItsLevelReReadsOnItsSignal) {
  ASSERT_TRUE(initWith("DBG_OUT_LEVEL=2\n"));
  CZURDebugOut* sink = CZURDebugOut::instance();
  const pid_t pid = forkChild([this, sink] {
    configure("DBG_OUT_LEVEL=3\n");
    ::kill(::getpid(), SIGUSR2);  // before any logging call of the child
    if (!eventually([&] {
          CZURDebugKitMgr::instance()->find(0)->debug(0, "void test()", 1, "below");
          return sink->level() == 3;
        })) {
      return 2;
    }
    configure("DBG_OUT_LEVEL=4\n");
    ::kill(::getpid(), SIGUSR2);
    if (!eventually([&] {
          CZURDebugKitGuard trace(0, "below");
          return sink->level() == 4;
        })) {
      return 3;
    }
    return 0;
  });
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(exitsWithin(pid, seconds(60)));
  EXPECT_EQ(sink->level(), 2) << "the parent re-read";
}

// A device that forks from inside its first output, as a device that ran a
// command would, and keeps every line it is given.
class ForkingDevice : public CZURDebugDev {
 public:
  int output(const char* data, unsigned long len, EDebugLevel) override {
    lines.append(data, len);
    if (child < 0) {
      child = ::fork();
      if (child == 0) {
        logLine("inside the call, in the child");
      }
    }
    return static_cast<int>(len);
  }
  int type() override { return DBG_DEV_STDOUT; }

  std::string lines;
  pid_t child = -1;
};

// The fork happens with the sink's lock held by the forking thread: the
// fork goes ahead, the child logs from inside that call and after it, and
// once the call has returned the lock is free for the child's other threads.
TEST_F(ForkedHost, ForkFromInsideALoggingCallGoesAhead) {
  ASSERT_TRUE(initWith(""));
  auto* device = new ForkingDevice();
  CZURDebugOutProbe::install(*CZURDebugOut::instance(), device);
  logLine("forks");
  if (device->child == 0) {
    logLine("after the call, in the child");
    std::thread other([] { logLine("from another thread of the child"); });
    other.join();
    const bool all =
        device->lines.find("] inside the call, in the child\n") != std::string::npos &&
        device->lines.find("] after the call, in the child\n") != std::string::npos &&
        device->lines.find("] from another thread of the child\n") != std::string::npos;
    ::_exit(all ? 0 : 1);
  }
  ASSERT_GT(device->child, 0);
  EXPECT_TRUE(exitsWithin(device->child, seconds(5)));
  logLine("parent after");
  EXPECT_NE(device->lines.find("] parent after\n"), std::string::npos);
}

// Forks from inside every output, as a device that runs a command does.
class AlwaysForkingDevice : public CZURDebugDev {
 public:
  int output(const char*, unsigned long len, EDebugLevel) override {
    const pid_t child = ::fork();
    if (child == 0) {
      ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    ++forks;
    return static_cast<int>(len);
  }
  int type() override { return DBG_DEV_STDOUT; }

  std::atomic<long> forks{0};
};

// One thread forks from inside the device's output, with the sink's lock
// held, while another forks on its own: the forks go on in both.
TEST_F(ForkedHost, ForksInsideAndOutsideALoggingCallGoOnTogether) {
  const pid_t pid = forkChild([this] {
    if (!initWith("")) {
      return 2;
    }
    auto* device = new AlwaysForkingDevice();
    CZURDebugOutProbe::install(*CZURDebugOut::instance(), device);
    std::atomic<bool> stop{false};
    std::atomic<long> forksOutside{0};
    std::thread logging([&] {
      while (!stop.load()) {
        logLine("forks inside");
      }
    });
    std::thread forking([&] {
      while (!stop.load()) {
        const pid_t child = ::fork();
        if (child == 0) {
          ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        ++forksOutside;
      }
    });
    std::this_thread::sleep_for(milliseconds(1500));
    stop = true;
    logging.join();
    forking.join();
    return device->forks.load() > 0 && forksOutside.load() > 0 ? 0 : 3;
  });
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(exitsWithin(pid, seconds(60)));
}

bool received(const std::vector<std::string>& connections, const std::string& text) {
  return std::any_of(connections.begin(), connections.end(),
                     [&](const std::string& c) { return c.find(text) != std::string::npos; });
}

// A child of a host with the network device sends its lines through a
// worker of its own and shuts down within a bound, whether it logged or
// not; the parent keeps its device and its worker. (The test server serves
// one connection at a time, so the child's connection ends the parent's,
// which then connects again.)
TEST_F(ForkedHost, ChildWithTheNetworkDeviceLogsAndShutsDown) {
  LogServer server;
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(initWith("DBG_DEV_TYPE=3\nLOG_SERVER_IP=" + server.address() + "\n"));
  CZURDebugDev* device = CZURDebugOutProbe::device(*CZURDebugOut::instance());
  logLine("parent before");
  ASSERT_TRUE(server.waitFor([](auto& c) { return received(c, "parent before\n"); }, seconds(10)));

  for (const bool logs : {true, false}) {
    SCOPED_TRACE(logs ? "child that logs" : "child that only shuts down");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = forkChild([&] {
      ::close(go[1]);
      if (logs) {
        logLine("from the child");
      }
      char byte;
      if (::read(go[0], &byte, 1) != 1) {
        return 2;
      }
      shutDown();
      return 0;
    });
    ASSERT_GT(pid, 0);
    ::close(go[0]);
    if (logs) {
      EXPECT_TRUE(
          server.waitFor([](auto& c) { return received(c, "from the child\n"); }, seconds(10)));
    }
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    EXPECT_TRUE(exitsWithin(pid, seconds(5)));
  }

  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(CZURDebugOutProbe::device(*CZURDebugOut::instance()), device) << "the parent re-read";
  logLine("parent after");
  EXPECT_TRUE(server.waitFor([](auto& c) { return received(c, "parent after\n"); }, seconds(15)));
}

// SIGUSR2 every 2 ms keeps restarting the network device's worker, whose
// diagnostics and connections change all the time, while the host forks:
// every child logs, starts a worker of its own and shuts down in time, with
// and without host threads that log meanwhile.
TEST_F(ForkedHost, ChildrenWithTheNetworkDeviceLogAndShutDownDuringAReloadStorm) {
#ifdef CLIRT_UNDER_ASAN
  // Its allocator is not held across a fork: a child whose parent starts and
  // ends threads all the time finds one of its locks taken now and then when
  // it starts a thread itself.
  GTEST_SKIP() << "AddressSanitizer's allocator does not survive a fork of busy threads";
#endif
  LogServer server;
  ASSERT_TRUE(server.ok());
  for (const int hostThreads : {0, 4}) {
    SCOPED_TRACE(std::to_string(hostThreads) + " host threads");
    ASSERT_TRUE(initWith("DBG_DEV_TYPE=3\nLOG_SERVER_IP=" + server.address() + "\n"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < hostThreads; ++t) {
      threads.emplace_back([&] {
        while (!stop.load()) {
          logLine("host thread");
          std::this_thread::sleep_for(microseconds(200));
        }
      });
    }
    EXPECT_EQ(childrenHungInAReloadStorm(150,
                                         [](int i) {
                                           logLine("child " + std::to_string(i));
                                           shutDown();
                                         }),
              0);
    stop = true;
    for (auto& t : threads) {
      t.join();
    }
    delete CZURDebugOut::instance();
  }
}

// A listener of the test's own that keeps every connection it accepted.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           ::listen(m_fd, 16) == 0 &&
           ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    m_port = ntohs(addr.sin_port);
  }
  ~Listener() {
    for (int fd : m_accepted) {
      ::close(fd);
    }
    ::close(m_fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool ok() const { return m_ok; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
  // The next connection, or -1 when none comes within limit.
  int accept(milliseconds limit) {
    pollfd pfd{m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(limit.count())) != 1) {
      return -1;
    }
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      m_accepted.push_back(fd);
    }
    return fd;
  }

 private:
  int m_fd = -1;
  bool m_ok = false;
  unsigned short m_port = 0;
  std::vector<int> m_accepted;
};

// True when the peer of fd ends the connection within limit; what it sends
// meanwhile is read and dropped.
bool endsWithin(int fd, milliseconds limit) {
  const auto until = steady_clock::now() + limit;
  for (;;) {
    const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
    pollfd pfd{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) != 1) {
      return false;
    }
    char buf[4096];
    if (::read(fd, buf, sizeof buf) <= 0) {
      return true;
    }
  }
}

// A child that lives on keeps no copy of the parent's connection to the log
// server: when the parent's reload closes it, the server sees it end.
TEST_F(ForkedHost, ParentsOldConnectionEndsAtItsReloadWhileAChildLives) {
  Listener server;
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(initWith("DBG_DEV_TYPE=3\nLOG_SERVER_IP=" + server.address() + "\n"));
  const int first = server.accept(seconds(10));
  ASSERT_GE(first, 0);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t pid = forkChild([&] {
    ::close(go[1]);
    char byte;
    return ::read(go[0], &byte, 1) == 1 ? 0 : 2;
  });
  ASSERT_GT(pid, 0);
  ::close(go[0]);
  ASSERT_TRUE(CZURDebugOut::instance()->updateConfig());
  EXPECT_TRUE(endsWithin(first, seconds(5)));
  EXPECT_GE(server.accept(seconds(10)), 0) << "the parent connects anew";
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::close(go[1]);
  EXPECT_TRUE(exitsWithin(pid, seconds(5)));
}

}  // namespace
