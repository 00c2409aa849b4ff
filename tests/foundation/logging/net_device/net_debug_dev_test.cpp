#include <clirt/config_file.h>
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>
#include <clirt/net_debug_dev.h>

#include "foundation/logging/support/log_server.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/sink_probe.h"
#include "support/temp_dir.h"

#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Backend.h>
#include <ace/Log_Record.h>
#include <ace/Reactor.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

using clirt_test::LogServer;
using clirt_test::lines;
using namespace std::chrono;

namespace {

// Collects the device's own diagnostics, which go through ACE's logging.
class DiagnosticsCapture : public ACE_Log_Msg_Backend {
 public:
  // The backend is set before the CUSTOM flag and removed after it, so the flag is never on
  // without a backend. The tests create this object before the device, so it outlives the device
  // and whatever that still logs while closing down.
  DiagnosticsCapture() {
    ACE_Log_Msg::msg_backend(this);
    ACE_LOG_MSG->set_flags(ACE_Log_Msg::CUSTOM);
  }
  ~DiagnosticsCapture() override {
    ACE_LOG_MSG->clr_flags(ACE_Log_Msg::CUSTOM);
    ACE_Log_Msg::msg_backend(nullptr);
  }
  int open(const ACE_TCHAR*) override { return 0; }
  int reset() override { return 0; }
  int close() override { return 0; }
  ssize_t log(ACE_Log_Record& record) override {
    // Messages come from the device's threads while the test thread counts them, so both sides
    // take the mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.emplace_back(record.msg_data());
    return 0;
  }
  // Counts the messages that contain part, not the occurrences within them.
  int count(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_texts.begin(), m_texts.end(), [&](const std::string& t) {
      return t.find(part) != std::string::npos;
    }));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

// A debug configuration read from a real file.
class ConfigFile {
 public:
  explicit ConfigFile(const std::string& text) {
    const std::string path = m_dir.file("debug.cfg");
    m_ok = clirt_test::writeFile(path, text) && m_cfg.open(path.c_str());
  }
  CZURConfig& cfg() { return m_cfg; }
  bool ok() const { return m_ok; }

