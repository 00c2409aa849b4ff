/*
 * Checks the log sink's handling of a missing or null-type device, and the null, standard output
 * and syslog devices behind it. Sink tests send lines through the process-wide CZURDebugOut
 * instance or a kit and look at what arrives; device tests call output() directly. The syslog test
 * forks a child that owns a private /dev/log and passes the datagrams back over a pipe, where the
 * parent compares them level by level.
 */
#include <clirt/debug_devices.h>
#include <clirt/debug_out.h>

#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/sink_probe.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

namespace {

using clirt_test::LogCapture;
using clirt_test::record;

// The first expectation needs a process in which no device has been installed yet, so a test that
// installs one must not run before it.
TEST(DebugOutWrite, NoDeviceOrNullTypeDropsLines) {
  CZURDebugOut* sink = CZURDebugOut::instance();
  EXPECT_EQ(CZURDebugOutProbe::device(*sink), nullptr);
  sink->write(DBG_LEVEL_CRITICAL, "before any device\n");  // must not crash

  auto journal = record(DBG_DEV_NULL);
  sink->write(DBG_LEVEL_CRITICAL, "dropped\n");
  CZURDebugKitMgr::instance()->find(0)->critical(0, "f", 1, std::string("dropped too"));
  EXPECT_TRUE(journal->lines.empty());

  // The same sink starts recording once the type changes, which shows that the empty journal above
  // came from the null type.
  journal = record(DBG_DEV_SYSLOG);
  sink->write(DBG_LEVEL_WARN, "kept\n");
  EXPECT_EQ(journal->lines, (std::vector<std::string>{"kept\n"}));
  EXPECT_EQ(journal->levels, (std::vector<int>{DBG_LEVEL_WARN}));
}

TEST(DebugOutDevices, TypeCodes) {
  EXPECT_EQ(CZURNllDebugDev().type(), 0);
  EXPECT_EQ(CZURStdOutDebugDev().type(), 1);
  EXPECT_EQ(CZURSysLogDebugDev().type(), 4);
  EXPECT_EQ(CZURNllDebugDev().output("x", 1, DBG_LEVEL_INFO), 0);
}

TEST(DebugOutDevices, StandardOutputWritesLineExactly) {
  CZURStdOutDebugDev dev;
  LogCapture capture;
  // The trailing "100%s" would be altered if the device used the line as a format string.
  const std::string line = "[2024/03/7 9:5:3][0][INFO][m][f,1][][1:2] 100%s\n";
  EXPECT_EQ(dev.output(line.c_str(), line.size(), DBG_LEVEL_INFO),
            static_cast<int>(line.size()));
  EXPECT_EQ(capture.text(), line);
  EXPECT_TRUE(std::cout.good());
  // Inserting a null character pointer sets badbit on std::cout. The state has to be cleared
  // afterwards, or later output in this process would be lost.
  dev.output(nullptr, 0, DBG_LEVEL_INFO);
  EXPECT_TRUE(std::cout.bad());
  std::cout.clear();
  EXPECT_EQ(capture.text(), line);
}

TEST(DebugOutDevices, StandardOutputThroughTheSink) {
  CZURDebugOutProbe::install(*CZURDebugOut::instance(), new CZURStdOutDebugDev());
  LogCapture capture;
  CZURDebugKitMgr::instance()->find(0)->info(0, "f", 1, std::string("hello"));
  const std::string text = capture.text();
  ASSERT_FALSE(text.empty());
  // The first newline is also the last character, so exactly one line came out.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_EQ(text.substr(text.size() - 7), " hello\n");
}

// Child side of the syslog test: binds a datagram socket at /dev/log inside
// a private mount namespace, logs one line per level through the device and
// forwards each received datagram to the parent on fd out. /dev there is a
// tmpfs of the child's own, which goes away with it.
int syslogChild(int out) {
  // Making the mounts private keeps the tmpfs below from propagating to the host. Each setup
  // failure has its own exit code, which the parent's status assertion shows.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return 10;
  }
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
    return 11;
  }
  // The socket must be bound before the first output() call, because syslog sends to /dev/log.
  const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strcpy(addr.sun_path, "/dev/log");
  if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return 12;
  }
  // A datagram that never comes ends the child with code 13 after 20 seconds instead of hanging
  // both processes.
  timeval timeout{20, 0};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  CZURSysLogDebugDev dev;
  const int levels[] = {1, 2, 3, 4, 5, 6, 19, 20, 0, 21, -3};
  for (int level : levels) {
    const std::string line = "line " + std::to_string(level) + " 100%s\n";
    dev.output(line.c_str(), line.size(), static_cast<EDebugLevel>(level));
    char buf[2048];
    const ssize_t n = recv(sock, buf, sizeof buf, 0);
    if (n <= 0) {
      return 13;
    }
    // A pipe keeps no message boundaries, so each datagram is preceded by its length.
    const uint32_t len = static_cast<uint32_t>(n);
    if (write(out, &len, sizeof len) != sizeof len || write(out, buf, len) != n) {
      return 14;
    }
  }
  return 0;
}

TEST(DebugOutDevices, SyslogPrioritiesAndForm) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    _exit(syslogChild(fds[1]));
  }
  // While the parent holds the write end, read() would never report end of file and the loop below
  // would not finish.
  close(fds[1]);
  std::vector<std::string> datagrams;
  uint32_t len = 0;
  while (read(fds[0], &len, sizeof len) == sizeof len) {
    std::string d(len, '\0');
    ASSERT_EQ(read(fds[0], &d[0], len), static_cast<ssize_t>(len));
    datagrams.push_back(d);
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // Must list the same levels in the same order as syslogChild, since datagrams are matched by
  // index. Levels 6, 19, 0, 21 and -3 are expected as warnings, and 20 as debug.
  const int levels[] = {1, 2, 3, 4, 5, 6, 19, 20, 0, 21, -3};
  const int priorities[] = {LOG_CRIT,    LOG_ERR,     LOG_WARNING, LOG_INFO,
                            LOG_DEBUG,   LOG_WARNING, LOG_WARNING, LOG_DEBUG,
                            LOG_WARNING, LOG_WARNING, LOG_WARNING};
  ASSERT_EQ(datagrams.size(), std::size(levels));
  for (size_t i = 0; i < datagrams.size(); ++i) {
    // Facility and priority are combined in the prefix: LOG_USER is 8 and LOG_CRIT is 2, so level
    // 1 must start with "<10>".
    const std::string pri = "<" + std::to_string(LOG_USER | priorities[i]) + ">";
    EXPECT_EQ(datagrams[i].rfind(pri, 0), 0U) << datagrams[i];
    const std::string body = "[DIROZI]line " + std::to_string(levels[i]) + " 100%s\n";
    EXPECT_NE(datagrams[i].find(body), std::string::npos) << datagrams[i];
  }
}

}  // namespace
