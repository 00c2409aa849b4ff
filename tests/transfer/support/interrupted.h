// Transfers watched from outside while they run: a forked process that
// stands for the host and can be killed, the new file that a download
// writes beside its target, and a scan of the places where a file holding a
// password could lie.
#ifndef CLIRT_TESTS_TRANSFER_SUPPORT_INTERRUPTED_H
#define CLIRT_TESTS_TRANSFER_SUPPORT_INTERRUPTED_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/transfer/support/servers.h"

namespace clirt_test {

// Polls until done() holds or the time is up; whether it held.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The names in dir other than keep, sorted.
inline std::vector<std::string> namesBesides(const std::string& dir, const std::string& keep) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != keep) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The size of the new file that a download into dir/name writes ("." +
// name + ".clirt-" + random letters); -1 while there is none.
inline long long partialSize(const std::string& dir, const std::string& name) {
  const std::string prefix = "." + name + ".";
  for (const std::string& other : namesBesides(dir, name)) {
    struct stat st;
    if (other.compare(0, prefix.size(), prefix) == 0 &&
        stat((dir + "/" + other).c_str(), &st) == 0) {
      return st.st_size;
    }
  }
  return -1;
}

// The regular files below roots, changed at `since` or later and of at most
// 16 MiB, that hold secret. Links are not followed; a file that goes away
// meanwhile is passed over.
inline std::vector<std::string> filesHolding(const std::string& secret,
                                             const std::vector<std::string>& roots, time_t since) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const std::string& root : roots) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      struct stat st;
      const std::string path = it->path().string();
      if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (16 << 20) ||
          (st.st_mtime < since && st.st_ctime < since)) {
        continue;
      }
      if (readFile(path).find(secret) != std::string::npos) found.push_back(path);
    }
  }
  return found;
}

// Whether a download into dir/name has received data: its new file holds
// some, or the target itself (as curl writes it in place) holds more than
// the floor bytes that it held before.
inline bool downloading(const std::string& dir, const std::string& name, long long floor) {
  struct stat st;
  return partialSize(dir, name) > 0 ||
         (stat((dir + "/" + name).c_str(), &st) == 0 && st.st_size > floor);
}

// A process that stands for the host: it runs body and ends with its
// result, unless it is killed first.
class HostProcess {
 public:
  explicit HostProcess(const std::function<int()>& body) {
    m_pid = fork();
    if (m_pid == 0) {
      const int result = body();
      _exit(result < 0 ? 255 : result & 0x7F);
    }
  }
  ~HostProcess() { kill(); }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return m_pid; }
  // The curl process that the host runs; 0 while there is none.
  pid_t curl() const {
    for (pid_t pid : descendants({m_pid})) {
      std::error_code ec;
      if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
          "/usr/bin/curl") {
        return pid;
      }
    }
    return 0;
  }
  // Whether the host has ended; its result (-1 for any result below 0, -9
  // when it was killed) is then in result().
  bool ended() {
    if (m_pid <= 0) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_result = WIFEXITED(status) ? (WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status))
                                 : -WTERMSIG(status);
    m_pid = -1;
    return true;
  }
  int result() const { return m_result; }
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_result = -SIGKILL;
  }

 private:
  pid_t m_pid = -1;
  int m_result = -100;
};

// Keeps killing the servers' sessions until the host ends (curl may retry):
// the host's result, or -100 when it did not end in time.
inline int resultWithSessionsKilled(HostProcess& host, const Servers& servers) {
  const bool ended = waitUntil([&] {
    servers.signalSessions(SIGKILL);
    return host.ended();
  });
  return ended ? host.result() : -100;
}

// A sparse file of 1 GiB on the server, which no download of a test gets
// through before the test has seen its first bytes arrive.
inline bool makeHugeRemoteFile(const Servers& servers, const std::string& name) {
  const std::string path = servers.remote(name);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool ok = fd >= 0 && ftruncate(fd, 1LL << 30) == 0;
  if (fd >= 0) close(fd);
  return ok && chown(path.c_str(), static_cast<uid_t>(servers.user().uid),
                     static_cast<gid_t>(servers.user().uid)) == 0;
}

// Where a file holding a password could lie: /tmp, $TMPDIR, /dev/shm,
// /var/tmp and the working directory.
inline std::vector<std::string> scratchPlaces() {
  std::vector<std::string> roots = {"/tmp", "/dev/shm", "/var/tmp"};
  if (const char* tmp = std::getenv("TMPDIR")) roots.push_back(tmp);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) roots.push_back(cwd);
  return roots;
}

