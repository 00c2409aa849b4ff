// A real set-user-id host: a program owned by one ordinary user with mode
// 4755, run by a second, transfers with a password over FTP and SFTP. curl
// runs as the second user; the password reaches it on its standard input.
#include "support/files.h"
#include "support/fork_child.h"
#include "transfer/support/servers.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using clirt_test::readFile;
using clirt_test::writeFile;

namespace {

constexpr uid_t kOwner = 47012;  // owns the program
constexpr uid_t kRunner = 47013;

// Files of the runner's own.
void giveToRunner(const std::string& path) { chown(path.c_str(), kRunner, kRunner); }

class SetUserIdHost : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(120);
    ASSERT_TRUE(servers.start(true, true)) << servers.reason();
    dir = servers.work().file("runner");
    mkdir(dir.c_str(), 0755);
    giveToRunner(dir);
    // curl checks the SFTP host key against the runner's known_hosts.
    mkdir((dir + "/.ssh").c_str(), 0700);
    giveToRunner(dir + "/.ssh");
    writeFile(dir + "/.ssh/known_hosts", readFile(servers.knownHosts()), 0600);
    giveToRunner(dir + "/.ssh/known_hosts");
    writeFile(dir + "/up.txt", "from a set-user-id host\n");
    giveToRunner(dir + "/up.txt");
    writeFile(dir + "/ftp-back.txt", "the runner's old file\n", 0600);
    giveToRunner(dir + "/ftp-back.txt");
    mkdir(servers.work().file("bin").c_str(), 0755);
  }
  void TearDown() override { alarm(0); }

  // Installs the program (on a tmpfs of a private mount namespace, which no
  // nosuid option of the machine's /tmp can touch) and runs it as the
  // runner; what it printed.
  std::string runAsRunner() {
    const auto child = clirt_test::runInChild([&]() -> std::string {
      const std::string bin = servers.work().file("bin");
      const std::string program = bin + "/setuid_host";
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", bin.c_str(), "tmpfs", 0, "mode=0755") != 0) {
        return "mount failed";
      }
      std::error_code ec;
      std::filesystem::copy_file(CLIRT_SETUID_HOST, program, ec);
      if (ec || chown(program.c_str(), kOwner, kOwner) != 0 || chmod(program.c_str(), 04755) != 0) {
        return "install failed";
      }
      int out[2];
      if (pipe(out) != 0) return "pipe failed";
      const pid_t pid = fork();
      if (pid == 0) {
        dup2(out[1], 1);
        if (setgroups(0, nullptr) != 0 || setresgid(kRunner, kRunner, kRunner) != 0 ||
            setresuid(kRunner, kRunner, kRunner) != 0) {
          _exit(3);
        }
        const std::string home = "HOME=" + dir;
        char* const env[] = {const_cast<char*>(home.c_str()),
                             const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        const std::vector<std::string> args = {program,
                                               servers.ftpHost(),
                                               servers.sftpPortText(),
                                               servers.user().name,
                                               servers.user().password,
                                               servers.user().home,
                                               dir};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), env);
        _exit(4);
      }
      close(out[1]);
      std::string text;
      char buf[512];
      for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
      close(out[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      return text + "status " + std::to_string(status);
    });
    EXPECT_EQ(child.status, 0);
    return child.report;
  }

  clirt_test::Servers servers;
  std::string dir;  // the runner's home and its local files
};

}  // namespace

TEST_F(SetUserIdHost, TransfersWithAPasswordOverFtpAndSftp) {
  EXPECT_EQ(runAsRunner(), "euid 47012 ruid 47013: 0 0 0 0 0 0 sizes 24 24\nstatus 0");
  EXPECT_EQ(readFile(servers.remote("suid-ftp.txt")), "from a set-user-id host\n");
  EXPECT_EQ(readFile(servers.remote("suid-sftp.txt")), "from a set-user-id host\n");
  for (const char* name : {"/ftp-back.txt", "/sftp-back.txt"}) {
    EXPECT_EQ(readFile(dir + name), "from a set-user-id host\n") << name;
    struct stat st;
    ASSERT_EQ(stat((dir + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, kRunner) << name;  // curl ran as the runner
  }
  struct stat st;
  ASSERT_EQ(stat((dir + "/ftp-back.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}
