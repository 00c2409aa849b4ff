#include <clirt/sftp_service.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "transfer/support/interrupted.h"
#include "transfer/support/private_root.h"
#include "transfer/support/servers.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using clirt_test::linesAt;
using clirt_test::readFile;
using clirt_test::writeFile;
using V = std::vector<std::string>;
using namespace std::string_literals;

namespace {

// Builds the signature text by which linesAt picks the log lines of one transfer: six text
// parameters, then the message. A changed parameter list in the service has to be changed here
// too, or the expected lines are not found.
std::string transferWhere(const std::string& name) {
  return "static int CCLISFtpService::" + name +
         "(const char*, const char*, const char*, const char*, const char*, const char*, "
         "std::string&)";
}
// Differs from transferWhere in the sixth parameter, the pointer that receives the size. The type
// is written long long int* because that is how the log spells it.
std::string sizeWhere(const std::string& name) {
  return "static int CCLISFtpService::" + name +
         "(const char*, const char*, const char*, const char*, const char*, long long int*, "
         "std::string&)";
}
const std::string kSizeWhere = sizeWhere("getFileSize");

// The arguments are address, user, password, remote name, local file, port and message, in that
// order. The first six share one type, so the compiler does not notice two of them swapped.
typedef int (*Transfer)(const char*, const char*, const char*, const char*, const char*,
                        const char*, std::string&);
// A size query has no local file: the port follows the remote name directly, and the size comes
// back through the pointer before the message.
typedef int (*SizeQuery)(const char*, const char*, const char*, const char*, const char*,
                         long long*, std::string&);

// The known_hosts text with every key changed: no longer the server's.
std::string withOtherKeys(std::string known) {
  // Base64 key data in known_hosts begins with "AAAA", which serves as the marker. The search goes
  // on one character after the last match, so it reaches the keys of later lines as well.
  for (size_t at = known.find("AAAA"); at != std::string::npos; at = known.find("AAAA", at + 1)) {
    // One character past the marker is replaced by 'Q', or by 'R' where it already was 'Q', so it
    // differs in either case. The text keeps its length and the host names stay as they were, so
    // the entry is still found but no longer matches.
    known[at + 20] = known[at + 20] == 'Q' ? 'R' : 'Q';
  }
  return known;
}

// Each line followed by a line feed.
std::string joined(const V& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Undoes joined: the line feed at the end of the text gives no extra empty entry, and an empty
// text gives an empty vector. The tests rely on the latter to see that a program was not run.
V lines(const std::string& text) {
  V out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Stand-ins for curl and the wrapper script: each records the vector it was
// given (and, after "-K" "-", what its standard input held), prints rec/out
// and exits with rec/exit.
class Scripted : public ::testing::Test {
 protected:
  void SetUp() override {
    // A transfer that hangs is ended by SIGALRM after 120 seconds instead of blocking the whole
    // run; TearDown cancels the alarm so that it cannot hit a later test.
    alarm(120);
    rec = work.file("rec");
    // Only the name is set here. The file does not exist until a download makes it, so its
    // presence afterwards shows that a download was completed.
    local = work.file("l");
    mkdir(rec.c_str(), 0777);
    mkdir(work.file("root").c_str(), 0755);
    mkdir(work.file("home").c_str(), 0700);
    mkdir(work.file("home/.ssh").c_str(), 0700);
    writeFile(work.file("home/.ssh/known_hosts"), "[127.0.0.9]:2222 ssh-ed25519 AAAA\n");
  }
  void TearDown() override { alarm(0); }

  // The number of a run is the count of *.args files already there, so the first run is 0, and
  // curl and the script share one numbering. This needs runs one after the other. Line one of
  // N.args is the program path, then comes one argument per line. N.in is written only when "-K"
  // "-" was given and standard input is a pipe, and N.fd3 holds the path behind descriptor 3 when
  // that is open. Without rec/out nothing is printed, and without rec/exit the status is 0.
  std::string standIn() const {
    return "#!/bin/sh\nr='" + rec +
           "'\n"
           "n=$(ls \"$r\" | grep -c args)\n"
           "printf '%s\\n' \"$0\" \"$@\" > \"$r/$n.args\"\n"
           "prev=\n"
           "for a in \"$@\"; do\n"
           "  if [ \"$prev\" = -K ] && [ \"$a\" = - ] && [ -p /dev/stdin ]; then cat > \"$r/$n.in\"; fi\n"
           "  prev=$a\n"
           "done\n"
           "if [ -e /dev/fd/3 ]; then readlink /dev/fd/3 > \"$r/$n.fd3\"; fi\n"
           "[ -f \"$r/out\" ] && cat \"$r/out\"\n"
           "exit $(cat \"$r/exit\" 2>/dev/null || echo 0)\n";
  }

  // Runs body in a child whose root has both stand-ins in place.
  std::string inChild(const std::function<std::string()>& body) {
    // The private root is entered in the child, so the programs of the machine itself are not
    // replaced. A journal or variable changed there is lost when the child ends, which is why body
    // packs what the test wants to know into the text it returns. The files below rec outlive the
    // child and can be read by the parent.
    const auto child = clirt_test::runInChild([&]() -> std::string {
      const std::string failed = clirt_test::enterPrivateRoot(
          work.file("root"),
          {{"/usr/bin/curl", standIn(), 0755}, {"/ZUR/cli/bin/runcurl.sh", standIn(), 0755}});
      if (!failed.empty()) return "setup: " + failed;
      setenv("HOME", work.file("home").c_str(), 1);
      // Both variables can send curl to another directory than HOME for its per-user files.
      // Without them the outcome depends on the home made in SetUp and not on the environment of
      // whoever runs the tests.
      unsetenv("CURL_HOME");
      unsetenv("XDG_CONFIG_HOME");
      return body();
    });
    EXPECT_EQ(child.status, 0);
    return child.report;
  }

  // Holds for every later run until the next call, since both files stay in place. A test that
  // needs differing outcomes calls it again before each run.
  void output(const std::string& text, int exitCode) const {
    writeFile(rec + "/out", text);
    writeFile(rec + "/exit", std::to_string(exitCode) + "\n");
  }
  // Entry 0 is the program path, so the first real argument is entry 1. The result is empty when
  // there was no run of that number.
  V argsOf(int n) const { return lines(readFile(rec + "/" + std::to_string(n) + ".args")); }

  clirt_test::TempDir work;
  std::string rec;
  std::string local;  // the local file of the transfers
};

}  // namespace

TEST_F(Scripted, ArgumentVectorsOfEveryOperation) {
  // The order matters: the position here is the run number, and so the index into expected further
  // down.
  const struct {
    Transfer run;
  } transfers[] = {
      {&CCLISFtpService::getFileFromSftp},
      {&CCLISFtpService::putFileFromSftp},
      {&CCLISFtpService::getFileFromSftp_vrf},
      {&CCLISFtpService::putFileFromSftp_vrf},
      {&CCLISFtpService::GetFileFromSftpUsingPubkey},
      {&CCLISFtpService::PutFileFromSftpUsingPubkey},
      {&CCLISFtpService::getFileFromSftpUsingPubkeyViaVrf},
      {&CCLISFtpService::putFileFromSftpUsingPubkeyViaVrf},
  };
  const std::string report = inChild([&]() {
    std::string results;
    for (const auto& t : transfers) {
      std::string message = "kept";
      // The message starts as "kept" and is put behind the result, so the report shows both that
      // the transfer gave 0 and that it left the message alone.
      results +=
          std::to_string(t.run("127.0.0.9", "u", "pw", "d/a b#1", local.c_str(), "2222", message));
      results += message + ",";
    }
    long long size = 0;
    std::string message;
    results += std::to_string(CCLISFtpService::getFileSize("127.0.0.9", "u", "pw", "/data/a.txt",
                                                           "2222", &size, message)) +
               ",";
    results += std::to_string(CCLISFtpService::getFileSize_vrf("127.0.0.9", "u", "pw", "data/a.txt",
                                                               "2222", &size, message));
    // An empty remote path names the root directory.
    results += "," + std::to_string(CCLISFtpService::getFileFromSftp_vrf(
                         "127.0.0.9", "u", "pw", "", local.c_str(), "2222", message));
    return results;
  });
  // Eight transfers with 0 and an untouched message, two size queries with -1 for the empty
  // listing, and the download with the empty remote name.
  EXPECT_EQ(report, "0kept,0kept,0kept,0kept,0kept,0kept,0kept,0kept,-1,-1,0");
  // Runs 0 to 7 are the transfers, 8 and 9 the size queries, so the download of the root directory
  // is run 10.
  EXPECT_EQ(argsOf(10),
            (V{"/ZUR/cli/bin/runcurl.sh", "u:pw", "sftp://127.0.0.9:2222/", local, "GET"}));
  // The name was given as "d/a b#1": the "/" in front is added, the space becomes %20 and "#"
  // becomes %23. A bare "#" would start a fragment and cut the name short.
  const std::string url = "sftp://127.0.0.9:2222/d/a%20b%231";
  // A size query asks for the listing of the directory, not for the file: "/data/a.txt" is cut to
  // "/data/", and the name is looked for in the listing afterwards.
  const std::string dirUrl = "sftp://127.0.0.9:2222/data/";
  const std::string curl = "/usr/bin/curl";
  const std::string script = "/ZUR/cli/bin/runcurl.sh";
  const V keys = {"--key", "/ZUR/cli/bin/id_rsa", "--pubkey", "/ZUR/cli/bin/authorized_keys"};
  const auto cat = [](V a, const V& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // "-q" has to be the first argument, or curl still reads its configuration file. "-K" "-" makes
  // curl take the credentials from standard input, so the password does not appear among the
  // arguments.
  const V password = {"-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40", "-K", "-"};
  // The public-key form gives the user with an empty password, "u:"; the "pw" handed to the call
  // shows up nowhere in the vector. "-m" limits the whole transfer and not just the connection.
  const V pubkey = {"-q", "-s", "-g", "--connect-timeout", "3", "-m", "40", "-u", "u:"};
  // In run order. The script takes source before target, so a GET has the URL before the local
  // file and a PUT has it after; its last argument names the operation.
  const V expected[] = {
      cat(cat({curl}, password), {url, "-o", "/dev/fd/3"}),
      cat(cat({curl}, password), {"-T", local, url}),
      {script, "u:pw", url, local, "GET"},
      {script, "u:pw", local, url, "PUT"},
      cat(cat(cat({curl}, pubkey), keys), {url, "-o", "/dev/fd/3"}),
      cat(cat(cat({curl}, pubkey), keys), {"-T", local, url}),
      {script, "u:", url, local, "PUBKEY_GET"},
      {script, "u:", local, url, "PUBKEY_PUT"},
      cat(cat({curl}, password), {dirUrl}),
      {script, "u:pw", dirUrl, "GET_SFTP_SIZE"},
  };
  // Downloads by curl itself go to a new file beside the local one, which
  // curl gets as its descriptor 3.
  const std::string newFile = work.file(".l.clirt-");
  // Runs 0 and 4 are the downloads that curl does itself, with a password and with a key. Only the
  // beginning of the descriptor's path is compared, since the rest of the new file's name is not
  // fixed. In the other runs descriptor 3 must not be open.
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(argsOf(n), expected[n]) << n;
    const std::string written = readFile(rec + "/" + std::to_string(n) + ".fd3");
    if (n == 0 || n == 4) {
      EXPECT_EQ(written.compare(0, newFile.size(), newFile), 0) << n << ": " << written;
    } else {
      EXPECT_EQ(written, "") << n;
    }
  }
  // Exactly the three curl runs with a password: download, upload and size query. The public-key
  // runs have nothing to send on standard input.
  for (int n : {0, 1, 8}) {
    EXPECT_EQ(readFile(rec + "/" + std::to_string(n) + ".in"), "user = \"u:pw\"\n") << n;
  }
  // Besides what SetUp made there is only the finished local file "l": no new file with the
  // ".l.clirt-" name is left behind.
  EXPECT_EQ(clirt_test::namesBesides(work.path(), ""), (V{"home", "l", "rec", "root"}));
}

// curl reads the credentials on its standard input, where its quoted syntax
// carries every byte; the wrapper script takes them as an argument, which
// keeps to plain text.
TEST_F(Scripted, PasswordsWithControlBytesReachCurlEscaped) {
  const std::string report = inChild([&]() {
    std::string message = "kept";
    long long size = -2;
    const int get = CCLISFtpService::getFileFromSftp("127.0.0.9", "u\tv", "a\tb\r\nc\"\\", "/a",
                                                     local.c_str(), "2222", message);
    const int query =
        CCLISFtpService::getFileSize("127.0.0.9", "u", "\x7f\x01", "/a", "2222", &size, message);
    const int script = CCLISFtpService::putFileFromSftp_vrf("127.0.0.9", "u", "a\tb", "/a",
                                                            local.c_str(), "2222", message);
    return std::to_string(get) + "," + std::to_string(query) + "," + std::to_string(script);
  });
  EXPECT_EQ(report, "0,-1,-1");
  // Tab, carriage return, line feed, quote and backslash become two-character escapes. The query's
  // bytes 0x7F and 0x01 have no such escape and are passed through as they are.
  EXPECT_EQ(readFile(rec + "/0.in"), "user = \"u\\tv:a\\tb\\r\\nc\\\"\\\\\"\n");
  EXPECT_EQ(readFile(rec + "/1.in"), "user = \"u:\x7f\x01\"\n");
  EXPECT_TRUE(argsOf(2).empty());
}

// The credentials curl reads take at most 4096 bytes once quoted, escapes
// included; longer ones are refused before curl runs.
TEST_F(Scripted, CredentialsReachCurlUpToTheirBound) {
  // The bound counts the whole line: user = "u: takes 10 bytes and the closing quote with the line
  // feed 2, which leaves 4096 - 12 = 4084 for the password. A tab is written as two bytes, so 2042
  // tabs fill the 4084 exactly and one more "x" is too much.
  const std::string cases[] = {std::string(4084, 'x'), std::string(4085, 'x'),
                               std::string(2042, '\t'), std::string(2042, '\t') + "x"};
  const std::string report = inChild([&]() {
    std::string results;
    for (const std::string& password : cases) {
      // A new journal for each password, so that the refusal looked for below can only come from
      // the two calls of this round.
      auto journal = clirt_test::recordLog();
      std::string message = "kept";
      long long size = -2;
      results += std::to_string(CCLISFtpService::getFileFromSftp(
          "127.0.0.9", "u", password.c_str(), "/a", local.c_str(), "2222", message));
      results += "," + std::to_string(CCLISFtpService::getFileSize(
                           "127.0.0.9", "u", password.c_str(), "/a", "2222", &size, message));
      const std::string text = clirt_test::allLines(*journal);
      results +=
          "," + message +
          (text.find("refused to run curl: credentials too long") != std::string::npos ? " refused"
                                                                                       : "") +
          "\n";
    }
    return results;
  });
  // A password that fits gives 0 for the download and -1 for the query, whose listing is empty,
  // with the message untouched. One byte more makes both calls fail, and the query then sets its
  // message.
  EXPECT_EQ(lines(report), (V{"0,-1,kept", "-1,-1,Error: Get file size failed. refused",
                              "0,-1,kept", "-1,-1,Error: Get file size failed. refused"}));
  // Two passwords fit and each is used by two calls, which makes runs 0 to 3. Each of them fills
  // the bound to the last byte.
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(readFile(rec + "/" + std::to_string(n) + ".in").size(), 4096u) << n;
  }
  EXPECT_TRUE(argsOf(4).empty());  // the refused ones ran nothing
}

// A control byte of a remote name is percent-encoded, after the other
// encodings. The log form shows the name as given with its control bytes
// escaped: no name can start a log line of its own.
TEST_F(Scripted, ControlBytesOfRemoteNamesArePercentEncodedAndShownEscaped) {
  // Has the shape of the head of a log line. It is put after a line feed in two of the remote
  // names, and the search at the end looks for a line feed followed by this text.
  const std::string forged = "[2027/01/4 0:00:00][0][INFO][unknown][forged,393][][1:1] ";
  const std::string report = inChild([&]() {
    auto journal = clirt_test::recordLog();
    std::string message = "kept";
    long long size = -2;
    // With a failing exit status the service logs the command in its readable form, which is what
    // this test compares.
    output("", 3);
    const int get = CCLISFtpService::getFileFromSftp_vrf("127.0.0.9", "u", "pw", "/d/a\tb%\x7f",
                                                         local.c_str(), "2222", message);
    const int query =
        CCLISFtpService::getFileSize("127.0.0.9", "u", "pw", "/d\n\x01/a", "2222", &size, message);
    CCLISFtpService::getFileFromSftp("127.0.0.9", "u", "pw", ("/x\n" + forged).c_str(),
                                     local.c_str(), "2222", message);
    CCLISFtpService::getFileSize("127.0.0.9", "u", "pw", ("/y\r\n" + forged + "/a").c_str(), "2222",
                                 &size, message);
    const std::string results =
        std::to_string(get) + "," + std::to_string(query) + "\n" +
        joined(linesAt(*journal, "ERR", transferWhere("getFileFromSftp_vrf"))) +
        joined(linesAt(*journal, "ERR", transferWhere("getFileFromSftp"))) +
        joined(linesAt(*journal, "ERR", kSizeWhere));
    const bool forgedLine = clirt_test::allLines(*journal).find("\n" + forged) != std::string::npos;
    return results + (forgedLine ? "a forged line" : "no forged line");
  });
  // The logged command is a text made for reading, not the vector that was run: the credentials
  // are starred out and the name is not percent-encoded. So "%" stays "%" here, while the tab
  // shows as \t and 0x7F as \x7F.
  EXPECT_EQ(
      report,
      "-1,-1\n"
      "476 \ncmd->/ZUR/cli/bin/runcurl.sh -k --over-signal 2 --speed-time 1 "
      "--connect-timeout 40 -s --retry 2 -u '***:***' 'sftp://127.0.0.9:2222/d/a\\tb%\\x7F' -o '" +
          local +
          "'  >/dev/null 2>&1;echo $?\n"
          "378 \ncmd->/usr/bin/curl -s -g --retry 2 --connect-timeout 40 -k -u '***:***' "
          "'sftp://127.0.0.9:2222/x\\n" +
          forged + "' -o '" + local +
          "'  >/dev/null 2>&1;echo $?\n"
          "221 \ncmd->/usr/bin/curl -s -g --retry 2 --connect-timeout 40 -k -u '***:***' "
          "'sftp://127.0.0.9:2222/d\\n\\x01/' 2>&1;echo $?\n"
          "221 \ncmd->/usr/bin/curl -s -g --retry 2 --connect-timeout 40 -k -u '***:***' "
          "'sftp://127.0.0.9:2222/y\\r\\n" +
          forged +
          "/' 2>&1;echo $?\n"
          "no forged line");
  // Entry 2 is the URL in the script's vector. "%" is encoded first, to %25, and the tab
  // afterwards, to %09; in the opposite order the "%" of %09 would itself be encoded, giving
  // %2509.
  EXPECT_EQ(argsOf(0)[2], "sftp://127.0.0.9:2222/d/a%09b%25%7F");
  // The directory URL is the last argument of a size query by curl. The line feed and 0x01 belong
  // to the directory part, so they stay when the file name is cut off.
  EXPECT_EQ(argsOf(1).back(), "sftp://127.0.0.9:2222/d%0A%01/");
}

// The line breaks written in UTF-8 (NEL, U+2028) are escaped too, byte by
// byte: a log reader that breaks lines on them sees no line of the name's.
TEST_F(Scripted, LineBreaksOutsideAsciiInRemoteNamesAreShownEscaped) {
  const std::string report = inChild([&]() {
    auto journal = clirt_test::recordLog();
    std::string message;
    output("", 3);
    CCLISFtpService::getFileFromSftp("127.0.0.9", "u", "pw", "/a\u0085[FORGED]\u2028b",
                                     local.c_str(), "2222", message);
    // The whole journal is searched and not just the one line, so the raw bytes may not turn up in
    // a line from another place either.
    const std::string text = clirt_test::allLines(*journal);
    const bool raw =
        text.find("\u0085") != std::string::npos || text.find("\u2028") != std::string::npos;
    return joined(linesAt(*journal, "ERR", transferWhere("getFileFromSftp"))) +
           (raw ? "raw" : "escaped");
  });
  // U+0085 is the two bytes C2 85 in UTF-8 and U+2028 the three bytes E2 80 A8. Each byte gets its
  // own \x form, and the plain text between them is left alone.
  EXPECT_EQ(report,
            "378 \ncmd->/usr/bin/curl -s -g --retry 2 --connect-timeout 40 -k -u '***:***' "
            "'sftp://127.0.0.9:2222/a\\xC2\\x85[FORGED]\\xE2\\x80\\xA8b' -o '" +
                local + "'  >/dev/null 2>&1;echo $?\nescaped");
}

// What the program printed shows its control bytes escaped in the log.
TEST_F(Scripted, ProgramOutputInTheLogShowsItsControlBytesEscaped) {
  const std::string report = inChild([&]() {
    auto journal = clirt_test::recordLog();
    std::string message = "kept";
    long long size = -2;
    // The text is split after \x01 because a hexadecimal escape takes every hex digit that
    // follows: written in one piece, \x0120 would be a single escape and not the byte 0x01
    // followed by "20".
    output(
        "-rw-r--r-- 1 root root 51\x01"
        "20 Jan 1 12:00\x1b[2J\r a.txt\n",
        0);
    const int query = CCLISFtpService::getFileSize_vrf("127.0.0.9", "u", "pw", "/data/a.txt", "22",
                                                       &size, message);
    output("progress\r\x1b[1A\n28\n", 0);
    const int put = CCLISFtpService::putFileFromSftp_vrf("127.0.0.9", "u", "pw", "/a",
                                                         local.c_str(), "22", message);
    return std::to_string(query) + "," + std::to_string(put) + "\n" +
           joined(linesAt(*journal, "INFO", sizeWhere("getFileSize_vrf"))) +
           joined(linesAt(*journal, "INFO", transferWhere("putFileFromSftp_vrf")));
  });
  // The size field "51", 0x01, "20" is no number, so the query gives -1, yet the field is logged
  // with its byte escaped. The upload still reads 28 from its last line, although the line before
  // holds control bytes.
  EXPECT_EQ(
      report,
      "-1,28\n"
      "331 rsp data: -rw-r--r-- 1 root root 51\\x0120 Jan 1 12:00\\x1B[2J\\r a.txt\n"
      "339 rsp size: 51\\x0120\n"
      "682 \ncmd->/ZUR/cli/bin/runcurl.sh -k --over-signal 2 --speed-time 1 --connect-timeout "
      "40 -s --retry 2 -T '" +
          local +
          "' -u '***:***' 'sftp://127.0.0.9:22/a'  >/dev/null "
          "2>&1;echo $? \nsftp result -> progress\\r\\x1B[1A\\n28\\n\n");
}

TEST_F(Scripted, TransferResultFromTheProgramsOutput) {
  // With exit status 0 the result is the number at the start of the last line: leading blanks are
  // skipped and text after it is ignored, so "  7 files" gives 7. No number, as in "done" or empty
  // output, gives 0. A failing status gives -1 even when the last line says 28.
  const struct {
    const char* out;
    int exitCode;
    int result;
  } cases[] = {
      {"progress\n28\n", 0, 28}, {"", 0, 0},       {"\n\n", 0, 0},
      {"  7 files\n", 0, 7},     {"done\n", 0, 0}, {"28\n", 3, -1},
  };
  const std::string report = inChild([&]() {
    std::string results;
    for (const auto& c : cases) {
      output(c.out, c.exitCode);
      std::string message = "kept";
      results += std::to_string(CCLISFtpService::putFileFromSftp_vrf(
                     "127.0.0.9", "u", "pw", "/a", local.c_str(), "22", message)) +
                 message + ",";
    }
    return results;
  });
  EXPECT_EQ(report, "28kept,0kept,0kept,7kept,0kept,-1kept,");
}

// A zero byte in the output neither cuts the log line that shows it nor
// changes the result read from the last line; the line shows it escaped.
TEST_F(Scripted, OutputWithZeroBytesIsLoggedWhole) {
  const std::string report = inChild([&]() {
    auto journal = clirt_test::recordLog();
    // The s suffix makes a std::string that keeps the bytes after the zero; a plain literal would
    // end at "step" when converted.
    output("step\0one\n28\n"s, 0);
    std::string message;
    const int result =
        CCLISFtpService::putFileFromSftp_vrf("127.0.0.9", "u", "pw", "/a", "/tmp/l", "22", message);
    const V info = linesAt(*journal, "INFO", transferWhere("putFileFromSftp_vrf"));
    return std::to_string(result) + "|" + (info.empty() ? "" : info.back());
  });
  EXPECT_NE(report.find("28|"), std::string::npos) << report;
  EXPECT_NE(report.find("sftp result -> step\\0one\\n28\\n"), std::string::npos) << report;
}

TEST_F(Scripted, SizeQueryReadsTheListingFromItsLastLine) {
  // Nine fields, of which the fifth is the size and the last the name. Most cases put this line
  // before or after another one to show which of the two decides.
  const std::string file = "-rw-r--r-- 1 root root 5120 Jan 1 12:00 a.txt\n";
  // The last line that carries the name decides: a later one with "-" as its size makes the query
  // fail, although 5120 stood before it. A line for "my a.txt" is another file's, so its 77 is
  // passed over. "12K" and a size with a zero byte inside are no numbers. On each failure the size
  // keeps its -2. An empty listing with status 0 leaves the message alone, whereas statuses 67 and
  // 6 each set one.
  const struct {
    const char* ip;
    std::string out;
    int exitCode;
    const char* expected;  // result|message|size|URL given
  } cases[] = {
      {"127.0.0.9", "total 8\n" + file, 0, "0|kept|5120|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", file + "-rw-r--r-- 1 root root - Jan 1 12:00 a.txt\n", 0,
       "-1|Error: No such file or directory.|-2|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", file + "-rw-r--r-- 1 root root 77 Jan 1 12:00 my a.txt\n", 0,
       "0|kept|5120|sftp://127.0.0.9:22/data/"},
      // A name ending in a backslash does not join its line to the next.
      {"127.0.0.9", "-rw-r--r-- 1 root root 3 Jan 1 12:00 x\\\n" + file, 0,
       "0|kept|5120|sftp://127.0.0.9:22/data/"},
      // Only a line whose last field is the name counts.
      {"127.0.0.9", file + "-rw-r--r-- 1 root root 555 Jan 1 12:00 2a.txt\n", 0,
       "0|kept|5120|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", "-rw-r--r-- 1 root root 777 Jan 1 12:00 backup-a.txt\n", 0,
       "-1|Error: No such file or directory.|-2|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", "-rw-r--r--\t1\troot\troot\t64\tJan\t1\t12:00\ta.txt\n", 0,
       "0|kept|64|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", "-rw-r--r-- 1 root root 12K Jan 1 12:00 a.txt\r\n", 0,
       "-1|Error: No such file or directory.|-2|sftp://127.0.0.9:22/data/"},
      // A zero byte inside the size is no end of the number.
      {"127.0.0.9", "-rw-r--r-- 1 root root 51\00020 Jan 1 12:00 a.txt\n"s, 0,
       "-1|Error: No such file or directory.|-2|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", "-rw-r--r-- 1 root root 5 Jan 1 12:00 b.txt\n", 0,
       "-1|Error: No such file or directory.|-2|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", "", 0, "-1|kept|-2|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", "", 67,
       "-1|Error: The SFTP user name or password is incorrect.|-2|sftp://127.0.0.9:22/data/"},
      {"127.0.0.9", "", 6, "-1|Error: Get file size failed.|-2|sftp://127.0.0.9:22/data/"},
      {"[fe80:0:0:0:0:0:0:1]", file, 0, "0|kept|5120|sftp://[fe80:0:0:0:0:0:0:1]:22/data/"},
      {"fe80::1", file, 0, "-1|Error: IPAddr invalidation .|-2|"},
      {"[::1]", file, 0, "-1|Error: IPAddr invalidation .|-2|"},
      {"files.example", file, 0, "-1|Error: IPAddr invalidation .|-2|"},
      {"127.0.0.9 -K x", file, 0, "-1|Error: IPAddr invalidation .|-2|"},
  };
  const std::string report = inChild([&]() {
    std::string results;
    for (const auto& c : cases) {
      output(c.out, c.exitCode);
      // With the record gone the next run is number 0 again. An address that is refused leaves no
      // record at all, and its URL column stays empty; that is how the last four cases show that
      // nothing was run.
      unlink((rec + "/0.args").c_str());
      long long size = -2;
      std::string message = "kept";
      const int r =
          CCLISFtpService::getFileSize_vrf(c.ip, "u", "pw", "/data/a.txt", "22", &size, message);
      const V args = argsOf(0);
      // One line for each case, in the form of the expected column. The URL is entry 2 of the
      // script's vector, and the check of the length covers the cases without a run.
      results += std::to_string(r) + "|" + message + "|" + std::to_string(size) + "|" +
                 (args.size() > 2 ? args[2] : "") + "\n";
    }
    return results;
  });
  const V got = lines(report);
  // Stops here if the counts differ, for instance when the setup of the child failed and the
  // report is a single line; the loop below indexes cases by the position in got.
  ASSERT_EQ(got.size(), sizeof cases / sizeof cases[0]) << report;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], cases[i].expected) << i;
  }
}

