#include <clirt/ftp_service.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "transfer/support/private_root.h"
#include "transfer/support/servers.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

using clirt_test::dirIsEmpty;
using clirt_test::linesAt;
using clirt_test::readFile;

namespace {

const char* const kGetFileWhere =
    "static int CCLIFtpService::getFile(const char*, const char*, const char*, const char*, "
    "const char*, std::string&, CCLIFtpService::FTP_CallBack, void*, unsigned int, int, long long "
    "unsigned int)";
const char* const kPutFileWhere =
    "static int CCLIFtpService::putFile(const char*, const char*, const char*, const char*, "
    "const char*, std::string&, CCLIFtpService::FTP_CallBack, void*, unsigned int, int, long long "
    "unsigned int)";
const char* const kSizeWhere =
    "static int CCLIFtpService::getFileSize(const char*, const char*, const char*, const char*, "
    "const char*, long long int*, std::string&)";
const char* const kCommunication =
    "Error: Communicating with the device failed.\nSuggestion: Please check that the network "
    "connection or the system is normal.";

int get(const std::string& ip, const std::string& user, const std::string& password,
        const std::string& remote, const std::string& local) {
  std::string message = "untouched";
  const int result = CCLIFtpService::getFile(ip.c_str(), user.c_str(), password.c_str(),
                                             remote.c_str(), local.c_str(), message, nullptr,
                                             nullptr, 0, 0, 0);
  EXPECT_EQ(message, "untouched");
  return result;
}

int put(const std::string& ip, const std::string& user, const std::string& password,
        const std::string& remote, const std::string& local) {
  std::string message = "untouched";
  const int result = CCLIFtpService::putFile(ip.c_str(), user.c_str(), password.c_str(),
                                             remote.c_str(), local.c_str(), message, nullptr,
                                             nullptr, 0, 0, 0);
  EXPECT_EQ(message, "untouched");
  return result;
}

class Ftp : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(120);
    ASSERT_TRUE(servers.start(true, false)) << servers.reason();
    // Credentials files go below TMPDIR: a private one shows that none is left.
    tmp = servers.work().file("tmp");
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    mkdir(servers.remote("dir").c_str(), 0755);
    chown(servers.remote("dir").c_str(), 47011, 47011);
  }
  void TearDown() override { alarm(0); }

  clirt_test::Servers servers;
  std::string tmp;
};

}  // namespace

TEST(FtpErrorInfo, MessagesByCurlExitCode) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {7, kCommunication},
      {28, kCommunication},
      {19, "Error: No such file or directory."},
      {78, "Error: No such file or directory."},
      {67, "Error: The FTP user name or password is incorrect."},
      {6, "Error: Get file size failed."},
      {9, "Error: Get file size failed."},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(CCLIFtpService::getErrorInfo(c.code, message), -1) << c.code;
    EXPECT_EQ(message, c.message) << c.code;
  }
  std::string message = "kept";
  EXPECT_EQ(CCLIFtpService::getErrorInfo(0, message), 0);
  EXPECT_EQ(message, "kept");
}

TEST(FtpIpv6Format, WritesAllEightGroupsInBrackets) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"fe80::1", "[fe80:0:0:0:0:0:0:1]"},
      {"::1", "[0:0:0:0:0:0:0:1]"},
      {"::", "[0:0:0:0:0:0:0:0]"},
      {"2001:db8::", "[2001:db8:0:0:0:0:0:0]"},
      {"2001:db8:0:0:0:0:0:1", "[2001:db8:0:0:0:0:0:1]"},
      {"192.168.1.1", "[192.168.1.1]"},
      {"[fe80::1]", "[[fe80:0:0:0:0:0:0:1]]"},
      {"1:2:3::4:5:6:7:8", "[1:2:3:4:5:6:7:8]"},  // no group left to fill: one ":" only
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string address = c.in;
    CCLIFtpService::make_full_ipv6_format(address);
    EXPECT_EQ(address, c.out) << c.in;
  }
}

TEST(FtpArguments, EmptyRemotePathRunsNothing) {
  auto journal = clirt_test::recordLog();
  EXPECT_EQ(put("127.0.0.1", "u", "p", "", "/tmp/x"), -1);
  EXPECT_EQ(get("127.0.0.1", "u", "p", "", "/tmp/x"), -1);
  ASSERT_EQ(journal->lines.size(), 4u);
  for (const std::string& line : journal->lines) {
    EXPECT_NE(line.find("[TRACE]"), std::string::npos) << line;
  }
  EXPECT_NE(journal->lines[3].find("leave getFile: OK"), std::string::npos);
}

