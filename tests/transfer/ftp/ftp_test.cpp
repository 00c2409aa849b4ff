#include <clirt/ftp_service.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "transfer/support/interrupted.h"
#include "transfer/support/private_root.h"
#include "transfer/support/servers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using clirt_test::linesAt;
using clirt_test::readFile;

namespace {

// Signature by which linesAt picks getFile's lines out of the journal. It spells out the whole
// parameter list, so a changed parameter has to be changed here too, or the lookup finds nothing.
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
  const int result =
      CCLIFtpService::getFile(ip.c_str(), user.c_str(), password.c_str(), remote.c_str(),
                              local.c_str(), message, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(message, "untouched");
  return result;
}

int put(const std::string& ip, const std::string& user, const std::string& password,
        const std::string& remote, const std::string& local) {
  std::string message = "untouched";
  const int result =
      CCLIFtpService::putFile(ip.c_str(), user.c_str(), password.c_str(), remote.c_str(),
                              local.c_str(), message, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(message, "untouched");
  return result;
}

class Ftp : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(120);
    ASSERT_TRUE(servers.start(true, false)) << servers.reason();
    // No transfer needs a temporary directory.
    setenv("TMPDIR", servers.work().file("missing").c_str(), 1);
    mkdir(servers.remote("dir").c_str(), 0755);
    chown(servers.remote("dir").c_str(), 47011, 47011);
  }
  void TearDown() override { alarm(0); }

  clirt_test::Servers servers;
};

}  // namespace

// A code other than 0 returns -1 and replaces the message. Several codes share a text: 7 and 28
// both report failed communication, 19 and 78 an absent file. Codes 6 and 9 get the file size text
// although no size was asked for.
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
  // Code 0 is success and must not wipe what the caller already has in the message.
  std::string message = "kept";
  EXPECT_EQ(CCLIFtpService::getErrorInfo(0, message), 0);
  EXPECT_EQ(message, "kept");
}

// The address is rewritten in place, with "::" replaced by as many zero groups as are needed to
// reach eight: "fe80::1" has two groups, so six zeros go in between. The function does not check
// what it is given, so an IPv4 address also gets brackets and a bracketed one gets a second pair.
// Only the empty text stays as it is.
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
      {"127.0.0.1", "u\nurl = \"ftp://evil/\"", "p", "/a", "/tmp/x"},
      {"127.0.0.1", "u\r", "p", "/a", "/tmp/x"},
      {"127.0.0.1", "u", "p\n-o /etc/passwd", "/a", "/tmp/x"},
      {"127.0.0.1", "u", "p\rSITE x", "/a", "/tmp/x"},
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

// curl splits its user setting at the first ":": "ad:min" would log in as
// "ad" with the password "min:pass".
TEST(FtpArguments, UserNameWithAColonIsRefusedWithoutAConnection) {
  clirt_test::CountingListener server;
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  auto journal = clirt_test::recordLog();
  long long size = -7;
  std::string message;
  EXPECT_EQ(put(host, "ad:min", "pass", "/a", "/tmp/x"), -1);
  EXPECT_EQ(get(host, "ad:min", "pass", "/a", "/tmp/x"), -1);
  EXPECT_EQ(CCLIFtpService::getFileSize(host.c_str(), "ad:min", "pass", "/a", "", &size, message),
            -1);
  EXPECT_EQ(message, "Error: Get file size failed.");
  EXPECT_EQ(size, -7);
  EXPECT_EQ(server.connections(), 0);
  const std::string text = clirt_test::allLines(*journal);
  EXPECT_NE(text.find("refused to run curl: unsafe user name"), std::string::npos) << text;
  EXPECT_EQ(text.find("cmd->"), std::string::npos) << text;
}