// curl runs as the real user and skips the host-key check when that user
// cannot read the known-hosts file, so such a file counts as missing.
TEST_F(Scripted, KnownHostsUnreadableByTheRealUserRefusesTheRun) {
  // The first download runs with unchanged ids and shows that this known_hosts is accepted. The
  // same call is then repeated under the new real user, so the ids are the only difference.
  const std::string report = inChild([&]() {
    std::string message;
    long long size = -1;
    std::string results = std::to_string(CCLISFtpService::getFileFromSftp(
        "127.0.0.9", "u", "pw", "/a", local.c_str(), "2222", message));
    // The home directory (0700, root's) is closed to the new real user.
    if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) return std::string("setres");
    results += "," + std::to_string(CCLISFtpService::getFileFromSftp(
                         "127.0.0.9", "u", "pw", "/a", local.c_str(), "2222", message));
    results += "," + std::to_string(CCLISFtpService::getFileSize("127.0.0.9", "u", "pw", "/a",
                                                                 "2222", &size, message));
    return results + "," + message;
  });
  EXPECT_EQ(report, "0,-1,-1,Error: Get file size failed.");
  // The program, nine password options, the URL, "-o" and "/dev/fd/3" make 13 entries: the one run
  // belongs to the download made before the ids changed.
  EXPECT_EQ(argsOf(0).size(), 13u);
  EXPECT_TRUE(argsOf(1).empty());  // neither later call ran curl
}