TEST(FtpArguments, OutsideTextsThatCouldSteerCurlAreRefused) {
  const struct {
    const char* ip;
    const char* user;
    const char* password;
    const char* remote;
    const char* local;
  } cases[] = {
      {"-K/etc/passwd", "u", "p", "/a", "/tmp/x"},
      {"127.0.0.1/x ftp://evil", "u", "p", "/a", "/tmp/x"},
      {"evil@127.0.0.1", "u", "p", "/a", "/tmp/x"},
      {"127.0.0.1:21x", "u", "p", "/a", "/tmp/x"},
      {"[::1", "u", "p", "/a", "/tmp/x"},
      {"127.0.0.1\r\n", "u", "p", "/a", "/tmp/x"},
      {"127.0.0.1", "-u", "p", "/a", "/tmp/x"},
      {"127.0.0.1", "u\nurl = \"ftp://evil/\"", "p", "/a", "/tmp/x"},
      {"127.0.0.1", "u", "p\n-o /etc/passwd", "/a", "/tmp/x"},
      {"127.0.0.1", "u", "p", "/a\r\nDELE x", "/tmp/x"},
      {"127.0.0.1", "u", "p", "/a", "-"},
      {"127.0.0.1", "u", "p", "/a", "--config=/x"},
  };
  for (const auto& c : cases) {
    auto journal = clirt_test::recordLog();
    EXPECT_EQ(get(c.ip, c.user, c.password, c.remote, c.local), -1) << c.ip << c.user << c.local;
    EXPECT_EQ(put(c.ip, c.user, c.password, c.remote, c.local), -1) << c.ip << c.user << c.local;
    const std::string text = clirt_test::allLines(*journal);
    EXPECT_NE(text.find("refused to run curl: unsafe"), std::string::npos) << text;
    EXPECT_EQ(text.find("cmd->"), std::string::npos) << text;
  }
  long long size = -7;
  std::string message;
  EXPECT_EQ(CCLIFtpService::getFileSize("1.2.3.4 -K x", "u", "p", "/a", "", &size, message), -1);
  EXPECT_EQ(message, "Error: IPAddr invalidation .");
  EXPECT_EQ(size, -7);
}

// When the credentials file cannot be written curl is not run.
TEST(FtpArguments, NoCredentialsFileNoCurlRun) {
  clirt_test::TempDir work;
  const auto child = clirt_test::runInChild([&]() -> std::string {
    setenv("TMPDIR", work.file("missing").c_str(), 1);
    auto journal = clirt_test::recordLog();
    long long size = -7;
    std::string message = "stale";
    std::string results = std::to_string(put("127.0.0.9", "u", "p", "/a", "/tmp/x")) + "," +
                          std::to_string(get("127.0.0.9", "u", "p", "/a", "/tmp/x")) + ",";
    results += std::to_string(
        CCLIFtpService::getFileSize("127.0.0.9", "u", "p", "/a", "", &size, message));
    results += "," + message + "," + std::to_string(size);
    const std::string text = clirt_test::allLines(*journal);
    results +=
        text.find("cannot write the curl credentials file") != std::string::npos ? ", refused" : "";
    results += text.find("cmd->") == std::string::npos ? ", curl not run" : "";
    return results;
  });
  ASSERT_EQ(child.status, 0);
  EXPECT_EQ(child.report, "-1,-1,-1,Error: Get file size failed.,-7, refused, curl not run");
}