// Runs download (into dir/name) in a host process and holds the transfer
// (the server's sessions stopped) once its first bytes have arrived; then
// kills the host. What it found: "during: " and "after: " each followed by
// the files that held the password then, or a text saying what went wrong.
inline std::string passwordFilesAroundKilledHost(const Servers& servers,
                                                 const std::function<int()>& download,
                                                 const std::string& dir, const std::string& name) {
  const std::string& password = servers.user().password;
  const time_t start = time(nullptr) - 1;
  // The scan finds a file that holds it.
  const std::string probe = dir + "/probe";
  writeFile(probe, "user = " + password + "\n");
  const bool scans = filesHolding(password, {dir}, start) == std::vector<std::string>{probe};
  unlink(probe.c_str());
  if (!scans) return "the scan does not find the password";

  HostProcess host(download);
  if (!waitUntil([&] { return downloading(dir, name, 0) || host.ended(); })) {
    return "no download started";
  }
  servers.signalSessions(SIGSTOP);
  const pid_t curl = host.curl();
  std::string report = host.ended() ? "the download ended first" : "";
  report += curl > 0 ? "" : "no curl process";
  const auto found = [&] {
    std::string files;
    for (const std::string& file : filesHolding(password, scratchPlaces(), start)) {
      files += file + " ";
    }
    return files;
  };
  report += "during: " + found();
  host.kill();
  report += "after: " + found();
  if (curl > 0) kill(curl, SIGKILL);
  servers.signalSessions(SIGKILL);
  servers.signalSessions(SIGCONT);
  return report;
}

// Runs download (into dir/name, where a file of floor bytes may lie) in a
// host process and kills the server's sessions once its first bytes have
// arrived: the host's result.
inline int resultOfDownloadCutOff(const Servers& servers, const std::function<int()>& download,
                                  const std::string& dir, const std::string& name,
                                  long long floor) {
  HostProcess host(download);
  if (!waitUntil([&] { return downloading(dir, name, floor) || host.ended(); })) return -100;
  if (host.ended()) return -101;  // through before it could be cut off
  return resultWithSessionsKilled(host, servers);
}

// Servers of their own, whose password no other test uses, for downloads
// that are interrupted half-way: "huge.bin" and "small.txt" on the server,
// the local files in dir, TMPDIR a directory of the servers' own. A test
// class says how a download runs and which server it needs.
class InterruptedDownloads : public ::testing::Test {
 protected:
  // One download of the remote file name into the local path, as the host
  // makes it: the transfer's result.
  virtual int runDownload(const std::string& remote, const std::string& local) const = 0;

  void startServers(bool ftp) {
    alarm(240);
    unsigned char bytes[8];
    ASSERT_EQ(getrandom(bytes, sizeof bytes, 0), 8);
    std::string password = "cut-";
    for (unsigned char b : bytes) password += std::to_string(b) + "-";
    servers.usePassword(password);
    ASSERT_TRUE(servers.start(ftp, !ftp)) << servers.reason();
    ASSERT_TRUE(makeHugeRemoteFile(servers, "huge.bin"));
    servers.putHomeFile("small.txt", "the new file\n");
    dir = servers.work().file("local");
    mkdir(dir.c_str(), 0755);
    const std::string tmp = servers.work().file("tmp");
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override { alarm(0); }

  std::function<int()> download(const std::string& remote, const std::string& name) const {
    return [this, remote, name] { return runDownload(remote, dir + "/" + name); };
  }

  void expectNoFileHoldsThePasswordAroundAKilledHost() const {
    EXPECT_EQ(
        passwordFilesAroundKilledHost(servers, download("huge.bin", "huge.bin"), dir, "huge.bin"),
        "during: after: ");
  }

  // A session killed half-way keeps the old file; a good download then
  // replaces it, with its mode.
  void expectACutOffDownloadKeepsTheOldFile() const {
    const std::string local = dir + "/mine.txt";
    writeFile(local, "the user's own file\n", 0640);
    EXPECT_EQ(
        resultOfDownloadCutOff(servers, download("huge.bin", "mine.txt"), dir, "mine.txt", 20), -1);
    EXPECT_EQ(readFile(local).substr(0, 100), "the user's own file\n");  // short on failure
    EXPECT_EQ(namesBesides(dir, "mine.txt"), std::vector<std::string>{});

    EXPECT_EQ(download("small.txt", "mine.txt")(), 0);
    EXPECT_EQ(readFile(local), "the new file\n");
    struct stat st;
    ASSERT_EQ(stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesBesides(dir, "mine.txt"), std::vector<std::string>{});
  }

  // curl outlives a killed host and goes on writing the new file, which
  // nothing renames; the next download into the same path removes it.
  void expectTheNextDownloadToRemoveTheNewFileOfAKilledHost() const {
    const std::string local = dir + "/mine.txt";
    writeFile(local, "the user's own file\n");
    HostProcess host(download("huge.bin", "mine.txt"));
    ASSERT_TRUE(waitUntil([&] { return partialSize(dir, "mine.txt") > 0 || host.ended(); }));
    const pid_t curl = host.curl();
    host.kill();
    ASSERT_GT(curl, 0);
    kill(curl, SIGSTOP);  // the orphan keeps the new file open until the end
    EXPECT_EQ(readFile(local), "the user's own file\n");
    EXPECT_EQ(namesBesides(dir, "mine.txt").size(), 1u);

    EXPECT_EQ(download("small.txt", "mine.txt")(), 0);
    EXPECT_EQ(readFile(local), "the new file\n");
    EXPECT_EQ(namesBesides(dir, "mine.txt"), std::vector<std::string>{});
    kill(curl, SIGKILL);
  }

  Servers servers;
  std::string dir;
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_TRANSFER_SUPPORT_INTERRUPTED_H
