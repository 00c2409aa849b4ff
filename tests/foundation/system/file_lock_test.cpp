#include <clirt/file_lock.h>

#include "support/odd_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

// What is at path now: "regular" and its mode, or the kind of file.
std::string kindAt(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    return "nothing";
  }
  if (S_ISREG(st.st_mode)) {
    return "regular " + std::to_string(st.st_mode & 0777);
  }
  return S_ISFIFO(st.st_mode) ? "fifo" : S_ISLNK(st.st_mode) ? "link" : "directory";
}

// Only a regular file, found or created, holds a lock; a FIFO, a device or a
// directory at the path gives none, at once, and is left as it was.
TEST(FileLockInit, HoldsOnlyRegularFiles) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  struct Case {
    const char* kind;
    std::function<bool(const std::string&)> make;
    std::string expected;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) { return true; }, "1 locks, regular 416"},  // 0640
      {"regular", [](const std::string& p) { return clirt_test::writeFile(p, "x", 0600); },
       "1 locks, regular 384"},
      {"fifo", clirt_test::makeFifo, "0 no lock, fifo"},
      {"zero device", clirt_test::makeZeroDevice, "0 no lock, link"},
      {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },
       "0 no lock, directory"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.kind);
    ASSERT_TRUE(c.make(path)) << c.kind;
    const std::string report = clirt_test::runBounded([&] {
      umask(022);
      CFileLock lock;
      const bool held = lock.init(path);
      return std::to_string(held) + (lock.wlock() ? " locks, " : " no lock, ") + kindAt(path);
    });
    EXPECT_EQ(report, c.expected) << c.kind;
  }
}

}  // namespace