// A stand-in bound over /usr/bin/curl records what curl would be given.
TEST(FtpArguments, CurlGetsCredentialsOnlyThroughAPrivateConfigFile) {
  clirt_test::TempDir work;
  const std::string rec = work.file("rec");
  mkdir(rec.c_str(), 0777);
  const std::string tmp = work.file("tmp");
  mkdir(tmp.c_str(), 0700);
  mkdir(work.file("root").c_str(), 0755);
  const std::string recorder =
      "#!/bin/sh\n"
      "r='" + rec + "'\n"
      "n=$(ls \"$r\" | grep -c args)\n"
      "printf '%s\\n' \"$@\" > \"$r/$n.args\"\n"
      "prev=\n"
      "for a in \"$@\"; do\n"
      "  if [ \"$prev\" = -K ]; then cat \"$a\" > \"$r/$n.cred\"; stat -c '%a %U' \"$a\" >> \"$r/$n.cred\"; fi\n"
      "  prev=$a\n"
      "done\n";
  const auto child = clirt_test::runInChild([&]() -> std::string {
    const std::string failed =
        clirt_test::enterPrivateRoot(work.file("root"), {{"/usr/bin/curl", recorder, 0755}});
    if (!failed.empty()) return failed;
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string message = "x";
    long long size = 0;
    const int s = CCLIFtpService::getFileSize("127.0.0.9", "clirtxfer", "p\"a\\ss w:rd",
                                              "d/a b.txt", "ignored", &size, message);
    const std::string sizeMessage = message;
    const int p = CCLIFtpService::putFile(std::string("host-1.example"), "u", "pw", "/up",
                                          "/tmp/local file", message, nullptr, nullptr, 0, 0, 0);
    const int g = CCLIFtpService::getFile(std::string("[fe80::1]:2121"), "u", "pw", "down",
                                          "/tmp/out", message, nullptr, nullptr, 0, 0, 0);
    // The size query of an empty remote path asks for "/".
    const int root = CCLIFtpService::getFileSize("127.0.0.9", "u", "p", "", "", &size, message);
    return std::to_string(s) + "," + sizeMessage + "," + std::to_string(p) + "," +
           std::to_string(g) + "," + std::to_string(root);
  });
  ASSERT_EQ(child.status, 0);
  // curl printed nothing: the size queries fail with an empty message, the
  // transfers succeed.
  EXPECT_EQ(child.report, "-1,,0,0,-1");
  const auto argsOf = [&](int n) {
    std::vector<std::string> args;
    std::istringstream in(readFile(rec + "/" + std::to_string(n) + ".args"));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  };
  const auto withoutCredPath = [](std::vector<std::string> args, const std::string& tmpDir) {
    for (std::string& a : args) {
      if (a.compare(0, tmpDir.size() + 1, tmpDir + "/") == 0) a = "{cred}";
    }
    return args;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(withoutCredPath(argsOf(0), tmp),
            (V{"-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40", "-I", "--speed-time",
               "1", "-K", "{cred}", "ftp://127.0.0.9/d/a%20b.txt"}));
  EXPECT_EQ(withoutCredPath(argsOf(1), tmp),
            (V{"-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K", "{cred}", "-T",
               "/tmp/local file", "ftp://host-1.example/up"}));
  EXPECT_EQ(withoutCredPath(argsOf(2), tmp),
            (V{"-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K", "{cred}",
               "ftp://[fe80::1]:2121/down", "-o", "/tmp/out"}));
  EXPECT_EQ(argsOf(3).back(), "ftp://127.0.0.9/");
  EXPECT_EQ(readFile(rec + "/0.cred"), "user = \"clirtxfer:p\\\"a\\\\ss w:rd\"\n600 root\n");
  EXPECT_EQ(readFile(rec + "/1.cred"), "user = \"u:pw\"\n600 root\n");
  EXPECT_TRUE(dirIsEmpty(tmp));
}

TEST_F(Ftp, UploadAndDownloadWithAnEncodedPath) {
  const std::string& user = servers.user().name;
  const std::string& password = servers.user().password;
  const std::string local = servers.work().file("local.txt");
  clirt_test::writeFile(local, "payload over ftp\n");
  auto journal = clirt_test::recordLog();

  EXPECT_EQ(put(servers.ftpHost(), user, password, "dir/a b#1.txt", local), 0);
  EXPECT_EQ(readFile(servers.remote("dir/a b#1.txt")), "payload over ftp\n");
  const std::string back = servers.work().file("back.txt");
  std::string message;
  EXPECT_EQ(CCLIFtpService::getFile(servers.ftpHost6(), user, password,
                                    std::string("/dir/a b#1.txt"), back, message, nullptr,
                                    nullptr, 0, 0, 0),
            0);
  EXPECT_EQ(readFile(back), "payload over ftp\n");

  EXPECT_EQ(linesAt(*journal, "ERR", kPutFileWhere),
            (std::vector<std::string>{"175 \ncmd->ftp://" + servers.ftpHost() +
                                      "/dir/a%20b%231.txt \nftp result  empty"}));
  EXPECT_EQ(linesAt(*journal, "ERR", kGetFileWhere),
            (std::vector<std::string>{"119 \ncmd->ftp://" + servers.ftpHost6() +
                                      "/dir/a%20b%231.txt \nftp result  empty"}));
  const std::string text = clirt_test::allLines(*journal);
  EXPECT_EQ(text.find(password), std::string::npos);
  EXPECT_EQ(text.find(user), std::string::npos);
  EXPECT_TRUE(dirIsEmpty(tmp));
}

TEST_F(Ftp, SizeQueryAndFailuresLogTheMaskedCommand) {
  servers.putHomeFile("dir/big.bin", std::string(5120, 'x'));
  const std::string& user = servers.user().name;
  const std::string& password = servers.user().password;
  auto journal = clirt_test::recordLog();

  long long size = -1;
  std::string message = "stale";
  EXPECT_EQ(CCLIFtpService::getFileSize(servers.ftpHost().c_str(), user.c_str(), password.c_str(),
                                        "dir/big.bin", "21", &size, message),
            0);
  EXPECT_EQ(size, 5120);
  EXPECT_EQ(message, "");
  ASSERT_EQ(linesAt(*journal, "INFO", kSizeWhere).size(), 1u);
  EXPECT_EQ(linesAt(*journal, "INFO", kSizeWhere)[0].compare(0, 27, "255 /dir/big.bin size ->  5"),
            0);

  EXPECT_EQ(CCLIFtpService::getFileSize(servers.ftpHost().c_str(), user.c_str(), password.c_str(),
                                        "/dir/none", "21", &size, message),
            -1);
  EXPECT_EQ(message, "Error: No such file or directory.");
  EXPECT_EQ(size, 5120);
  EXPECT_EQ(linesAt(*journal, "ERR", kSizeWhere),
            (std::vector<std::string>{
                "236 \ncmd->/usr/bin/curl -s --retry 2 --connect-timeout 40 -k -I --speed-time 1 "
                "-u '***:***' 'ftp://" +
                servers.ftpHost() + "/dir/none' 2>&1;echo $?"}));

  const std::string local = servers.work().file("never");
  EXPECT_EQ(get(servers.ftpHost(), user, password, "/dir/no such", local), -1);
  EXPECT_EQ(linesAt(*journal, "ERR", kGetFileWhere),
            (std::vector<std::string>{
                "111 \ncmd->/usr/bin/curl -s -g --retry 2 --connect-timeout 40 'ftp://" +
                servers.ftpHost() + "/dir/no such' -u '***:***' -o '" + local +
                "'  >/dev/null 2>&1;echo $? \nftp result empty"}));
  EXPECT_EQ(put(servers.ftpHost(), user, password, "/nodir/x", servers.work().file("passwd")), -1);
  EXPECT_EQ(linesAt(*journal, "ERR", kPutFileWhere),
            (std::vector<std::string>{
                "167 \ncmd->/usr/bin/curl -s -g --retry 2 --connect-timeout 40 -u '***:***' -T '" +
                servers.work().file("passwd") + "' 'ftp://" + servers.ftpHost() +
                "/nodir/x' >/dev/null 2>&1;echo $?"}));
  EXPECT_TRUE(dirIsEmpty(tmp));
}

TEST_F(Ftp, WrongPasswordIsReported) {
  long long size = -1;
  std::string message;
  EXPECT_EQ(CCLIFtpService::getFileSize(servers.ftpHost().c_str(), servers.user().name.c_str(),
                                        "wrong", "/x", "21", &size, message),
            -1);
  EXPECT_EQ(message, "Error: The FTP user name or password is incorrect.");
  EXPECT_TRUE(dirIsEmpty(tmp));
}

// curl reads ~/.curlrc unless "-q" comes first; such a file must not change
// what a transfer returns.
TEST_F(Ftp, ACurlrcInTheHomeChangesNoResult) {
  const std::string& user = servers.user().name;
  const std::string& password = servers.user().password;
  clirt_test::writeFile(servers.work().file("client/.curlrc"), "write-out = \"77\\n\"\n");
  const std::string local = servers.work().file("rc.txt");
  clirt_test::writeFile(local, "curlrc ignored\n");

  EXPECT_EQ(put(servers.ftpHost(), user, password, "dir/rc.txt", local), 0);
  const std::string back = servers.work().file("rc-back.txt");
  EXPECT_EQ(get(servers.ftpHost(), user, password, "dir/rc.txt", back), 0);
  EXPECT_EQ(readFile(back), "curlrc ignored\n");
  long long size = -1;
  std::string message;
  EXPECT_EQ(CCLIFtpService::getFileSize(servers.ftpHost().c_str(), user.c_str(), password.c_str(),
                                        "dir/rc.txt", "21", &size, message),
            0);
  EXPECT_EQ(size, 15);
}

namespace {

// The real user's side of a set-user-id run: renames every credentials
// directory it can and leaves a link to victim in its place, until killed.
// Writes 'd' for each directory seen and 's' for each one swapped.
[[noreturn]] void swapCredentialDirectories(const std::string& parent, const std::string& victim,
                                            uid_t uid, int reportFd) {
  if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
      setresuid(uid, uid, uid) != 0) {
    _exit(1);
  }
  std::set<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
  while (std::chrono::steady_clock::now() < deadline) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) _exit(1);
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (entry->d_type != DT_DIR || name.compare(0, 11, "clirt-curl-") != 0 ||
          name.find(".moved") != std::string::npos) {
        continue;
      }
      if (seen.insert(name).second) (void)!write(reportFd, "d", 1);
      const std::string path = parent + "/" + name;
      if (rename(path.c_str(), (path + ".moved").c_str()) == 0 &&
          symlink(victim.c_str(), path.c_str()) == 0) {
        (void)!write(reportFd, "s", 1);
      }
    }
    closedir(dir);
  }
  _exit(0);
}

}  // namespace