 private:
  clirt_test::TempDir m_dir;
  CZURConfig m_cfg;
  bool m_ok = false;
};

std::string numbered(int i) { return "line " + std::to_string(i) + "\n"; }

int send(CZURNetDebugDev& dev, const std::string& line) {
  return dev.output(line.data(), line.size(), DBG_LEVEL_INFO);
}

// A port nobody listens on right now.
unsigned short freePort() {
  // The port is free again once probe is destroyed, but nothing reserves it until the caller uses
  // it.
  LogServer probe(0, false);
  return probe.port();
}

// Looks at each connection by itself, so a text split over two connections is not found.
bool contains(const std::vector<std::string>& conns, const std::string& text) {
  return std::any_of(conns.begin(), conns.end(),
                     [&](const std::string& c) { return c.find(text) != std::string::npos; });
}

TEST(NetDebugDev, StreamsLinesInOrderAndSkipsEmptyOnes) {
  LogServer server;
  ASSERT_TRUE(server.ok());
  ConfigFile file("LOG_SERVER_IP=" + server.address() + "\n");
  ASSERT_TRUE(file.ok());
  CZURNetDebugDev dev;
  EXPECT_EQ(dev.type(), 3);
  EXPECT_EQ(send(dev, "before start\n"), 0);
  dev.start("", file.cfg());

  const std::string big(20000, 'x');  // larger than the queue's mark: still taken whole
  EXPECT_EQ(send(dev, "first\n"), 6);
  // An empty line reports 0 and must leave no trace in the stream compared below.
  EXPECT_EQ(dev.output("", 0, DBG_LEVEL_INFO), 0);
  EXPECT_EQ(send(dev, big + "\n"), 20001);
  EXPECT_EQ(send(dev, "last\n"), 5);
  const std::string expected = "first\n" + big + "\nlast\n";
  // Demands one connection holding exactly these bytes, so a reconnect, a reordering or a cut in
  // the long line would fail the test.
  EXPECT_TRUE(server.waitFor([&](auto& c) { return c.size() == 1 && c[0] == expected; }, seconds(10)));
  dev.stop();
  EXPECT_EQ(send(dev, "after stop\n"), 0);
}

// Without LOG_SERVER_IP the device talks to 127.0.0.1:19019. That port is
// fixed, so the server listens in a network namespace of a child's own.
TEST(NetDebugDev, DefaultServerIsLoopbackPort19019) {
  const clirt_test::ChildResult child = clirt_test::runInChild([]() -> std::string {
    if (unshare(CLONE_NEWNET) != 0) {
      return "setup: unshare failed";
    }
    const int ctl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    lo.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
    if (::ioctl(ctl, SIOCSIFFLAGS, &lo) != 0) {
      return "setup: loopback stays down";
    }
    ::close(ctl);
    LogServer server(19019);
    if (!server.ok()) {
      return "setup: cannot listen";
    }
    // The configuration needs some content but no server address, so the device falls back on its
    // default.
    ConfigFile file("LOG_LEVEL=4\n");
    CZURNetDebugDev dev;
    dev.start("", file.cfg());
    send(dev, "to the default server\n");
    const bool got = server.waitFor(
        [](auto& c) { return !c.empty() && c[0] == "to the default server\n"; }, seconds(10));
    dev.stop();
    return got ? "received" : "nothing received";
  });
  // A failed setup step returns its own text, so the mismatch printed here names the step.
  EXPECT_EQ(child.report, "received");
}

TEST(NetDebugDev, LateServerGetsTheNewestThousandLinesInOrder) {
  DiagnosticsCapture diag;
  const unsigned short port = freePort();
  ConfigFile file("LOG_SERVER_IP=127.0.0.1:" + std::to_string(port) + "\n");
  CZURNetDebugDev dev;
  dev.start("", file.cfg());
  for (int i = 0; i < 1200; ++i) {
    ASSERT_GT(send(dev, numbered(i)), 0);
  }
  // The transmit timer moves every queued line to the pending list within a
  // second; the 200 dropped ones are noted once, not line by line.
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_GE(diag.count("drop log msg!"), 1);
  EXPECT_LE(diag.count("drop log msg!"), 2);
  EXPECT_GE(diag.count("can't connect 127.0.0.1:" + std::to_string(port) + "!"), 1);

  LogServer server(port);
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(server.waitFor([](auto& c) { return !c.empty() && c[0].find("line 1199\n") != std::string::npos; },
                             seconds(8)));
  const std::vector<std::string> got = lines(server.connections()[0]);
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(got[i], "line " + std::to_string(200 + i));
  }
  EXPECT_EQ(diag.count("connected to log server!"), 1);

  // Connected: a new line arrives without waiting for a reconnect.
  send(dev, "fresh\n");
  EXPECT_TRUE(server.waitFor([](auto& c) { return c[0].find("fresh\n") != std::string::npos; }, seconds(5)));
}