// curl splits its user setting at the first ":", and so would a wrapper
// script that hands it on: "ad:min" would log in as "ad".
TEST(SftpArguments, UserNameWithAColonIsRefusedWithoutAConnection) {
  const Transfer transfers[] = {
      &CCLISFtpService::getFileFromSftp,
      &CCLISFtpService::putFileFromSftp,
      &CCLISFtpService::getFileFromSftp_vrf,
      &CCLISFtpService::putFileFromSftp_vrf,
      &CCLISFtpService::GetFileFromSftpUsingPubkey,
      &CCLISFtpService::PutFileFromSftpUsingPubkey,
      &CCLISFtpService::getFileFromSftpUsingPubkeyViaVrf,
      &CCLISFtpService::putFileFromSftpUsingPubkeyViaVrf,
  };
  // A real listening port, so that a program started in spite of the refusal would show up as a
  // connection and not just as a failed call.
  clirt_test::CountingListener server;
  const std::string port = std::to_string(server.port());
  auto journal = clirt_test::recordLog();
  for (Transfer run : transfers) {
    std::string message = "kept";
    // Transfers report the refusal by their result and leave the message alone; the size queries
    // below also set their general message. The size keeps its starting value.
    EXPECT_EQ(run("127.0.0.1", "ad:min", "pass", "/a", "/tmp/x", port.c_str(), message), -1);
    EXPECT_EQ(message, "kept");
  }
  for (SizeQuery query : {&CCLISFtpService::getFileSize, &CCLISFtpService::getFileSize_vrf}) {
    long long size = -2;
    std::string message;
    EXPECT_EQ(query("127.0.0.1", "ad:min", "pass", "/a", port.c_str(), &size, message), -1);
    EXPECT_EQ(message, "Error: Get file size failed.");
    EXPECT_EQ(size, -2);
  }
  EXPECT_EQ(server.connections(), 0);
  const std::string text = clirt_test::allLines(*journal);
  size_t refused = 0;
  // Eight transfers and two size queries must log one refusal each, hence 10. No line with "cmd->"
  // may appear, because no command was put together to be run.
  for (size_t at = 0; (at = text.find("unsafe user name", at)) != std::string::npos; ++at) {
    ++refused;
  }
  EXPECT_EQ(refused, 10u) << text;
  EXPECT_EQ(text.find("cmd->"), std::string::npos) << text;
}

