#include <clirt/grep_curl.h>
#include <clirt/sftp_service.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "transfer/support/private_root.h"
#include "transfer/support/servers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using clirt_test::linesAt;

namespace {

const char* const kNameWhere =
    "int CGrepCurl::findProcessNameFormStatus(std::string&, std::string&)";
const char* const kPPidWhere = "int CGrepCurl::findPPidFormStatus(std::string&, pid_t&)";
const char* const kReadWhere = "int CGrepCurl::readProcStatus(pid_t, char*, unsigned int)";

// A child of the calling process that is named curl and waits to be killed.
pid_t startNamedCurl() {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_NAME, "curl", 0, 0, 0);
    pause();
    _exit(0);
  }
  const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
  for (int i = 0; i < 2000 && clirt_test::readFile(comm) != "curl\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}

// Reaps the child as well, since a killed child that nobody waits for keeps its entry in /proc.
void stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(GrepCurl, StatusTextFields) {
  CGrepCurl grep;
  const struct {
    const char* status;
    int nameResult;
    const char* name;
    int ppidResult;
    pid_t ppid;
  } cases[] = {
      {"Name:\tcurl\nUmask:\t0022\nState:\tS\nTgid:\t9\nPid:\t9\nPPid:\t4321\n", 0, "\tcurl", 0,
       4321},
      {"Name:\tlibcurl-x", 0, "\tlibcurl-x", -1, 0},
      {"State:\tS\nPPid:\n", -1, "", 0, 0},
      {"PPid:\t1a2\nName:", 0, "", 0, 12},
      // A name can hold "PPid" and digits: only the line that starts with "PPid:" counts.
      {"Name:\tcurlPPid77\nUmask:\t0022\nPPid:\t4321\n", 0, "\tcurlPPid77", 0, 4321},
      {"Name:\tcurlPPid77\nUmask:\t0022\nxPPid:\t5\n", 0, "\tcurlPPid77", -1, 0},
  };
  for (const auto& c : cases) {
    auto journal = clirt_test::recordLog();
    std::string status = c.status;
    std::string name = "old";
    pid_t ppid = -9;
    EXPECT_EQ(grep.findProcessNameFormStatus(status, name), c.nameResult) << c.status;
    EXPECT_EQ(grep.findPPidFormStatus(status, ppid), c.ppidResult) << c.status;
    EXPECT_EQ(name, c.nameResult == 0 ? c.name : "old") << c.status;
    EXPECT_EQ(ppid, c.ppidResult == 0 ? c.ppid : -9) << c.status;
    EXPECT_EQ(linesAt(*journal, "ERR", kNameWhere).size(), c.nameResult == 0 ? 0u : 1u);
    EXPECT_EQ(linesAt(*journal, "ERR", kPPidWhere).size(), c.ppidResult == 0 ? 0u : 1u);
  }
  // The status text shows its control bytes escaped, its line breaks too:
  // a text of the caller's cannot start a log line of its own.
  auto journal = clirt_test::recordLog();
  std::string status = "Pid:\t7\n[2027/01/4 0:00:00][0][ERR] forged";
  std::string name;
  pid_t ppid = 0;
  grep.findProcessNameFormStatus(status, name);
  grep.findPPidFormStatus(status, ppid);
  EXPECT_EQ(linesAt(*journal, "ERR", kNameWhere),
            std::vector<std::string>{
                "407 \nfind Name failed. resutl->Pid:\\t7\\n[2027/01/4 0:00:00][0][ERR] forged."});
  EXPECT_EQ(linesAt(*journal, "ERR", kPPidWhere),
            std::vector<std::string>{
                "381 \nfind ppid failed. resutl->Pid:\\t7\\n[2027/01/4 0:00:00][0][ERR] forged."});
}

TEST(GrepCurl, ReadsStatusFilesAndListsProcessesAbove100) {
  CGrepCurl grep;
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  ASSERT_EQ(grep.readProcStatus(getpid(), buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), "Name:\t" + std::string(buf + 6));
  EXPECT_EQ(buf[15], '\0');

  auto journal = clirt_test::recordLog();
  EXPECT_EQ(grep.readProcStatus(INT_MAX, buf, sizeof buf), -1);
  const auto errors = linesAt(*journal, "ERR", kReadWhere);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].compare(0, 38, "356 \nopen file /proc/2147483647/status"), 0) << errors[0];

  std::vector<int> pids = {5};
  ASSERT_EQ(grep.getPidsInCurrentNode(pids), 0);
  EXPECT_EQ(pids[0], 5);  // appended to, never cleared
  for (size_t i = 1; i < pids.size(); ++i) EXPECT_GT(pids[i], 100);
  if (getpid() > 100) {
    EXPECT_NE(std::find(pids.begin(), pids.end(), getpid()), pids.end());
  }
  pid_t ppid = 0;
  EXPECT_EQ(grep.getParentProcessPid(getpid(), ppid), 0);
  EXPECT_EQ(ppid, getppid());
}