TEST(NetDebugDev, ServerRestartDeliversPendingLinesWithoutBlockingCallers) {
  auto server = std::make_unique<LogServer>();
  ASSERT_TRUE(server->ok());
  const unsigned short port = server->port();
  ConfigFile file("LOG_SERVER_IP=" + server->address() + "\n");
  CZURNetDebugDev dev;
  dev.start("", file.cfg());
  send(dev, "hello\n");
  ASSERT_TRUE(server->waitFor([](auto& c) { return !c.empty() && c[0] == "hello\n"; }, seconds(10)));

  // The port was noted before, because the second server must listen on the same one for the
  // device to find it again.
  server.reset();  // the server goes away
  std::this_thread::sleep_for(milliseconds(300));
  steady_clock::duration slowest{};
  for (int i = 0; i < 1500; ++i) {
    const auto t0 = steady_clock::now();
    send(dev, numbered(i));
    slowest = std::max(slowest, steady_clock::now() - t0);
    // A 10 ms pause after every hundredth line lets the device's own thread keep up, so the newest
    // lines are not lost on the way to the pending list.
    if (i % 100 == 0) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  std::this_thread::sleep_for(milliseconds(1500));  // at least one failed transmission

  const auto restarted = steady_clock::now();
  server = std::make_unique<LogServer>(port);
  ASSERT_TRUE(server->ok());
  ASSERT_TRUE(server->waitFor([](auto& c) { return !c.empty() && c[0].find("line 1499\n") != std::string::npos; },
                              seconds(10)));
  // The limit covers noticing the server again, connecting and sending the whole backlog.
  EXPECT_LE(steady_clock::now() - restarted, seconds(6));
  EXPECT_LT(slowest, seconds(1));

  const std::vector<std::string> got = lines(server->connections()[0]);
  ASSERT_FALSE(got.empty());
  ASSERT_LE(got.size(), 1000u);
  // The lines must be an unbroken run ending in 1499; with 1000 of them the first is 500.
  const int first = 1500 - static_cast<int>(got.size());
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k], "line " + std::to_string(first + static_cast<int>(k)));
  }
  EXPECT_EQ(got.size(), 1000u);
}