namespace {

class Sftp : public ::testing::Test {
 protected:
  void SetUp() override {
    alarm(120);
    // Reason text goes into the failure, since a server that does not start would otherwise look
    // like ten broken transfers. A failed ASSERT in SetUp keeps the test body from running.
    ASSERT_TRUE(servers.start(false, true)) << servers.reason();
    // No transfer needs a temporary directory.
    setenv("TMPDIR", servers.work().file("missing").c_str(), 1);
    port = servers.sftpPortText();
  }
  void TearDown() override { alarm(0); }

  // Runs a transfer with the server's user and port. The message has to stay "kept" on success and
  // on failure alike, so callers learn the outcome from the result and the log.
  int call(Transfer run, const std::string& ip, const std::string& password,
           const std::string& remote, const std::string& local) {
    std::string message = "kept";
    const int result = run(ip.c_str(), servers.user().name.c_str(), password.c_str(),
                           remote.c_str(), local.c_str(), port.c_str(), message);
    EXPECT_EQ(message, "kept");
    return result;
  }

  clirt_test::Servers servers;
  std::string port;
};

}  // namespace

TEST_F(Sftp, PasswordTransfersAndSizeQuery) {
  const std::string& password = servers.user().password;
  const std::string local = servers.work().file("local.txt");
  writeFile(local, "payload over sftp\n");
  const std::string remote = servers.remote("a b#1.txt");
  auto journal = clirt_test::recordLog();

  // Without the leading "/", which the transfer puts in front.
  EXPECT_EQ(call(&CCLISFtpService::putFileFromSftp, "127.0.0.1", password, remote.substr(1), local),
            0);
  EXPECT_EQ(readFile(remote), "payload over sftp\n");
  const std::string back = servers.work().file("back.txt");
  // The download goes over IPv6, with the address in brackets as a URL needs it, while the upload
  // used IPv4; both meet the same file.
  EXPECT_EQ(call(&CCLISFtpService::getFileFromSftp, "[::1]", password, remote, back), 0);
  EXPECT_EQ(readFile(back), "payload over sftp\n");

  // Only the characters that have a meaning in a URL change: the space becomes %20 and "#" becomes
  // %23, while each "/" stays. This is the name the log must show after a successful transfer.
  std::string encoded = remote;
  encoded.replace(encoded.find("a b#1"), 5, "a%20b%231");
  // The comparison is with a vector of one entry, so each transfer may log exactly one line at
  // this level. "empty" stands where the output of the program would be, as curl printed nothing.
  EXPECT_EQ(linesAt(*journal, "ERR", transferWhere("putFileFromSftp")),
            V{"580 \ncmd->sftp://127.0.0.1:" + port + encoded + " \nsftp result  empty"});
  EXPECT_EQ(linesAt(*journal, "ERR", transferWhere("getFileFromSftp")),
            V{"386 \ncmd->sftp://[::1]:" + port + encoded + " \nsftp result  empty"});

  long long size = -1;
  std::string message = "kept";
  EXPECT_EQ(CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(), password.c_str(),
                                         remote.c_str(), port.c_str(), &size, message),
            0);
  // "payload over sftp" has 17 characters and the line feed makes 18.
  EXPECT_EQ(size, 18);
  EXPECT_EQ(message, "kept");
  const V info = linesAt(*journal, "INFO", kSizeWhere);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[1], "254 rsp size: 18");

  // Listing the directory works here and just lacks the name, so the message differs from that of
  // a failed login, which comes next.
  EXPECT_EQ(
      CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(), password.c_str(),
                                   servers.remote("none").c_str(), port.c_str(), &size, message),
      -1);
  EXPECT_EQ(message, "Error: No such file or directory.");
  EXPECT_EQ(CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(), "wrong",
                                         remote.c_str(), port.c_str(), &size, message),
            -1);
  EXPECT_EQ(message, "Error: The SFTP user name or password is incorrect.");

  const std::string text = clirt_test::allLines(*journal);
  EXPECT_EQ(text.find(password), std::string::npos);
  // The listing shows the owner; the credentials never appear.
  EXPECT_EQ(text.find(servers.user().name + ":"), std::string::npos);
}