// A stand-in bound over /usr/bin/curl records what curl would be given: its
// arguments and, after "-K" "-", what its standard input holds.
TEST(FtpArguments, CurlReadsTheCredentialsOnlyOnItsStandardInput) {
  clirt_test::TempDir work;
  const std::string rec = work.file("rec");
  mkdir(rec.c_str(), 0777);
  mkdir(work.file("root").c_str(), 0755);
  const std::string out = work.file("out");
  clirt_test::writeFile(out, "the old file\n", 0640);
  const std::string recorder =
      "#!/bin/sh\nr='" + rec +
      "'\n"
      "n=$(ls \"$r\" | grep -c args)\n"
      "printf '%s\\n' \"$@\" > \"$r/$n.args\"\n"
      "prev=\n"
      "for a in \"$@\"; do\n"
      "  if [ \"$prev\" = -K ] && [ \"$a\" = - ] && [ -p /dev/stdin ]; then cat > \"$r/$n.in\"; fi\n"
      "  prev=$a\n"
      "done\n"
      "if [ -e /dev/fd/3 ]; then readlink /dev/fd/3 > \"$r/$n.fd3\"; fi\n";
  const auto child = clirt_test::runInChild([&]() -> std::string {
    const std::string failed =
        clirt_test::enterPrivateRoot(work.file("root"), {{"/usr/bin/curl", recorder, 0755}});
    if (!failed.empty()) return failed;
    std::string message = "x";
    long long size = 0;
    // Every byte that curl's quoted syntax escapes, and one it carries as it is.
    const int s = CCLIFtpService::getFileSize("127.0.0.9", "clirt\txfer", "p\"a\\s s\tw:\v\x01rd",
                                              "d/a b.txt", "ignored", &size, message);
    const std::string sizeMessage = message;
    const int p = CCLIFtpService::putFile(std::string("host-1.example"), "-u", "pw", "/up",
                                          "/tmp/local file", message, nullptr, nullptr, 0, 0, 0);
    const int g = CCLIFtpService::getFile(std::string("[fe80::1]:2121"), "u", "pw", "down", out,
                                          message, nullptr, nullptr, 0, 0, 0);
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
  using V = std::vector<std::string>;
  EXPECT_EQ(argsOf(0), (V{"-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40", "-I",
                          "--speed-time", "1", "-K", "-", "ftp://127.0.0.9/d/a%20b.txt"}));
  EXPECT_EQ(argsOf(1), (V{"-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K", "-",
                          "-T", "/tmp/local file", "ftp://host-1.example/up"}));
  // The download goes to a new file beside the target, which curl gets as
  // its descriptor 3 and which then takes the target's place with the old
  // file's mode.
  EXPECT_EQ(argsOf(2), (V{"-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K", "-",
                          "ftp://[fe80::1]:2121/down", "-o", "/dev/fd/3"}));
  std::string written = readFile(rec + "/2.fd3");
  ASSERT_FALSE(written.empty());
  written.pop_back();  // the line feed
  EXPECT_EQ(written.substr(0, out.size() + 8), work.file(".out.clirt-")) << written;
  EXPECT_EQ(written.size(), out.size() + 20) << written;
  for (int n : {0, 1, 3}) EXPECT_EQ(readFile(rec + "/" + std::to_string(n) + ".fd3"), "") << n;
  EXPECT_EQ(readFile(out), "");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(access(written.c_str(), F_OK), -1);
  EXPECT_EQ(argsOf(3).back(), "ftp://127.0.0.9/");
  EXPECT_EQ(readFile(rec + "/0.in"), "user = \"clirt\\txfer:p\\\"a\\\\s s\\tw:\\v\x01rd\"\n");
  EXPECT_EQ(readFile(rec + "/1.in"), "user = \"-u:pw\"\n");
}

TEST_F(Ftp, UploadAndDownloadWithAnEncodedPath) {
  const std::string& user = servers.user().name;
  const std::string& password = servers.user().password;
  ASSERT_NE(password.find('\t'), std::string::npos);  // curl's config carries it escaped
  const std::string local = servers.work().file("local.txt");
  clirt_test::writeFile(local, "payload over ftp\n");
  auto journal = clirt_test::recordLog();

  EXPECT_EQ(put(servers.ftpHost(), user, password, "dir/a b#1.txt", local), 0);
  EXPECT_EQ(readFile(servers.remote("dir/a b#1.txt")), "payload over ftp\n");
  const std::string back = servers.work().file("back.txt");
  std::string message;
  EXPECT_EQ(
      CCLIFtpService::getFile(servers.ftpHost6(), user, password, std::string("/dir/a b#1.txt"),
                              back, message, nullptr, nullptr, 0, 0, 0),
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
  // The server ends its header lines with a carriage return, shown escaped.
  EXPECT_EQ(linesAt(*journal, "INFO", kSizeWhere),
            std::vector<std::string>{"255 /dir/big.bin size ->  5120\\r"});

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
  EXPECT_EQ(access(local.c_str(), F_OK), -1);
  EXPECT_EQ(clirt_test::partialSize(servers.work().path(), "never"), -1);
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
}

// Every byte but a line break may stand in a password: curl's quoted
// syntax carries it, escaped where the syntax needs that. (vsftpd takes at
// most 128 bytes of a password, so the bytes come in two halves.)
TEST_F(Ftp, PasswordsWithOddBytesLogIn) {
  servers.putHomeFile("dir/f.txt", "twelve bytes");
  std::string lowBytes;
  for (int b = 1; b < 128; ++b) {
    if (b != '\r' && b != '\n') lowBytes += static_cast<char>(b);
  }
  std::string highBytes;
  for (int b = 128; b < 256; ++b) highBytes += static_cast<char>(b);
  const std::string passwords[] = {
      lowBytes,     highBytes,     "\t",    "tab\tand\vvertical", "\"quoted\"", "back\\slash\\",
      "\\t no tab", " both ends ", "#hash", "= equals",           "-K -",       "\x01\x7f\xff",
      "caf\xc3\xa9"};
  for (size_t i = 0; i < sizeof passwords / sizeof passwords[0]; ++i) {
    ASSERT_TRUE(servers.changePassword(passwords[i]));
    long long size = -1;
    std::string message;
    EXPECT_EQ(CCLIFtpService::getFileSize(servers.ftpHost().c_str(), servers.user().name.c_str(),
                                          passwords[i].c_str(), "/dir/f.txt", "21", &size, message),
              0)
        << message << " (password " << i << ")";
    EXPECT_EQ(size, 12) << i;
  }
  ASSERT_TRUE(servers.changePassword(lowBytes));
  const std::string local = servers.work().file("odd.txt");
  EXPECT_EQ(get(servers.ftpHost(), servers.user().name, lowBytes, "/dir/f.txt", local), 0);
  EXPECT_EQ(readFile(local), "twelve bytes");
}

TEST_F(Ftp, WrongPasswordIsReported) {
  long long size = -1;
  std::string message;
  EXPECT_EQ(CCLIFtpService::getFileSize(servers.ftpHost().c_str(), servers.user().name.c_str(),
                                        "wrong", "/x", "21", &size, message),
            -1);
  EXPECT_EQ(message, "Error: The FTP user name or password is incorrect.");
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

// The local file's directory is found once, when the download starts: a
// link re-pointed, or the working directory changed by another host thread,
// while curl waits for the server sends the download nowhere else.
TEST_F(Ftp, ADownloadStaysInTheDirectoryFoundAtItsStart) {
  servers.putHomeFile("dir/new.txt", "new content\n");
  for (const bool changeCwd : {false, true}) {
    SCOPED_TRACE(changeCwd ? "working directory" : "link");
    const std::string base = servers.work().file(changeCwd ? "by-cwd" : "by-link");
    const std::string a = base + "/A";
    const std::string b = base + "/B";
    for (const std::string& dir : {base, a, b}) mkdir(dir.c_str(), 0755);
    clirt_test::writeFile(a + "/report", "old\n");
    ASSERT_EQ(symlink("A", (base + "/cur").c_str()), 0);
    const auto child = clirt_test::runInChild([&]() -> std::string {
      if (changeCwd && chdir(a.c_str()) != 0) return "chdir failed";
      servers.signalListeners(SIGSTOP);
      std::thread mover([&] {
        clirt_test::waitUntil([&] { return clirt_test::partialSize(a, "report") >= 0; });
        if (changeCwd) {
          chdir(b.c_str());
        } else {
          symlink("B", (base + "/next").c_str());
          rename((base + "/next").c_str(), (base + "/cur").c_str());
        }
        servers.signalListeners(SIGCONT);
      });
      std::string message;
      const std::string local = changeCwd ? "report" : base + "/cur/report";
      const int result = CCLIFtpService::getFile(
          servers.ftpHost().c_str(), servers.user().name.c_str(), servers.user().password.c_str(),
          "/dir/new.txt", local.c_str(), message, nullptr, nullptr, 0, 0, 0);
      mover.join();
      return std::to_string(result);
    });
    servers.signalListeners(SIGCONT);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.report, "0");
    EXPECT_EQ(readFile(a + "/report"), "new content\n");
    EXPECT_EQ(clirt_test::namesBesides(a, "report"), std::vector<std::string>{});
    EXPECT_EQ(clirt_test::namesBesides(b, ""), std::vector<std::string>{});
  }
}

// A set-user-id root host: curl and every file system call of a download
// run as the real user, so nothing appears or changes where that user could
// not write. A file the real user may write, in a directory it may not, is
// still written in place.
TEST_F(Ftp, SetUserIdRootDownloadsOnlyWhereTheRealUserMayWrite) {
  const uid_t uid = static_cast<uid_t>(servers.user().uid);
  const std::string rootOnly = servers.work().file("root-only");
  mkdir(rootOnly.c_str(), 0755);
  clirt_test::writeFile(rootOnly + "/victim", "keep\n", 0644);
  clirt_test::writeFile(rootOnly + "/shared", "old shared\n", 0644);
  chown((rootOnly + "/shared").c_str(), uid, uid);
  const std::string mine = servers.work().file("mine");
  mkdir(mine.c_str(), 0755);
  chown(mine.c_str(), uid, uid);
  clirt_test::writeFile(mine + "/up.txt", "set-user-id run\n");
  clirt_test::writeFile(mine + "/back.txt", "old back\n", 0604);
  chown((mine + "/back.txt").c_str(), uid, uid);
  struct stat shared;
  ASSERT_EQ(stat((rootOnly + "/shared").c_str(), &shared), 0);
  const std::string& user = servers.user().name;
  const std::string& password = servers.user().password;

  const auto child = clirt_test::runInChild([&]() -> std::string {
    if (setgroups(0, nullptr) != 0 || setresgid(uid, 0, 0) != 0 || setresuid(uid, 0, 0) != 0) {
      return "setres failed";
    }
    umask(0);  // a new file made with root's rights would be open to the real user
    std::string results =
        std::to_string(put(servers.ftpHost(), user, password, "dir/suid.txt", mine + "/up.txt"));
    for (const char* local : {"/new.txt", "/victim", "/shared"}) {
      results += "," + std::to_string(get(servers.ftpHost(), user, password, "dir/suid.txt",
                                          rootOnly + local));
    }
    results += "," + std::to_string(get(servers.ftpHost(), user, password, "dir/suid.txt",
                                        mine + "/back.txt"));
    return results;
  });
  ASSERT_EQ(child.status, 0);
  EXPECT_EQ(child.report, "0,-1,-1,0,0");
  EXPECT_EQ(clirt_test::namesBesides(rootOnly, ""), (std::vector<std::string>{"shared", "victim"}));
  EXPECT_EQ(readFile(rootOnly + "/victim"), "keep\n");
  EXPECT_EQ(readFile(rootOnly + "/shared"), "set-user-id run\n");
  struct stat st;
  ASSERT_EQ(stat((rootOnly + "/shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, shared.st_ino);  // written in place
  EXPECT_EQ(readFile(mine + "/back.txt"), "set-user-id run\n");
  ASSERT_EQ(stat((mine + "/back.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(clirt_test::namesBesides(mine, "up.txt"), std::vector<std::string>{"back.txt"});
}

// In a directory that every user may write, a link that another user put
// there is curl's to follow, and another user's file that the user may
// write is written in place and keeps its owner: the kernel's protection of
// such directories (fs.protected_symlinks, fs.protected_regular) decides,
// as it does for curl without a new file.
TEST_F(Ftp, InAStickyDirectoryCurlWritesLinksAndOtherUsersFilesItself) {
  constexpr uid_t kUser = 47021;
  constexpr uid_t kOther = 47022;
  servers.putHomeFile("dir/new.txt", "new content\n");
  const std::string sticky = servers.work().file("sticky");
  mkdir(sticky.c_str(), 0755);
  chmod(sticky.c_str(), 01777);
  const std::string mine = servers.work().file("mine");
  mkdir(mine.c_str(), 0755);
  chown(mine.c_str(), kUser, kUser);
  clirt_test::writeFile(mine + "/profile", "the user's own\n");
  chown((mine + "/profile").c_str(), kUser, kUser);
  ASSERT_EQ(symlink((mine + "/profile").c_str(), (sticky + "/report").c_str()), 0);
  ASSERT_EQ(lchown((sticky + "/report").c_str(), kOther, kOther), 0);
  clirt_test::writeFile(sticky + "/shared", "shared old\n", 0666);
  chown((sticky + "/shared").c_str(), kOther, kOther);
  struct stat profile;
  struct stat shared;
  ASSERT_EQ(stat((mine + "/profile").c_str(), &profile), 0);
  ASSERT_EQ(stat((sticky + "/shared").c_str(), &shared), 0);
  const auto child = clirt_test::runInChild([&]() -> std::string {
    if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
        setresuid(kUser, kUser, kUser) != 0) {
      return "setres failed";
    }
    std::string results;
    for (const char* name : {"/report", "/shared"}) {
      std::string message;
      results += std::to_string(CCLIFtpService::getFile(
                     servers.ftpHost().c_str(), servers.user().name.c_str(),
                     servers.user().password.c_str(), "/dir/new.txt", (sticky + name).c_str(),
                     message, nullptr, nullptr, 0, 0, 0)) +
                 ",";
    }
    return results;
  });
  ASSERT_EQ(child.status, 0);
  const bool protectedLinks = readFile("/proc/sys/fs/protected_symlinks") != "0\n";
  const bool protectedFiles = readFile("/proc/sys/fs/protected_regular") != "0\n";
  EXPECT_EQ(child.report,
            std::string(protectedLinks ? "-1," : "0,") + (protectedFiles ? "-1," : "0,"));
  EXPECT_EQ(readFile(mine + "/profile"), protectedLinks ? "the user's own\n" : "new content\n");
  EXPECT_EQ(readFile(sticky + "/shared"), protectedFiles ? "shared old\n" : "new content\n");
  struct stat st;
  ASSERT_EQ(stat((mine + "/profile").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, profile.st_ino);
  ASSERT_EQ(stat((sticky + "/shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, shared.st_ino);
  EXPECT_EQ(st.st_uid, kOther);
  EXPECT_EQ(clirt_test::namesBesides(sticky, ""), (std::vector<std::string>{"report", "shared"}));
  EXPECT_EQ(clirt_test::namesBesides(mine, ""), std::vector<std::string>{"profile"});
}

namespace {

class FtpInterrupted : public clirt_test::InterruptedDownloads {
 protected:
  void SetUp() override { startServers(true); }
  int runDownload(const std::string& remote, const std::string& local) const override {
    return get(servers.ftpHost(), servers.user().name, servers.user().password, remote, local);
  }
};

}  // namespace

TEST_F(FtpInterrupted, NoFileHoldsThePasswordWhileCurlRunsOrAfterTheHostIsKilled) {
  expectNoFileHoldsThePasswordAroundAKilledHost();
}

TEST_F(FtpInterrupted, ASessionKilledHalfWayKeepsTheOldFile) {
  expectACutOffDownloadKeepsTheOldFile();
}

TEST_F(FtpInterrupted, TheNextDownloadRemovesTheNewFileOfAKilledHost) {
  expectTheNextDownloadToRemoveTheNewFileOfAKilledHost();
}