// Writing to a connection that the peer has reset raises SIGPIPE, whose default action ends the
// process, so reaching the end of this test is part of the result.
TEST(NetDebugDev, ResetMidStreamReconnectsAndKeepsTheProcessAlive) {
  LogServer server;
  ASSERT_TRUE(server.ok());
  ConfigFile file("LOG_SERVER_IP=" + server.address() + "\n");
  CZURNetDebugDev dev;
  dev.start("", file.cfg());
  const std::string filler(300, 'f');
  // Keep a steady stream flowing while the server resets the connection twice.
  for (int i = 0; i < 3000; ++i) {
    send(dev, filler + std::to_string(i) + "\n");
    if (i == 1000 || i == 2000) {
      server.resetCurrent();
    }
    if (i % 50 == 0) {
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  send(dev, "after the resets\n");
  // Two connections prove at least one reconnect. Only the last line is required, because lines
  // under way during a reset may be lost.
  EXPECT_TRUE(server.waitFor([](auto& c) { return c.size() >= 2 && contains(c, "after the resets\n"); },
                             seconds(15)));
}

TEST(NetDebugDev, StalledConnectIsBoundedAndCallersDropInsteadOfWaiting) {
  // A listener whose accept queue is full drops new SYNs: a connect hangs.
  LogServer stalled(0, false, 0);
  ASSERT_TRUE(stalled.ok());
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking sockets let connect return at once, even for the attempts that the full queue
    // leaves hanging.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(stalled.port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  // Gives the handshakes time to fill the accept queue before the device tries to connect.
  std::this_thread::sleep_for(milliseconds(100));

  DiagnosticsCapture diag;
  ConfigFile file("LOG_SERVER_IP=" + stalled.address() + "\n");
  CZURNetDebugDev dev;
  dev.start("", file.cfg());

  // Four threads call the device one at a time through a lock of their own,
  // so a call that waits holds the others up: once one has given up, the
  // calls that find the queue still full drop at once.
  std::mutex sinkLock;
  std::atomic<long long> slowestMs{0};
  std::vector<std::thread> threads;
  const std::string line(200, 'q');
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      const auto until = steady_clock::now() + milliseconds(3500);
      while (steady_clock::now() < until) {
        // The clock starts before the lock is taken, so a caller that waits for another thread's
        // slow output() is measured as well.
        const auto t0 = steady_clock::now();
        {
          std::lock_guard<std::mutex> lock(sinkLock);
          send(dev, line + "\n");
        }
        const long long ms = duration_cast<milliseconds>(steady_clock::now() - t0).count();
        long long prev = slowestMs.load();
        // Keeps the largest value without a lock. A failed exchange reloads prev: with ms 40 and
        // prev 25 it tries again if another thread stored 30, and stops if that thread stored 50.
        while (ms > prev && !slowestMs.compare_exchange_weak(prev, ms)) {
        }
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_LT(slowestMs.load(), 1500);
  // The threads send far more than a stalled connection can take, so short waits are possible only
  // if lines are dropped and counted.
  EXPECT_GT(dev.droppedLines(), 0u);

  const auto t0 = steady_clock::now();
  dev.stop();
  // stop() has to return even while a connection attempt is hanging, and this is the bound for it.
  EXPECT_LT(steady_clock::now() - t0, seconds(7));
  EXPECT_GE(diag.count("can't connect"), 1);
  // The fillers stay open until here, since closing them sooner could free places in the queue and
  // let the device connect.
  for (int fd : fillers) {
    ::close(fd);
  }
}

// Fills the accept queue of server, so that a further connection attempt hangs.
std::vector<int> fillAcceptQueue(const LogServer& server) {
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(server.port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(milliseconds(100));
  return fillers;
}

// Four threads log through the sink to a server that takes connections but
// never reads, and to one whose connections hang: no call waits longer than
// the second it may wait for queue space (plus a margin for a loaded
// machine), and lines are dropped instead.
TEST(NetDebugDev, LoggingCallsThroughTheSinkWaitAtMostOneSecond) {
  for (const char* server : {"never reads", "connect hangs"}) {
    SCOPED_TRACE(server);
    const clirt_test::ChildResult child = clirt_test::runInChild([&]() -> std::string {
      const bool hangs = std::strcmp(server, "connect hangs") == 0;
      LogServer silent(0, false, hangs ? 0 : 64);  // the kernel completes up to 64 connections
      if (!silent.ok()) {
        return "setup: no listener";
      }
      std::vector<int> fillers;
      if (hangs) {
        fillers = fillAcceptQueue(silent);
      }
      clirt_test::TempDir dir;
      clirt_test::writeFile(dir.file("debug.cfg"),
                            "DBG_DEV_TYPE=3\nLOG_SERVER_IP=" + silent.address() + "\n");
      CZURDebugOut* sink = CZURDebugOut::instance();
      if (!sink->init(dir.path(), "debug.cfg")) {
        return "setup: init failed";
      }
      CZURDebugKit* kit = CZURDebugKitMgr::instance()->find(0);
      std::atomic<long long> slowestMs{0};
      std::vector<std::thread> threads;
      const std::string text(200, 'q');
      for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
          const auto until = steady_clock::now() + milliseconds(5000);
          while (steady_clock::now() < until) {
            const auto t0 = steady_clock::now();
            kit->info(0, "void test()", 1, text);
            const long long ms = duration_cast<milliseconds>(steady_clock::now() - t0).count();
            long long prev = slowestMs.load();
            while (ms > prev && !slowestMs.compare_exchange_weak(prev, ms)) {
            }
          }
        });
      }
      for (auto& t : threads) {
        t.join();
      }
      auto* dev = dynamic_cast<CZURNetDebugDev*>(CZURDebugOutProbe::device(*sink));
      const bool dropped = dev != nullptr && dev->droppedLines() > 0;
      for (int fd : fillers) {
        ::close(fd);
      }
      // The sink is left alone: its worker may still wait for the server.
      return std::string(dropped ? "dropped" : "nothing dropped") +
             (slowestMs.load() <= 1500 ? ", within the bound"
                                       : ", slowest " + std::to_string(slowestMs.load()) + " ms");
    });
    EXPECT_EQ(child.report, "dropped, within the bound");
  }
}

// Eight threads log flat out while the server goes away and comes back five
// times. The worker must keep returning to its event loop, so that the
// reconnect timer fires on time, and the dropped lines are noted at most
// once a second.
TEST(NetDebugDev, ReconnectsOnTimeWhileThreadsLogFlatOut) {
  DiagnosticsCapture diag;
  auto server = std::make_unique<LogServer>();
  ASSERT_TRUE(server->ok());
  server->keepAtMost(4096);
  const unsigned short port = server->port();
  ConfigFile file("LOG_SERVER_IP=" + server->address() + "\n");
  CZURNetDebugDev dev;
  dev.start("", file.cfg());
  ASSERT_TRUE(server->waitFor([](auto& c) { return !c.empty(); }, seconds(10)));

  std::mutex sinkLock;  // as the sink's lock serialises real callers
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string line = "thread " + std::to_string(t) + " " + std::string(60, 'x') + "\n";
      while (!stop.load()) {
        std::lock_guard<std::mutex> lock(sinkLock);
        send(dev, line);
      }
    });
  }
  const auto began = steady_clock::now();
  for (int round = 0; round < 5; ++round) {
    server.reset();
    std::this_thread::sleep_for(milliseconds(700));
    const auto restarted = steady_clock::now();
    server = std::make_unique<LogServer>(port);
    ASSERT_TRUE(server->ok());
    server->keepAtMost(4096);
    const bool back =
        server->waitFor([](auto& c) { return !c.empty() && !c.back().empty(); }, seconds(12));
    const long long waitedMs = duration_cast<milliseconds>(steady_clock::now() - restarted).count();
    EXPECT_TRUE(back) << "round " << round;
    EXPECT_LE(waitedMs, 6000) << "round " << round;
  }
  stop = true;
  for (auto& t : threads) {
    t.join();
  }
  const long long elapsed = duration_cast<seconds>(steady_clock::now() - began).count();
  EXPECT_GE(diag.count("drop log msg!"), 1);
  EXPECT_LE(diag.count("drop log msg!"), elapsed + 1);
}