// A status file is read only when it is regular: a FIFO bound over one in a
// private mount namespace, which never gets a writer, fails the read at once.
TEST(GrepCurl, StatusFileThatIsNoRegularFileIsNotWaitedOn) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = dir.file("status");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const clirt_test::ChildResult child = clirt_test::runInChild([&fifo] {
    alarm(20);  // a read that blocks ends the child, and fails the test
    if (!clirt_test::bindInPrivateMounts(fifo, "/proc/self/status")) {
      return std::string("setup failed");
    }
    auto journal = clirt_test::recordLog();
    char buf[128] = {0};
    const int result = CGrepCurl().readProcStatus(getpid(), buf, sizeof buf);
    const std::string self = "/proc/" + std::to_string(getpid()) + "/";
    std::string report = std::to_string(result);
    for (std::string line : linesAt(*journal, "ERR", kReadWhere)) {
      const std::string::size_type at = line.find(self);
      report +=
          "|" + (at == std::string::npos ? line : line.replace(at, self.size(), "/proc/PID/"));
    }
    return report;
  });
  EXPECT_TRUE(WIFEXITED(child.status)) << "wait status " << child.status;
  EXPECT_EQ(child.report, "-1|356 \nopen file /proc/PID/status failed. errno -> 22.");
}

// A child of this process named "curlPPid" + the id of another child would
// pass for a grandchild if the parent were read from its name.
TEST(GrepCurl, AProcessNameCannotPassForTheParent) {
  const pid_t child = startNamedCurl();
  const std::string name = "curlPPid" + std::to_string(child);
  ASSERT_LE(name.size(), 15u);  // what a process name holds
  const pid_t misleading = fork();
  if (misleading == 0) {
    prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
    pause();
    _exit(0);
  }
  const std::string comm = "/proc/" + std::to_string(misleading) + "/comm";
  for (int i = 0; i < 2000 && clirt_test::readFile(comm) != name + "\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int pid = -5;
  const int result = CGrepCurl().pgrepCurl(pid);
  stop(misleading);
  stop(child);
  EXPECT_EQ(result, -1);  // both are children, neither a grandchild
  EXPECT_EQ(pid, -5);
}

// The search runs in a PID namespace of its own so that no curl process of
// the rest of the machine can take part; its process ids are first used up
// past 100, below which processes are not looked at.
TEST(GrepCurl, FindsTheCurlThatTheWrapperScriptStarted) {
  alarm(120);
  clirt_test::TempDir work;
  mkdir(work.file("root").c_str(), 0755);
  // A listener that never answers keeps the script's curl waiting.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string script = "#!/bin/sh\n/usr/bin/curl -s -m 60 http://127.0.0.1:" +
                             std::to_string(ntohs(address.sin_port)) + "/\necho 5\n";
  const auto outer = clirt_test::runInChild([&]() -> std::string {
    if (unshare(CLONE_NEWPID) != 0) return "unshare pid failed";
    return clirt_test::runInChild([&]() -> std::string {
             const std::string failed = clirt_test::enterPrivateRoot(
                 work.file("root"), {{"/ZUR/cli/bin/runcurl.sh", script, 0755}}, true);
             if (!failed.empty()) return failed;
             for (int i = 0; i < 110; ++i) {
               const pid_t p = fork();
               if (p == 0) _exit(0);
               waitpid(p, nullptr, 0);
             }
             std::string report;
             int pid = -5;
             report += std::to_string(CGrepCurl().pgrepCurl(pid)) + ":" + std::to_string(pid);

             const pid_t child = startNamedCurl();
             pid = -5;
             report += "," + std::to_string(CGrepCurl().pgrepCurl(pid)) + ":" + std::to_string(pid);

             std::atomic<int> transfer{-100};
             std::thread run([&] {
               std::string message;
               transfer = CCLISFtpService::getFileFromSftp_vrf("127.0.0.1", "u", "p", "/a",
                                                               "/tmp/none", "22", message);
             });
             pid = -5;
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             while (std::chrono::steady_clock::now() < deadline) {
               if (CGrepCurl().pgrepCurl(pid) == 0 && pid != -5) break;
               std::this_thread::sleep_for(std::chrono::milliseconds(20));
             }
             char exe[PATH_MAX] = {0};
             readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
             report += "," + std::string(exe);
             if (pid > 0) kill(pid, SIGKILL);  // what a host does when a transfer is abandoned
             run.join();
             stop(child);
             return report + "," + std::to_string(transfer.load());
           })
        .report;
  });
  alarm(0);
  close(listener);
  ASSERT_EQ(outer.status, 0);
  // None at all; only a child named curl; the script's curl while that child
  // still runs (then killed, so the script goes on and prints 5).
  EXPECT_EQ(outer.report, "0:-5,-1:-5,/usr/bin/curl,5");
}
