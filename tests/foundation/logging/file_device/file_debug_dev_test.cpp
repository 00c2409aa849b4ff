#include <clirt/config_file.h>
#include <clirt/file_debug_dev.h>

#include "support/comma_locale.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>

using clirt_test::readFile;
using clirt_test::TempDir;
using clirt_test::writeFile;

namespace {

// The explicit length keeps the final NUL, which is part of the marker on disk; without it the
// string would stop at 26 bytes.
const std::string kMarker("\n=##=end of log file=##=\n\n\0", 27);

// Starts dev with a configuration file holding text; the base directory is dir.
void startWith(CZURFileDebugDev& dev, const TempDir& dir, const std::string& text) {
  const std::string path = dir.file("debug.cfg");
  writeFile(path, text);
  CZURConfig cfg;
  // cfg is gone when this helper returns, so the device can read its settings only during start().
  // A failed assertion leaves just the helper, not the calling test.
  ASSERT_TRUE(cfg.open(path.c_str()));
  dev.start(dir.path(), cfg);
}

// header(133) is "133", 29 blanks and a newline, 33 bytes in all, which is why the first record
// sits at offset 33.
std::string header(unsigned long long end) {
  std::string h = std::to_string(end);
  h.resize(32, ' ');
  return h + "\n";
}

// Returns what output() reports: the full length for a written line, 0 for a dropped one.
int put(CZURFileDebugDev& dev, const std::string& line) {
  return dev.output(line.data(), line.size(), DBG_LEVEL_INFO);
}

// len includes the newline, so line('a', 100) is 99 letters and one newline.
std::string line(char c, size_t len) { return std::string(len - 1, c) + "\n"; }

// In a child only: a 64 KiB tmpfs over dir, in a mount namespace of the
// child's own.
bool mountSmallDisk(const TempDir& dir) {
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
}

TEST(RingFile, FirstRecordsAndWrapFollowTheLayout) {
  TempDir dir;
  CZURFileDebugDev dev;
  EXPECT_EQ(dev.type(), 2);
  EXPECT_EQ(put(dev, "not started\n"), 0);
  startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=ring.log\nLOG_FILE_SIZE=300\n");
  const std::string path = dir.file("ring.log");
  EXPECT_EQ(dev.path(), dir.path() + "/ring.log");

  const std::string a = line('a', 100), b = line('b', 100), c = line('c', 100);
  EXPECT_EQ(put(dev, a), 100);
  // The record ends at 33 + 100 = 133, and the 27 marker bytes bring the file to 160.
  EXPECT_EQ(readFile(path), header(133) + a + kMarker);
  EXPECT_EQ(readFile(path).size(), 160u);

  put(dev, b);
  EXPECT_EQ(readFile(path), header(233) + a + b + kMarker);

  // 233 + 27 + 100 > 300: cut at 233, write at 33, older bytes stay behind the marker.
  put(dev, c);
  // b lay at 133 to 233. The marker now covers its first 27 bytes and the other 73 remain, so the
  // file is 33 + 100 + 27 + 73 = 233 bytes long.
  EXPECT_EQ(readFile(path), header(133) + c + kMarker + b.substr(27));
  EXPECT_EQ(readFile(path).size(), 233u);

  // Longer than the whole limit: cut at the old end, still written whole.
  const std::string huge = line('h', 400);
  EXPECT_EQ(put(dev, huge), 400);
  EXPECT_EQ(readFile(path), header(433) + huge + kMarker);
}

// Each header must be rejected for its own reason: no digits, a sign, an offset inside the header
// or past the file, or a number too large for 64 bits. The old body is then overwritten from its
// start, not appended to.
TEST(RingFile, HeaderWithoutAUsableOffsetPutsTheRecordAt33) {
  const std::string body(200, 'o');
  struct Case {
    const char* name;
    std::string firstBytes;  // the 32 header bytes
  } cases[] = {
      {"blanks", std::string(32, ' ')},
      {"nul", std::string(32, '\0')},
      {"letter", "x12" + std::string(29, ' ')},
      {"sign", "-40" + std::string(29, ' ')},
      {"below the header", "5" + std::string(31, ' ')},
      {"beyond the file", "999999" + std::string(26, ' ')},
      {"out of range", std::string(32, '9')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("ring.log");
    writeFile(path, c.firstBytes + "\n" + body);
    CZURFileDebugDev dev;
    startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=ring.log\nLOG_FILE_SIZE=1000\n");
    put(dev, "rec\n");
    const std::string got = readFile(path);
    EXPECT_EQ(got.substr(0, 33), header(37));
    // The record takes 33 to 37 and the marker 37 to 64; the rest of the old body stays, so the
    // size is still 33 + 200.
    EXPECT_EQ(got.substr(33, 4 + 27), "rec\n" + kMarker);
    EXPECT_EQ(got.size(), 233u);  // never grown
  }
}

// Five bytes cannot hold a header. The new header, record and marker take 64 bytes and cover the
// old content completely.
TEST(RingFile, ShortFileCountsAsHavingNoHeader) {
  TempDir dir;
  const std::string path = dir.file("ring.log");
  writeFile(path, "short");
  CZURFileDebugDev dev;
  startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=ring.log\n");
  put(dev, "rec\n");
  EXPECT_EQ(readFile(path), header(37) + "rec\n" + kMarker);
}

TEST(RingFile, SizeLimitValues) {
  struct Case {
    const char* value;
    bool wrapsAt300;  // a third 100-byte record wraps
  } cases[] = {{"300", true},  {" 300x", true}, {"1048576", false},
               {"-1", false},  {"abc", true},   {"1.000", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const clirt_test::ScopedCommaLocale comma;  // "1.000" is 1, not 1000, in any host locale
    TempDir dir;
    CZURFileDebugDev dev;
    startWith(dev, dir, std::string("LOG_DIR=") + dir.path() + "\nLOG_FILE=r\nLOG_FILE_SIZE=" + c.value + "\n");
    for (char ch : {'a', 'b', 'c'}) {
      put(dev, line(ch, 100));
    }
    const std::string got = readFile(dir.file("r"));
    EXPECT_EQ(got.substr(33, 100) == line('c', 100), c.wrapsAt300);
  }
}

TEST(RingFile, RestartKeepsTheLimitAndContinuesTheSharedRing) {
  TempDir dir;
  CZURFileDebugDev dev;
  startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=r\nLOG_FILE_SIZE=300\n");
  put(dev, line('a', 100));
  dev.stop();
  EXPECT_EQ(put(dev, "stopped\n"), 0);
  // This configuration has no LOG_FILE_SIZE, so the 300 can only come from the first start. The a
  // and b records fill the file up to 233, and c then returns to 33.
  startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=r\n");
  put(dev, line('b', 100));
  put(dev, line('c', 100));  // still wraps at 300
  EXPECT_EQ(readFile(dir.file("r")).substr(0, 133), header(133) + line('c', 100));
}

TEST(RingFile, PerProcessNameBelowTheBaseDirectory) {
  TempDir dir;
  CZURFileDebugDev dev;
  startWith(dev, dir, "");
  // The dots of the temporary path are escaped because it becomes part of a pattern. Without
  // LOG_DIR and LOG_FILE the path holds a literal "/./" below the base directory, then a name with
  // date, time and process id.
  const std::regex form(std::regex_replace(dir.path(), std::regex("[.]"), "\\.") +
                        "/\\./" + "/.+_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\." +
                        std::to_string(::getpid()) + "\\.dbg");
  EXPECT_TRUE(std::regex_match(dev.path(), form)) << dev.path();
  put(dev, "x\n");
  EXPECT_EQ(readFile(dev.path()), header(35) + "x\n" + kMarker);
}

TEST(RingFile, MissingDirectoriesAreCreated) {
  TempDir dir;
  ::umask(0);
  CZURFileDebugDev dev;
  // A relative LOG_DIR is taken below the base directory and its "." component is dropped. With
  // the umask at 0, the 0750 checked below is the mode the device itself asks for.
  startWith(dev, dir, "LOG_DIR=logs/./cli\nLOG_FILE=cli.log\n");
  put(dev, "x\n");
  EXPECT_EQ(readFile(dir.path() + "/logs/cli/cli.log"), header(35) + "x\n" + kMarker);
  struct stat st;
  ASSERT_EQ(::stat((dir.path() + "/logs/cli").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST(RingFile, DeletedFileIsRecreatedWithItsContent) {
  TempDir dir;
  CZURFileDebugDev dev;
  startWith(dev, dir, "LOG_DIR=" + dir.path() + "/sub\nLOG_FILE=r\n");
  const std::string path = dir.path() + "/sub/r";
  put(dev, "one\n");
  put(dev, "two\n");
  // The directory goes as well as the file, so the next record must bring back both, with the
  // earlier lines in front: 33 + 4 + 4 + 6 = 47.
  std::filesystem::remove_all(dir.path() + "/sub");
  put(dev, "three\n");
  EXPECT_EQ(readFile(path), header(47) + "one\ntwo\nthree\n" + kMarker);
}

TEST(RingFile, RecoveryKeepsLinesAnotherWriterPutIntoTheNewFile) {
  TempDir dir;
  const std::string cfg = "LOG_DIR=" + dir.path() + "\nLOG_FILE=shared\n";
  CZURFileDebugDev first, second;
  startWith(first, dir, cfg);
  startWith(second, dir, cfg);
  put(first, "old-1\n");
  put(second, "old-2\n");
  ::unlink(dir.file("shared").c_str());
  put(first, "new-1\n");   // re-creates the file from its copy
  put(second, "new-2\n");  // finds it re-created: must not copy the old content over it
  // Four 6-byte records after the header end at 57. old-2 came from the other device, so the copy
  // made by first must hold the lines of both writers.
  EXPECT_EQ(readFile(dir.file("shared")), header(57) + "old-1\nold-2\nnew-1\nnew-2\n" + kMarker);
}

// On a full disk the ring wraps where it ends, as at its size limit: the
// newest lines keep coming and the header always points at an end marker.
// The disk is a 64 KiB tmpfs in a mount namespace of a child's own.
TEST(RingFile, FullDiskWrapsAndKeepsTheNewestLines) {
  TempDir dir;
  const clirt_test::ChildResult child = clirt_test::runInChild([&]() -> std::string {
    if (!mountSmallDisk(dir)) {
      return "setup: no private 64 KiB tmpfs";
    }
    CZURFileDebugDev dev;
    startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=ring.log\n");
    const int lines = 2000;
    int refused = 0;
    for (int n = 0; n < lines; ++n) {
      char text[128];
      std::snprintf(text, sizeof text, "line %06d %s\n", n, std::string(80, 'x').c_str());
      refused += put(dev, text) != static_cast<int>(std::strlen(text));
    }
    const std::string file = readFile(dir.file("ring.log"));
    if (file.size() < 33 || file.size() > 65536) {
      return "file of " + std::to_string(file.size()) + " bytes";
    }
    const unsigned long long end = std::stoull(file.substr(0, 32));
    if (end > file.size() || file.compare(end, kMarker.size(), kMarker) != 0) {
      return "no end marker where the header says";
    }
    // In time order: from behind the marker to the end, then 33 to the end offset.
    const std::string log = file.substr(end + kMarker.size()) + file.substr(33, end - 33);
    int kept = 0, next = -1;
    for (size_t pos = log.find("line "); pos != std::string::npos;
         pos = log.find("line ", pos + 1)) {
      const int n = std::stoi(log.substr(pos + 5, 6));
      if (next >= 0 && n != next) {
        return "line " + std::to_string(n) + " where " + std::to_string(next) + " belongs";
      }
      next = n + 1;
      ++kept;
    }
    return "refused " + std::to_string(refused) + ", last " + std::to_string(next - 1) +
           (kept >= 400 ? ", many kept" : ", " + std::to_string(kept) + " kept");
  });
  EXPECT_EQ(child.report, "refused 0, last 1999, many kept");
}

// On a full disk a line that does not fit even where the ring wraps is
// lost, and the ring stays as it was to the byte: once while its marker
// ends the file, and once after a wrap, with older lines behind the
// marker. The ring then goes on. The disk is a 64 KiB tmpfs that a filler
// leaves a page or two of, in a mount namespace of a child's own.
TEST(RingFile, FullDiskLineThatFitsNowhereLeavesTheRingAsItWas) {
  TempDir dir;
  const clirt_test::ChildResult child = clirt_test::runInChild([&]() -> std::string {
    if (!mountSmallDisk(dir)) {
      return "setup: no private 64 KiB tmpfs";
    }
    writeFile(dir.file("filler"), std::string(57000, 'f'));
    CZURFileDebugDev dev;
    startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=ring.log\n");
    const std::string tooLong = line('L', 9000);
    std::string report;
    int next = 0;
    for (const int lines : {10, 200}) {
      for (const int stop = next + lines; next < stop; ++next) {
        put(dev, "line " + std::to_string(next) + " " + std::string(80, 'x') + "\n");
      }
      const std::string before = readFile(dir.file("ring.log"));
      const unsigned long long end = std::stoull(before.substr(0, 32));
      const bool olderBehind = end + kMarker.size() < before.size();
      report += olderBehind ? "older lines behind: " : "marker at the end: ";
      report += put(dev, tooLong) == -1 ? "refused" : "taken";
      report += readFile(dir.file("ring.log")) == before ? ", kept; " : ", changed; ";
    }
    const std::string last = "line after\n";
    report += put(dev, last) == static_cast<int>(last.size()) ? "next line taken" : "next refused";
    return report;
  });
  EXPECT_EQ(child.report,
            "marker at the end: refused, kept; older lines behind: refused, kept; next line taken");
}

// Writing through the link would change a file outside the configured path, so target must still
// read "keep". Opening a FIFO for writing without a reader can block, so the refusal must also
// come without waiting.
TEST(RingFile, SymlinkOrNonRegularLogPathIsRefused) {
  TempDir dir;
  writeFile(dir.file("target"), "keep");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const char* name : {"link", "fifo"}) {
    SCOPED_TRACE(name);
    CZURFileDebugDev dev;
    startWith(dev, dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=" + name + "\n");
    EXPECT_EQ(put(dev, "x\n"), 0);
  }
  EXPECT_EQ(readFile(dir.file("target")), "keep");
}

// Backslash and slash both separate, "." is dropped and ".." takes away the component before it. A
// leading slash stays attached to the first component, and a ".." with nothing to remove is kept.
TEST(ProcessDir, Components) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  } cases[] = {
      {"a\\b/./c/../d", {"a", "b", "d"}},
      {"/x/y", {"/x", "y"}},
      {"../up", {"..", "up"}},
      {"", {}},
      {"a/../..", {".."}},
      {"/..", {"/.."}},
      {"//a//b/", {"/a", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    processDir(c.path, parts);
    EXPECT_EQ(parts, c.parts) << c.path;
  }
  // Parts are appended to what the vector already holds; the ".." removes only the x added by the
  // same path, not "base".
  std::vector<std::string> kept{"base"};
  processDir("x/..", kept);
  EXPECT_EQ(kept, std::vector<std::string>{"base"});
}

TEST(FileLock, CopyMovesTheDescriptorAndLocksExclude) {
  TempDir dir;
  CFileLock a;
  EXPECT_FALSE(a.wlock());
  ASSERT_TRUE(a.init(dir.file("lock")));
  CFileLock b(a);  // a gives its descriptor up
  EXPECT_FALSE(a.wlock());
  ASSERT_TRUE(b.wlock());
  // Assignment gives up the old descriptor and takes over the other one, so assigning an object to
  // itself must not lose the only descriptor.
  CFileLock& same = b;  // self-assignment through an alias
  b = same;
  EXPECT_TRUE(b.unlock());

  ASSERT_TRUE(b.wlock());
  // A flock lock belongs to the open file, and a descriptor inherited through fork shares it. The
  // child therefore opens the path again to be a real competitor.
  const pid_t child = ::fork();
  if (child == 0) {
    CFileLock other;
    other.init(dir.file("lock"));
    // Held by the parent: a shared lock cannot be had without waiting.
    const int fd = ::open(dir.file("lock").c_str(), O_RDONLY | O_CLOEXEC);
    ::_exit(::flock(fd, LOCK_SH | LOCK_NB) == -1 && errno == EWOULDBLOCK ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  {
    // b still holds the lock taken before the fork; locking the same open file again does not
    // wait. The guard's end is what releases it.
    CFileLockGuard guard(&b);
  }
  CFileLock c;
  ASSERT_TRUE(c.init(dir.file("lock")));
  // This shared lock sits on c's own descriptor. The assignment must close that one, or the
  // exclusive lock below would wait for it forever.
  EXPECT_TRUE(c.rlock());
  c = b;
  EXPECT_TRUE(c.wlock());  // b's descriptor, already released by the guard
}

}  // namespace

namespace {

// The console program records its arguments; it is found on the PATH of a
// child process of the test only.
TEST(RingFile, UnopenableFileIsReportedOnceOnTheConsoleWithThePathAsOneArgument) {
  if (::access("/usr/bin/OS_echo", F_OK) == 0) {
    GTEST_SKIP() << "this system has its own console program";
  }
  TempDir dir;
  const std::string bin = dir.file("bin");
  ::mkdir(bin.c_str(), 0700);
  const std::string record = dir.file("console.txt");
  writeFile(bin + "/os_printk_str", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + record + "'\n",
            0700);
  writeFile(dir.file("blocker"), "a file where a directory should be");
  const std::string name = "x$(touch pwned)`touch pwned2`\"';.log";

  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    if (::chdir(dir.path().c_str()) != 0) {
      ::_exit(2);
    }
    CZURFileDebugDev dev;
    startWith(dev, dir, "LOG_DIR=blocker/sub\nLOG_FILE=" + name + "\n");
    const bool dropped = put(dev, "lost\n") == 0 && put(dev, "lost too\n") == 0;
    ::_exit(dropped ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(record),
            "1|[ERR][CLI]Can not open the log file:" + dir.path() + "/blocker/sub/" + name + "|");
  EXPECT_NE(::access(dir.file("pwned").c_str(), F_OK), 0);
  EXPECT_NE(::access(dir.file("pwned2").c_str(), F_OK), 0);
}

}  // namespace