// Every byte may stand in a password that curl reads on its standard
// input, line breaks included: its quoted syntax carries them escaped.
TEST_F(Sftp, PasswordsWithOddBytesLogIn) {
  servers.putHomeFile("f.txt", "twelve bytes");
  std::string everyByte;
  // Starts at 1 because the password is handed over as a C string, which a zero byte would end.
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string passwords[] = {
      everyByte,      "\t",         "line\nfeed",    "carriage\rreturn",
      "\r\n",         "\"quoted\"", "back\\slash\\", "\\n no break",
      " both ends ",  "#hash",      "= equals",      "-K -",
      "\x01\x7f\xff", "caf\xc3\xa9"};
  for (size_t i = 0; i < sizeof passwords / sizeof passwords[0]; ++i) {
    // The server takes the new password before each query. If the change failed, the login would
    // say nothing about the quoting, so the test stops.
    ASSERT_TRUE(servers.changePassword(passwords[i]));
    long long size = -1;
    std::string message;
    EXPECT_EQ(
        CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(), passwords[i].c_str(),
                                     servers.remote("f.txt").c_str(), port.c_str(), &size, message),
        0)
        << message << " (password " << i << ")";
    EXPECT_EQ(size, 12) << i;
  }
  // After the loop the server still has the last password of the list, so the one with every byte
  // is set again before the download is tried with it.
  ASSERT_TRUE(servers.changePassword(everyByte));
  const std::string local = servers.work().file("odd.txt");
  EXPECT_EQ(call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", everyByte, servers.remote("f.txt"),
                 local),
            0);
  EXPECT_EQ(readFile(local), "twelve bytes");
}

