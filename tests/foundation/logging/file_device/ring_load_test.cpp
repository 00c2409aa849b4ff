// Many processes and threads sharing one ring file under the real flock.
#include <clirt/config_file.h>
#include <clirt/file_debug_dev.h>

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using clirt_test::readFile;
using clirt_test::TempDir;
using clirt_test::writeFile;

namespace {

// Process numbers must stay single digits: the forked-host test reads the writer from one
// character of the record.
const int kProcesses = 8;
const int kThreads = 4;
// The explicit length keeps the final NUL, which a plain C string conversion would cut off.
const std::string kMarker("\n=##=end of log file=##=\n\n\0", 27);
const size_t kPad = 40;

// Builds a record entirely from its three numbers, so a reader can parse them and rebuild the
// expected bytes. With one-digit p and t it is 14 + 40 + 1 = 55 bytes long.
std::string record(int p, int t, int n) {
  char text[128];
  std::snprintf(text, sizeof text, "P%d T%d N%06d ", p, t, n);
  return std::string(text) + std::string(kPad, static_cast<char>('a' + (n % 26))) + "\n";
}

// Runs kProcesses children, each with kThreads threads writing `lines`
// records through one device; the threads share a lock as they share the
// sink's lock in a real process.
std::vector<pid_t> spawnWriters(const TempDir& dir, const std::string& cfgText, int lines) {
  const std::string cfgPath = dir.file("debug.cfg");
  writeFile(cfgPath, cfgText);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child opens its own configuration and device after the fork, so nothing but the ring
    // file is shared between processes.
    const pid_t pid = ::fork();
    if (pid == 0) {
      CZURConfig cfg;
      cfg.open(cfgPath.c_str());
      CZURFileDebugDev dev;
      dev.start(dir.path(), cfg);
      std::mutex sinkLock;
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads are running.
        threads.emplace_back([&, t] {
          for (int n = 0; n < lines; ++n) {
            const std::string r = record(p, t, n);
            // This mutex orders only the threads of one process; each child has its own, so order
            // between processes rests on the device.
            std::lock_guard<std::mutex> lock(sinkLock);
            dev.output(r.data(), r.size(), DBG_LEVEL_INFO);
          }
        });
      }
      for (auto& th : threads) {
        th.join();
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  return children;
}

bool reapAll(std::vector<pid_t>& children) {
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    // ok comes last in the chain so that waitpid still runs for the remaining children after one
    // has failed.
    ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  children.clear();
  return ok;
}

// Parsing stops at the blanks that pad the 32-byte field, so "133" followed by blanks gives 133. A
// field without a number makes stoull throw.
unsigned long long endOffset(const std::string& file) { return std::stoull(file.substr(0, 32)); }

TEST(RingLoad, EveryLineOnceAndWholeWithALargeLimit) {
  TempDir dir;
  // 8 * 4 * 20000 records of 55 bytes are about 35 MB, far below the 1 GiB limit, so the ring
  // never wraps and no record may be missing.
  const int lines = 20000;
  std::vector<pid_t> children =
      spawnWriters(dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=shared.log\nLOG_FILE_SIZE=1073741824\n", lines);
  ASSERT_TRUE(reapAll(children));

  const std::string file = readFile(dir.file("shared.log"));
  const unsigned long long end = endOffset(file);
  // Without a wrap nothing lies behind the marker, so it must end the file.
  ASSERT_EQ(file.size(), end + kMarker.size());
  ASSERT_EQ(file.substr(end), kMarker);
  // One slot per record, indexed by process, thread and number: P1 T2 N5 falls on (1 * 4 + 2) *
  // 20000 + 5 = 120005.
  std::vector<unsigned char> seen(kProcesses * kThreads * lines, 0);
  // Records start at 33, behind the 32 header bytes and their newline.
  size_t pos = 33, count = 0;
  while (pos < end) {
    const size_t nl = file.find('\n', pos);
    ASSERT_NE(nl, std::string::npos);
    int p = -1, t = -1, n = -1;
    const std::string text = file.substr(pos, nl + 1 - pos);
    ASSERT_EQ(std::sscanf(text.c_str(), "P%d T%d N%d ", &p, &t, &n), 3) << text;
    ASSERT_TRUE(p >= 0 && p < kProcesses && t >= 0 && t < kThreads && n >= 0 && n < lines) << text;
    // Rebuilding the record from the parsed numbers also catches damage in the padding, which
    // sscanf does not look at.
    ASSERT_EQ(text, record(p, t, n)) << "torn record";
    ASSERT_EQ(seen[(p * kThreads + t) * lines + n]++, 0) << "twice: " << text;
    ++count;
    pos = nl + 1;
  }
  EXPECT_EQ(count, seen.size());
}

TEST(RingLoad, HeaderAlwaysPointsAtAMarkerWithASmallLimit) {
  TempDir dir;
  // Must equal LOG_FILE_SIZE in the configuration below. The writers produce about 5 MB in total,
  // so the ring wraps many times.
  const unsigned long long limit = 8192;
  const std::string path = dir.file("small.log");
  std::vector<pid_t> children =
      spawnWriters(dir, "LOG_DIR=" + dir.path() + "\nLOG_FILE=small.log\nLOG_FILE_SIZE=8192\n", 3000);
  const size_t recordLen = record(0, 0, 0).size();

  // Look at the file under a shared lock while the writers run.
  CFileLock watch;
  int looks = 0;
  auto check = [&] {
    const std::string file = readFile(path);
    // A file without a full header has no offset to parse yet, so this look is not counted.
    if (file.size() < 33) {
      return;
    }
    ++looks;
    const unsigned long long end = endOffset(file);
    // One record of slack is allowed above the limit: 8192 + 55 = 8247 bytes.
    ASSERT_LE(file.size(), limit + recordLen);
    ASSERT_EQ(file.substr(end, kMarker.size()), kMarker);
  };
  bool allExited = true;
  while (!children.empty()) {
    // The path is opened anew for every look, and a failed open or lock just skips that round. A
    // failed assertion in check() leaves only the lambda, so the lock is still released and the
    // children are still reaped.
    if (watch.init(path) && watch.rlock()) {
      check();
      watch.unlock();
    }
    for (auto it = children.begin(); it != children.end();) {
      int status = 0;
      // WNOHANG keeps the loop looking at the file while writers are still running.
      if (::waitpid(*it, &status, WNOHANG) == *it) {
        allExited = allExited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        it = children.erase(it);
      } else {
        ++it;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(allExited);
  // No lock is needed here, as all writers have exited. This look can count once by itself, so
  // more than one proves that the file was also seen during the run.
  check();
  EXPECT_GT(looks, 1);
}

// A host that forks after its ring file is open, both processes logging on:
// into a shared LOG_FILE every line lands once in one ring, and without it
// the child writes a file of its own, so every ring keeps one end marker.
TEST(RingLoad, ForkedHostKeepsEveryLineOnceAndOneMarkerPerRing) {
  const int before = 100;
  const int after = 2000;
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared LOG_FILE" : "per-process files");
    TempDir dir;
    const std::string cfgPath = dir.file("debug.cfg");
    writeFile(cfgPath, "LOG_DIR=" + dir.path() + "/logs\nLOG_FILE_SIZE=1073741824\n" +
                           (shared ? "LOG_FILE=shared.log\n" : ""));
    // The host is a child itself, so the device and the second fork stay out of the test process.
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
      CZURConfig cfg;
      cfg.open(cfgPath.c_str());
      CZURFileDebugDev dev;
      dev.start(dir.path(), cfg);
      auto put = [&](int p, int t, int n) {
        const std::string r = record(p, t, n);
        dev.output(r.data(), r.size(), DBG_LEVEL_INFO);
      };
      for (int n = 0; n < before; ++n) {
        put(0, 0, n);
      }
      // Forking only after the first records makes both processes carry on with a device that is
      // already in use.
      const pid_t child = ::fork();
      // The child writes as P1 and the host as P0. Both use T1 from here on, which keeps these
      // records distinct from the earlier P0 T0 ones.
      const int p = child == 0 ? 1 : 0;
      for (int n = 0; n < after; ++n) {
        put(p, 1, n);
      }
      if (child == 0) {
        ::_exit(0);
      }
      int status = 0;
      ::_exit(child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/logs")) {
      files.push_back(readFile(entry.path().string()));
    }
    ASSERT_EQ(files.size(), shared ? 1u : 2u);
    std::map<std::string, int> seen;
    for (const std::string& file : files) {
      ASSERT_GE(file.size(), 33u + kMarker.size());
      const unsigned long long end = endOffset(file);
      EXPECT_EQ(file.size(), end + kMarker.size());
      // find() returns the first marker, so a stale one left among the records would give a
      // smaller offset than the header.
      EXPECT_EQ(file.find(kMarker), end) << "one end marker, where the header says";
      std::set<char> writers;
      for (size_t pos = 33, nl; pos < end && (nl = file.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        const std::string text = file.substr(pos, nl + 1 - pos);
        ++seen[text];
        // The character after "P" is the process number.
        writers.insert(text[1]);
      }
      if (!shared) {
        EXPECT_EQ(writers.size(), 1u) << "each process in a file of its own";
      }
    }
    int wrong = 0;
    // Looking up a missing record adds it with a count of 0, so it is counted as wrong here.
    auto expectOnce = [&](int p, int t, int n) { wrong += seen[record(p, t, n)] != 1; };
    for (int n = 0; n < before; ++n) {
      expectOnce(0, 0, n);
    }
    for (int n = 0; n < after; ++n) {
      expectOnce(0, 1, n);
      expectOnce(1, 1, n);
    }
    EXPECT_EQ(wrong, 0) << "lines lost or doubled";
    // 100 + 2 * 2000 = 4100 distinct lines are expected; a damaged line would add a key of its own
    // and raise the size.
    EXPECT_EQ(seen.size(), static_cast<size_t>(before + 2 * after)) << "torn or foreign lines";
  }
}

}  // namespace