// Silently drops the DNS queries sent to 127.x.y.z:53, so a name lookup
// waits for the resolver's own time-out.
class SilentNameServer {
 public:
  SilentNameServer() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    for (int attempt = 0; attempt < 20 && !m_ok; ++attempt) {
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(53);
      // Somewhere in 127/8 other than 127.0.0.x, where a local resolver may listen.
      const unsigned spread = static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(attempt) * 104729u;
      const unsigned host = 0x7F000000u | (0x10000u + spread % 0xFE0000u);
      addr.sin_addr.s_addr = htonl(host);
      if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        char text[INET_ADDRSTRLEN];
        m_address = ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
        m_ok = true;
      }
    }
  }
  ~SilentNameServer() { ::close(m_fd); }
  bool ok() const { return m_ok; }
  const std::string& address() const { return m_address; }
  // Queries received so far.
  int queries() {
    char buf[512];
    while (::recv(m_fd, buf, sizeof buf, 0) > 0) {
      ++m_queries;
    }
    return m_queries;
  }

 private:
  int m_fd;
  bool m_ok = false;
  std::string m_address;
  int m_queries = 0;
};

// Binds a file holding text over path, in this process's mount namespace.
bool bindOver(const std::string& path, const std::string& source, const std::string& text) {
  return clirt_test::writeFile(source, text) &&
         ::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// A host name in LOG_SERVER_IP is looked up by the worker, never under the
// sink's lock: with a resolver that does not answer, neither the start at
// init nor a reload makes a logging call wait.
TEST(NetDebugDev, NameLookupNeverHoldsLoggingCalls) {
  const clirt_test::ChildResult child = clirt_test::runInChild([]() -> std::string {
    // The files of this test live on a tmpfs of the child's own over /tmp,
    // which goes away with the child.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=0700") != 0) {
      return "setup: no private mount namespace";
    }
    SilentNameServer dns;
    if (!dns.ok()) {
      return "setup: no loopback DNS port";
    }
    if (!bindOver("/etc/resolv.conf", "/tmp/resolv.conf",
                  "nameserver " + dns.address() + "\noptions timeout:3 attempts:1\n") ||
        !bindOver("/etc/nsswitch.conf", "/tmp/nsswitch.conf", "hosts: dns\n")) {
      return "setup: cannot bind the resolver files";
    }
    clirt_test::writeFile("/tmp/debug.cfg", "DBG_DEV_TYPE=3\nLOG_SERVER_IP=logserver.clirt.test:19019\n");

    std::atomic<bool> stop{false};
    std::atomic<long long> slowestMs{0};
    std::thread logger([&] {
      CZURDebugKit* kit = CZURDebugKitMgr::instance()->find(0);
      while (!stop.load()) {
        const auto t0 = steady_clock::now();
        kit->info(0, "void test()", 1, std::string("a line"));
        const long long ms = duration_cast<milliseconds>(steady_clock::now() - t0).count();
        slowestMs.store(std::max(slowestMs.load(), ms));
        std::this_thread::sleep_for(milliseconds(50));  // never fills the device's queue
      }
    });
    CZURDebugOut* sink = CZURDebugOut::instance();
    const bool started = sink->init("/tmp", "debug.cfg");
    std::this_thread::sleep_for(milliseconds(1500));
    ::kill(::getpid(), SIGUSR2);  // restarts the device while its worker waits for the lookup
    std::this_thread::sleep_for(milliseconds(3000));
    stop = true;
    logger.join();
    if (!started) {
      return "init failed";
    }
    if (dns.queries() == 0) {
      return "the name was never looked up";
    }
    // The sink is left alone: deleting it waits for lookups in progress.
    return "slowest call " + std::to_string(slowestMs.load() < 1000 ? 0 : slowestMs.load()) + " ms";
  });
  EXPECT_EQ(child.report, "slowest call 0 ms");
}