TEST_F(Sftp, TheServersHostKeyIsAlwaysChecked) {
  const std::string& password = servers.user().password;
  const std::string remote = servers.remote("k.txt");
  servers.putHomeFile("k.txt", "secret data\n");
  const std::string local = servers.work().file("k.txt");
  const std::string known = readFile(servers.knownHosts());
  auto journal = clirt_test::recordLog();

  // The entry for the server is still there but holds another key, so the run must end in a
  // mismatch and not in a missing file.
  writeFile(servers.knownHosts(), withOtherKeys(known));
  EXPECT_EQ(call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", password, remote, local), -1);
  // The "-k" stands only in the logged text. The vector that is run has no such option, as
  // ArgumentVectorsOfEveryOperation checks, and the -1 above shows that the key was compared.
  EXPECT_EQ(linesAt(*journal, "ERR", transferWhere("getFileFromSftp")),
            V{"378 \ncmd->/usr/bin/curl -s -g --retry 2 --connect-timeout 40 -k -u '***:***' "
              "'sftp://127.0.0.1:" +
              port + remote + "' -o '" + local + "'  >/dev/null 2>&1;echo $?"});
}

TEST_F(Sftp, PublicKeyTransfersUseTheFixedKeyFiles) {
  const std::string local = servers.work().file("pk.txt");
  writeFile(local, "key based\n");
  const std::string remote = servers.remote("pk.txt");
  const std::string back = servers.work().file("pk-back.txt");
  mkdir(servers.work().file("root").c_str(), 0755);
  // The service takes its key files from fixed paths, so the test's own keys are put there inside
  // a private root.
  const auto child = clirt_test::runInChild([&]() -> std::string {
    const std::string failed = clirt_test::enterPrivateRoot(
        servers.work().file("root"),
        {{"/ZUR/cli/bin/id_rsa", readFile(servers.userKey()), 0600},
         {"/ZUR/cli/bin/authorized_keys", readFile(servers.userPublicKey()), 0644}});
    if (!failed.empty()) return failed;
    auto journal = clirt_test::recordLog();
    // "ignored" is not the user's password, so a transfer that succeeds can only have logged in
    // with the key.
    const int put =
        call(&CCLISFtpService::PutFileFromSftpUsingPubkey, "127.0.0.1", "ignored", remote, local);
    const int get =
        call(&CCLISFtpService::GetFileFromSftpUsingPubkey, "127.0.0.1", "ignored", remote, back);
    const int missing = call(&CCLISFtpService::GetFileFromSftpUsingPubkey, "127.0.0.1", "",
                             servers.remote("none"), back + ".none");
    // The missing file was the last run of this operation, so the last line is the one about its
    // failure.
    const V errors = linesAt(*journal, "ERR", transferWhere("GetFileFromSftpUsingPubkey"));
    return std::to_string(put) + "," + std::to_string(get) + "," + std::to_string(missing) + "\n" +
           (errors.empty() ? "" : errors.back());
  });
  ASSERT_EQ(child.status, 0);
  EXPECT_EQ(child.report,
            "0,0,-1\n429 \ncmd->/usr/bin/curl -s -g --connect-timeout 3 -m 40 -k -u '***:  --key "
            "/ZUR/cli/bin/id_rsa --pubkey /ZUR/cli/bin/authorized_keys' 'sftp://127.0.0.1:" +
                port + servers.remote("none") + "' -o '" + back +
                ".none' --insecure  >/dev/null 2>&1;echo $?");
  EXPECT_EQ(readFile(remote), "key based\n");
  EXPECT_EQ(readFile(back), "key based\n");
}

// curl reads ~/.curlrc unless "-q" comes first: "insecure" there would skip
// the host-key check, "write-out" would add to the output the result is read
// from.
TEST_F(Sftp, ACurlrcCannotSwitchTheHostKeyCheckOff) {
  const std::string& password = servers.user().password;
  servers.putHomeFile("rc.txt", "checked\n");
  const std::string remote = servers.remote("rc.txt");
  const std::string local = servers.work().file("rc.txt");
  // Either setting would be seen if curl read the file: "insecure" would let the changed key pass,
  // and "write-out" would print 77 as the last line, which would become the result of a transfer.
  writeFile(servers.work().file("client/.curlrc"), "insecure\nwrite-out = \"77\\n\"\n");
  const std::string known = readFile(servers.knownHosts());
  writeFile(servers.knownHosts(), withOtherKeys(known));
  auto journal = clirt_test::recordLog();

  EXPECT_EQ(call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", password, remote, local), -1);
  // 60 is curl's exit status for a peer it could not verify, so the failure comes from the host
  // key and not from the login or the file.
  EXPECT_NE(clirt_test::allLines(*journal).find("curl. EXIT result -> 60"), std::string::npos);
  EXPECT_NE(access(local.c_str(), F_OK), 0);
  long long size = -1;
  std::string message;
  EXPECT_EQ(CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(), password.c_str(),
                                         remote.c_str(), port.c_str(), &size, message),
            -1);
  EXPECT_EQ(message, "Error: Get file size failed.");

  // With the right key back in place, a result of 0 and not 77 shows that "write-out" was not read
  // either.
  writeFile(servers.knownHosts(), known);
  EXPECT_EQ(call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", password, remote, local), 0);
  EXPECT_EQ(readFile(local), "checked\n");
  EXPECT_EQ(call(&CCLISFtpService::putFileFromSftp, "127.0.0.1", password,
                 servers.remote("rc-up.txt"), local),
            0);
  EXPECT_EQ(CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(), password.c_str(),
                                         servers.remote("rc-up.txt").c_str(), port.c_str(), &size,
                                         message),
            0);
  EXPECT_EQ(size, 8);
}

TEST_F(Sftp, SizeQueryTakesTheLineOfTheWholeName) {
  mkdir(servers.remote("sizes").c_str(), 0755);
  servers.putHomeFile("sizes/data.bin", std::string(100, 'd'));
  servers.putHomeFile("sizes/2data.bin", std::string(555, '2'));
  servers.putHomeFile("sizes/backup-data.bin", std::string(777, 'b'));
  const struct {
    const char* name;
    long long size;
  } cases[] = {{"data.bin", 100}, {"2data.bin", 555}, {"backup-data.bin", 777}, {"ata.bin", -1}};
  // "ata.bin" does not exist, but three names in the directory end in it; a comparison of endings
  // would give a size. A negative size in the table means that the query must fail and leave size
  // at its -1.
  for (const auto& c : cases) {
    long long size = -1;
    std::string message = "kept";
    const int result = CCLISFtpService::getFileSize(
        "127.0.0.1", servers.user().name.c_str(), servers.user().password.c_str(),
        servers.remote(std::string("sizes/") + c.name).c_str(), port.c_str(), &size, message);
    EXPECT_EQ(result, c.size < 0 ? -1 : 0) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(message, c.size < 0 ? "Error: No such file or directory." : "kept") << c.name;
  }
}

// curl reads the known_hosts below HOME, else the one in the home directory
// of the real user's password entry, and skips the check when neither
// exists: then nothing is run.
TEST_F(Sftp, KnownHostsBelowHomeElseInThePasswordEntrysHome) {
  const std::string& password = servers.user().password;
  servers.putHomeFile("pw.txt", "found through passwd\n");
  const std::string remote = servers.remote("pw.txt");
  // root's entry names the client directory as its home.
  std::string passwd;
  {
    std::istringstream in(readFile("/etc/passwd"));
    for (std::string line; std::getline(in, line);) {
      if (line.compare(0, 5, "root:") == 0) {
        V fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
        // A passwd line has seven fields. getline gives no entry for an empty last one, so without
        // the resize a line with no shell would be written back one field short. Entry 5 is the
        // home directory.
        fields.resize(7);
        fields[5] = servers.work().file("client");
        line.clear();
        for (const std::string& field : fields) line += (line.empty() ? "" : ":") + field;
      }
      passwd += line + "\n";
    }
  }
  const std::string passwdCopy = servers.work().file("passwd-root");
  writeFile(passwdCopy, passwd);
  const std::string emptyHome = servers.work().file("empty-home");
  mkdir(emptyHome.c_str(), 0755);
  const std::string local = servers.work().file("pw.txt");
  const std::string known = readFile(servers.knownHosts());

  const auto child = clirt_test::runInChild([&]() -> std::string {
    // The mounts are made private before the bind mount, so the changed /etc/passwd is seen by
    // this child and the programs it starts and does not spread to the machine.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(passwdCopy.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
      return std::string("mount failed");
    }
    auto journal = clirt_test::recordLog();
    long long size = -1;
    std::string message;
    // Returns the result alone; size and message are shared with the code around it, which reads
    // them after the call.
    const auto sizeQuery = [&] {
      return std::to_string(CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(),
                                                         password.c_str(), remote.c_str(),
                                                         port.c_str(), &size, message));
    };
    // Looks at whatever journal is current, since the variable is captured by reference and is
    // replaced further down.
    const auto exited60 = [&] {
      return clirt_test::allLines(*journal).find("curl. EXIT result -> 60") != std::string::npos;
    };
    unsetenv("HOME");
    // Without HOME only the home in the password entry is left, and that is the client directory
    // with the server's key.
    std::string results = std::to_string(
        call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", password, remote, local));
    results += "," + readFile(local);
    setenv("HOME", emptyHome.c_str(), 1);
    // Here HOME is set but holds no known_hosts, so the search has to go on to the password entry.
    // The size is 21: "found through passwd" and its line feed.
    results += sizeQuery();
    results += "," + std::to_string(size);
    // The key in that file is the one curl checks.
    writeFile(servers.knownHosts(), withOtherKeys(known));
    unsetenv("HOME");
    // Each download in this child gets a local name of its own, so a file left by the first one
    // cannot be taken for the result of a later one.
    results += "|" + std::to_string(call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", password,
                                         remote, local + ".2"));
    results += exited60() ? " exit 60" : "";
    // No known_hosts in either place.
    journal = clirt_test::recordLog();
    unlink(servers.knownHosts().c_str());
    results += "|" + std::to_string(call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", password,
                                         remote, local + ".3"));
    results += "," + sizeQuery();
    results += "," + message;
    // The journal was replaced just before this last part. Otherwise the "cmd->" line of the
    // earlier failed download would count as a run of curl.
    const std::string text = clirt_test::allLines(*journal);
    results += text.find("no known_hosts file") != std::string::npos ? " refused" : "";
    results += text.find("cmd->") == std::string::npos ? ", curl not run" : "";
    return results;
  });
  ASSERT_EQ(child.status, 0);
  // In order: HOME unset, HOME without the file, the changed key with exit 60, and no file in
  // either place, where both calls fail and no command is logged. The line break comes from the
  // downloaded text itself.
  EXPECT_EQ(child.report,
            "0,found through passwd\n0,21|-1 exit 60|-1,-1,Error: Get file size failed. refused, "
            "curl not run");
  EXPECT_NE(access((local + ".3").c_str(), F_OK), 0);
}

