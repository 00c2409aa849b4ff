#include "transfer/process/download_target.h"

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using clirt_test::readFile;
using clirt_test::writeFile;

namespace {

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class DownloadTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { m_umask = umask(022); }
  void TearDown() override { umask(m_umask); }

  clirt_test::TempDir work;
  mode_t m_umask = 0;
};

}  // namespace

// A missing target or a regular file: curl writes a new file beside it,
// which only keep() puts in its place, with the old file's mode.
TEST_F(DownloadTargetTest, ANewFileBesideTheTargetReplacesItOnlyWhenKept) {
  const std::string old = work.file("old.txt");
  writeFile(old, "old\n", 0640);
  const std::string fresh = work.file("fresh.txt");
  for (const std::string& target : {old, fresh}) {
    {
      clirt::DownloadTarget download(target);
      ASSERT_EQ(download.path().compare(0, work.path().size() + 1, work.path() + "/"), 0);
      const std::string name = download.path().substr(work.path().size() + 1);
      const std::string expectedStart = "." + target.substr(work.path().size() + 1) + ".";
      EXPECT_EQ(name.compare(0, expectedStart.size(), expectedStart), 0) << name;
      EXPECT_EQ(name.size(), expectedStart.size() + 12) << name;
      writeFile(download.path(), "downloaded\n", modeOf(download.path()));
      EXPECT_EQ(readFile(target), target == old ? "old\n" : "");
      EXPECT_TRUE(download.keep());
    }
    EXPECT_EQ(readFile(target), "downloaded\n") << target;
  }
  EXPECT_EQ(modeOf(old), 0640u);
  EXPECT_EQ(modeOf(fresh), 0644u);  // as curl makes a new file: 0666 less the umask
  EXPECT_EQ(names(work.path()), (std::vector<std::string>{"fresh.txt", "old.txt"}));
}

TEST_F(DownloadTargetTest, WithoutKeepTheOldFileStaysAndTheNewOneGoes) {
  const std::string old = work.file("old.txt");
  writeFile(old, "old\n", 0640);
  for (const std::string& target : {old, work.file("fresh.txt")}) {
    clirt::DownloadTarget download(target);
    writeFile(download.path(), "half", 0600);
  }
  EXPECT_EQ(readFile(old), "old\n");
  EXPECT_EQ(names(work.path()), std::vector<std::string>{"old.txt"});
}

// A link is followed: the file it names is replaced, the link stays.
TEST_F(DownloadTargetTest, ALinkKeepsPointingAtTheReplacedFile) {
  mkdir(work.file("real").c_str(), 0755);
  writeFile(work.file("real/data"), "old\n", 0600);
  ASSERT_EQ(symlink("real/data", work.file("link").c_str()), 0);
  {
    clirt::DownloadTarget download(work.file("link"));
    EXPECT_EQ(download.path().compare(0, work.file("real/.data.").size(), work.file("real/.data.")),
              0)
        << download.path();
    writeFile(download.path(), "new\n", 0600);
    EXPECT_TRUE(download.keep());
  }
  EXPECT_EQ(readFile(work.file("link")), "new\n");
  EXPECT_EQ(modeOf(work.file("real/data")), 0600u);
  struct stat st;
  ASSERT_EQ(lstat(work.file("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(names(work.file("real")), std::vector<std::string>{"data"});
}

// Anything else is left to curl, which writes the path itself.
TEST_F(DownloadTargetTest, OtherTargetsAreWrittenInPlace) {
  ASSERT_EQ(mkfifo(work.file("fifo").c_str(), 0600), 0);
  mkdir(work.file("dir").c_str(), 0755);
  ASSERT_EQ(symlink("missing", work.file("dangling").c_str()), 0);
  const std::string targets[] = {
      work.file("fifo"), "/dev/null", work.file("dir"), work.file("dangling"), work.file("none/x"),
      work.file("dir/"), ""};
  for (const std::string& target : targets) {
    clirt::DownloadTarget download(target);
    EXPECT_EQ(download.path(), target);
    EXPECT_TRUE(download.keep()) << target;
  }
  EXPECT_EQ(names(work.path()), (std::vector<std::string>{"dangling", "dir", "fifo"}));
  EXPECT_TRUE(clirt_test::dirIsEmpty(work.file("dir")));
}