TEST(NetDebugDev, StoppingTheDeviceKeepsTheProcessSignalHandlers) {
  struct Handler : ACE_Event_Handler {
    int handle_signal(int, siginfo_t*, ucontext_t*) override { return 0; }
  } handler;
  // Signal handling belongs to the whole process, so a device that tidies up its own event loop
  // could take this registration away.
  ASSERT_EQ(ACE_Reactor::instance()->register_handler(SIGUSR2, &handler), 0);
  struct sigaction before, after;
  ::sigaction(SIGUSR2, nullptr, &before);
  ConfigFile file("LOG_SERVER_IP=127.0.0.1:1\n");
  {
    // The inner scope ends before the second sigaction, so the destructor is covered as well as
    // stop().
    CZURNetDebugDev dev;
    dev.start("", file.cfg());
    dev.stop();
  }
  ::sigaction(SIGUSR2, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // Rules out the case where both readings are equal merely because no handler was ever installed.
  EXPECT_NE(after.sa_handler, SIG_DFL);
  // handler is a local object, so it must be unregistered before the test returns.
  ACE_Reactor::instance()->remove_handler(SIGUSR2, static_cast<ACE_Sig_Action*>(nullptr));
}

TEST(NetDebugDev, UnparsableAddressOnlyFailsToConnect) {
  DiagnosticsCapture diag;
  ConfigFile file("LOG_SERVER_IP=not an address\n");
  CZURNetDebugDev dev;
  dev.start("", file.cfg());
  // The line is accepted with its full length 5 even though the address can never work; the
  // failure shows only in the diagnostics, within the 2 seconds polled below.
  EXPECT_EQ(send(dev, "kept\n"), 5);
  for (int i = 0; i < 100 && diag.count("can't connect") == 0; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_GE(diag.count("can't connect"), 1);
  dev.stop();
}

}  // namespace