TEST_F(Sftp, ARemoteNameWithATabIsSentEncoded) {
  const std::string& password = servers.user().password;
  ASSERT_NE(password.find('\t'), std::string::npos);  // and the password holds one too
  const std::string local = servers.work().file("tab.txt");
  writeFile(local, "tabbed\n");
  const std::string remote = servers.remote("tab\tname.txt");
  EXPECT_EQ(call(&CCLISFtpService::putFileFromSftp, "127.0.0.1", password, remote, local), 0);
  // The file is read under its name with a real tab, which shows that the server got the %09
  // decoded and did not make a file with "%09" in its name.
  EXPECT_EQ(readFile(remote), "tabbed\n");
  EXPECT_EQ(call(&CCLISFtpService::getFileFromSftp, "127.0.0.1", password, remote, local + ".back"),
            0);
  EXPECT_EQ(readFile(local + ".back"), "tabbed\n");
  long long size = -1;
  std::string message;
  EXPECT_EQ(CCLISFtpService::getFileSize("127.0.0.1", servers.user().name.c_str(), password.c_str(),
                                         remote.c_str(), port.c_str(), &size, message),
            0);
  EXPECT_EQ(size, 7);
}

namespace {

// Supplies the SFTP side of the interrupted downloads: the base class holds the scenarios, and
// runDownload is the single call they need.
class SftpInterrupted : public clirt_test::InterruptedDownloads {
 protected:
  void SetUp() override { startServers(false); }
  int runDownload(const std::string& remote, const std::string& local) const override {
    std::string message;
    // The remote name is taken below the server's home, the local one as it is given. The
    // temporary strings live until the call returns, so the pointers into them stay valid. The
    // message is dropped and the result alone goes back.
    return CCLISFtpService::getFileFromSftp(
        "127.0.0.1", servers.user().name.c_str(), servers.user().password.c_str(),
        servers.remote(remote).c_str(), local.c_str(), servers.sftpPortText().c_str(), message);
  }
};

}  // namespace

TEST_F(SftpInterrupted, NoFileHoldsThePasswordWhileCurlRunsOrAfterTheHostIsKilled) {
  expectNoFileHoldsThePasswordAroundAKilledHost();
}

TEST_F(SftpInterrupted, ASessionKilledHalfWayKeepsTheOldFile) {
  expectACutOffDownloadKeepsTheOldFile();
}

TEST_F(SftpInterrupted, TheNextDownloadRemovesTheNewFileOfAKilledHost) {
  expectTheNextDownloadToRemoveTheNewFileOfAKilledHost();
}