// A set-user-id host: the real user races each run to swap the credentials
// directory for a link to a directory holding a root-owned "credentials".
TEST_F(Ftp, SetUserIdRunKeepsTheCredentialsDirectoryFromTheRealUser) {
  const uid_t uid = static_cast<uid_t>(servers.user().uid);
  // What /tmp is: root-owned, world-writable, sticky.
  const std::string sticky = servers.work().file("sticky");
  mkdir(sticky.c_str(), 0755);
  chmod(sticky.c_str(), 01777);
  const std::string victim = servers.work().file("victim");
  mkdir(victim.c_str(), 0755);
  clirt_test::writeFile(victim + "/credentials", "keep\n", 0600);
  // The real user's own files.
  const std::string mine = servers.work().file("mine");
  mkdir(mine.c_str(), 0755);
  chown(mine.c_str(), uid, uid);
  clirt_test::writeFile(mine + "/up.txt", "set-user-id run\n");
  chown((mine + "/up.txt").c_str(), uid, uid);
  const std::string& user = servers.user().name;
  const std::string& password = servers.user().password;

  const auto child = clirt_test::runInChild([&]() -> std::string {
    setenv("TMPDIR", sticky.c_str(), 1);
    if (setgroups(0, nullptr) != 0 || setresgid(uid, 0, 0) != 0 || setresuid(uid, 0, 0) != 0) {
      return "setres failed";
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) return "pipe failed";
    const pid_t attacker = fork();
    if (attacker == 0) swapCredentialDirectories(sticky, victim, uid, report[1]);
    close(report[1]);
    std::string results;
    for (int round = 0; round < 4; ++round) {
      const std::string back = mine + "/back" + std::to_string(round) + ".txt";
      results += std::to_string(
          put(servers.ftpHost(), user, password, "dir/suid.txt", mine + "/up.txt"));
      results += "," + std::to_string(get(servers.ftpHost(), user, password, "dir/suid.txt", back));
      results += "," + readFile(back);
    }
    kill(attacker, SIGKILL);
    waitpid(attacker, nullptr, 0);
    char buf[256];
    const ssize_t n = read(report[0], buf, sizeof buf);
    const std::string seen(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return results + "seen " + std::to_string(std::count(seen.begin(), seen.end(), 'd') > 0) +
           ", swapped " + std::to_string(std::count(seen.begin(), seen.end(), 's'));
  });
  ASSERT_EQ(child.status, 0);
  std::string expected;
  for (int round = 0; round < 4; ++round) expected += "0,0,set-user-id run\n";
  EXPECT_EQ(child.report, expected + "seen 1, swapped 0");
  EXPECT_EQ(readFile(victim + "/credentials"), "keep\n");
  EXPECT_TRUE(dirIsEmpty(sticky));
}
