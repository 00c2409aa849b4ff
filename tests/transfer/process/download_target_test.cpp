#include "transfer/process/download_target.h"

#include "transfer/process/shell_cmd_input.h"

#include "support/files.h"
#include "support/fork_child.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using clirt_test::readFile;
using clirt_test::writeFile;
using V = std::vector<std::string>;

namespace {

constexpr uid_t kUser = 47021;    // the real user of the downloads below
constexpr uid_t kOther = 47022;   // another user
constexpr gid_t kShared = 47023;  // a group of kUser's

V names(const std::string& dir) {
  V found;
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

ino_t inodeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs body in a child whose ids are all kUser's, in its own group and
// kShared.
std::string asUser(const std::function<std::string()>& body) {
  const auto child = clirt_test::runInChild([&]() -> std::string {
    const gid_t groups[] = {kShared};
    if (setgroups(1, groups) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
        setresuid(kUser, kUser, kUser) != 0) {
      return "setres failed";
    }
    return body();
  });
  EXPECT_EQ(child.status, 0);
  return child.report;
}

// "in place" when curl writes the target itself, else "new file".
std::string howWritten(const std::string& target) {
  clirt::DownloadTarget download(target);
  return download.file() < 0 ? "in place" : "new file";
}

// Where the new file lies.
std::string newFilePath(const clirt::DownloadTarget& download) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(download.file()), ec);
}

// An access ACL in the kernel's form: the owner rw, user 4242 rw, the
// group r, the mask rw, others nothing.
bool setAcl(const std::string& path) {
  struct Entry {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
  };
  const uint32_t kAny = 0xFFFFFFFF;
  const struct {
    uint32_t version;
    Entry entries[5];
  } acl = {2,
           {{0x01, 6, kAny}, {0x02, 6, 4242}, {0x04, 4, kAny}, {0x10, 6, kAny}, {0x20, 0, kAny}}};
  return setxattr(path.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
}

// Writes the new file as curl does: through its descriptor, opened again.
bool writeNewFile(const clirt::DownloadTarget& download, const std::string& text) {
  std::ofstream out("/dev/fd/" + std::to_string(download.file()), std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

class DownloadTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_umask = umask(022);
    chmod(work.path().c_str(), 0755);
  }
  void TearDown() override { umask(m_umask); }

  // A directory of the given owner, group and mode below work.
  std::string directory(const std::string& name, uid_t uid, gid_t gid, mode_t mode) const {
    const std::string path = work.file(name);
    mkdir(path.c_str(), 0700);
    chown(path.c_str(), uid, gid);
    chmod(path.c_str(), mode);
    return path;
  }
  static std::string file(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    writeFile(path, "old\n", mode);
    chown(path.c_str(), uid, gid);
    return path;
  }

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
      const std::string written = newFilePath(download);
      ASSERT_EQ(written.compare(0, work.path().size() + 1, work.path() + "/"), 0) << written;
      const std::string name = written.substr(work.path().size() + 1);
      const std::string expectedStart = "." + target.substr(work.path().size() + 1) + ".clirt-";
      EXPECT_EQ(name.compare(0, expectedStart.size(), expectedStart), 0) << name;
      EXPECT_EQ(name.size(), expectedStart.size() + 12) << name;
      EXPECT_TRUE(writeNewFile(download, "downloaded\n"));
      EXPECT_EQ(readFile(target), target == old ? "old\n" : "");
      EXPECT_TRUE(download.keep());
    }
    EXPECT_EQ(readFile(target), "downloaded\n") << target;
  }
  EXPECT_EQ(modeOf(old), 0640u);
  EXPECT_EQ(modeOf(fresh), 0644u);  // as curl makes a new file: 0666 less the umask
  EXPECT_EQ(names(work.path()), (V{"fresh.txt", "old.txt"}));
}

TEST_F(DownloadTargetTest, WithoutKeepTheOldFileStaysAndTheNewOneGoes) {
  const std::string old = work.file("old.txt");
  writeFile(old, "old\n", 0640);
  for (const std::string& target : {old, work.file("fresh.txt")}) {
    clirt::DownloadTarget download(target);
    EXPECT_TRUE(writeNewFile(download, "half"));
  }
  EXPECT_EQ(readFile(old), "old\n");
  EXPECT_EQ(names(work.path()), V{"old.txt"});
}

// Anything else is left to curl, which writes the path itself. A link is
// followed by curl's own open, so the kernel's rules for links decide.
TEST_F(DownloadTargetTest, OtherTargetsAreWrittenInPlace) {
  ASSERT_EQ(mkfifo(work.file("fifo").c_str(), 0600), 0);
  mkdir(work.file("dir").c_str(), 0755);
  writeFile(work.file("dir/data"), "old\n");
  ASSERT_EQ(symlink("missing", work.file("dangling").c_str()), 0);
  ASSERT_EQ(symlink("dir/data", work.file("link").c_str()), 0);
  const std::string targets[] = {
      work.file("fifo"), "/dev/null",         work.file("dir"),  work.file("dangling"),
      work.file("link"), work.file("none/x"), work.file("dir/"), ""};
  for (const std::string& target : targets) {
    clirt::DownloadTarget download(target);
    EXPECT_EQ(download.file(), -1) << target;
    EXPECT_EQ(download.path(), target);
    EXPECT_TRUE(download.keep()) << target;
  }
  EXPECT_EQ(names(work.path()), (V{"dangling", "dir", "fifo", "link"}));
  EXPECT_EQ(names(work.file("dir")), V{"data"});
}

// A link that another user planted in a sticky directory is never resolved
// by the library: curl opens it, and with fs.protected_symlinks the kernel
// refuses to follow it there.
TEST_F(DownloadTargetTest, ALinkOfAnotherUserInAStickyDirectoryIsLeftToCurl) {
  const std::string sticky = directory("sticky", 0, 0, 01777);
  const std::string mine = directory("mine", kUser, kUser, 0755);
  file(mine + "/profile", kUser, kUser, 0644);
  ASSERT_EQ(symlink((mine + "/profile").c_str(), (sticky + "/report").c_str()), 0);
  ASSERT_EQ(lchown((sticky + "/report").c_str(), kOther, kOther), 0);
  const ino_t before = inodeOf(mine + "/profile");
  EXPECT_EQ(asUser([&] { return howWritten(sticky + "/report"); }), "in place");
  EXPECT_EQ(names(sticky), V{"report"});
  EXPECT_EQ(names(mine), V{"profile"});
  EXPECT_EQ(inodeOf(mine + "/profile"), before);
}

// Where a new file could not take the old file's place with its owner and
// group, curl writes the old file as it always did: the sticky bit would
// refuse the rename, or the file would change hands.
TEST_F(DownloadTargetTest, FilesTheUserMayWriteButNotReplaceAreWrittenInPlace) {
  const std::string sticky = directory("sticky", 0, 0, 01777);
  const std::string group = directory("group", kOther, kShared, 02775);
  const std::string mine = directory("mine", kUser, kUser, 0755);
  const struct {
    std::string path;
    const char* expected;
  } cases[] = {
      {file(sticky + "/others", kOther, kOther, 0666), "in place"},
      {file(group + "/report", kOther, kShared, 0664), "in place"},
      {file(mine + "/foreign-group", kUser, kOther, 0666), "in place"},
      {file(sticky + "/own", kUser, kUser, 0644), "new file"},
      {file(group + "/own", kUser, kShared, 0644), "new file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asUser([&] { return howWritten(c.path); }), c.expected) << c.path;
  }
  EXPECT_EQ(names(sticky), (V{"others", "own"}));
  EXPECT_EQ(names(group), (V{"own", "report"}));
  EXPECT_EQ(names(mine), V{"foreign-group"});
}

// A new file would carry none of the old file's extended attributes, so
// curl writes such a file in place, as it always did.
TEST_F(DownloadTargetTest, FilesWithExtendedAttributesAreWrittenInPlace) {
  const std::string plain = file(work.file("plain"), 0, 0, 0644);
  const std::string tagged = file(work.file("tagged"), 0, 0, 0644);
  ASSERT_EQ(setxattr(tagged.c_str(), "user.origin", "array", 5, 0), 0);
  const std::string withAcl = file(work.file("acl"), 0, 0, 0640);
  ASSERT_TRUE(setAcl(withAcl));
  EXPECT_EQ(howWritten(plain), "new file");
  EXPECT_EQ(howWritten(tagged), "in place");
  EXPECT_EQ(howWritten(withAcl), "in place");
  EXPECT_EQ(names(work.path()), (V{"acl", "plain", "tagged"}));
}

// The directory is found once, when the download starts: a link re-pointed
// or the working directory changed by another thread before the program
// runs sends nothing elsewhere.
TEST_F(DownloadTargetTest, TheDirectoryFoundAtTheStartGetsTheDownload) {
  for (const bool changeCwd : {false, true}) {
    const clirt_test::TempDir base;
    const std::string a = base.file("A");
    const std::string b = base.file("B");
    mkdir(a.c_str(), 0755);
    mkdir(b.c_str(), 0755);
    writeFile(a + "/report", "old\n");
    ASSERT_EQ(symlink("A", base.file("cur").c_str()), 0);
    const auto child = clirt_test::runInChild([&]() -> std::string {
      if (changeCwd && chdir(a.c_str()) != 0) return "chdir failed";
      clirt::DownloadTarget download(changeCwd ? "report" : base.file("cur/report"));
      std::thread([&] {
        if (changeCwd) {
          chdir(b.c_str());
        } else {
          symlink("B", base.file("next").c_str());
          rename(base.file("next").c_str(), base.file("cur").c_str());
        }
      }).join();
      std::string program = "/bin/sh";
      std::string args[] = {"sh", "-c", std::string("echo new > ") + clirt::kChildFilePath};
      char* argv[] = {&args[0][0], &args[1][0], &args[2][0], nullptr};
      std::string out;
      const int result = clirt::excuteShellCmdWithInput(program, argv, "", out, download.file());
      return std::to_string(result) + (download.keep() ? " kept" : " not kept");
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.report, "0 kept") << changeCwd;
    EXPECT_EQ(readFile(a + "/report"), "new\n") << changeCwd;
    EXPECT_EQ(names(a), V{"report"}) << changeCwd;
    EXPECT_EQ(names(b), V{}) << changeCwd;
  }
}

// A file bound over the name (a mount point) can be written, not replaced.
TEST_F(DownloadTargetTest, AMountPointIsWrittenInPlace) {
  const std::string source = file(work.file("source"), 0, 0, 0644);
  const std::string target = file(work.file("target"), 0, 0, 0644);
  const auto child = clirt_test::runInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return "mount failed";
    }
    return howWritten(target) + "," + howWritten(source);
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.report, "in place,new file");
  EXPECT_EQ(names(work.path()), (V{"source", "target"}));
}

// A long name is cut so the new file's name fits NAME_MAX; a path near
// PATH_MAX is replaced too, as curl never gets the new file's path.
TEST_F(DownloadTargetTest, TheNewFileFitsTheSystemsLimits) {
  std::string deep = work.path();
  while (deep.size() + 201 < PATH_MAX - 8) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string nearLimit = deep + "/" + std::string(PATH_MAX - 2 - deep.size() - 1, 'x');
  ASSERT_LT(nearLimit.size(), static_cast<size_t>(PATH_MAX));
  const std::string longName = work.file(std::string(NAME_MAX, 'n'));
  for (const std::string& target : {nearLimit, longName}) {
    {
      clirt::DownloadTarget download(target);
      ASSERT_GE(download.file(), 0) << target.size();
      EXPECT_TRUE(writeNewFile(download, "new\n"));
      EXPECT_TRUE(download.keep());
    }
    EXPECT_EQ(readFile(target), "new\n") << target.size();
  }
}

// A host killed during a download leaves its new file unlocked (curl may go
// on writing it); the next download into the same path removes such files,
// and only those.
TEST_F(DownloadTargetTest, TheNextDownloadRemovesTheNewFilesOfDeadHosts) {
  const std::string target = work.file("t.txt");
  writeFile(target, "old\n");
  // The child ends without the destructor, as a killed host would.
  const auto dead = clirt_test::runInChild([&] {
    auto* download = new clirt::DownloadTarget(target);
    writeNewFile(*download, "whole copy\n");
    return newFilePath(*download);
  });
  ASSERT_EQ(readFile(dead.report), "whole copy\n");
  clirt::DownloadTarget running(target);
  writeNewFile(running, "running\n");
  const V others = {".t.txt.clirt-AAAAAAAAAAA", ".t.txt.clirt-AAAAAAAAAAAAA",
                    ".u.txt.clirt-AAAAAAAAAAAA", ".t.txt.clirt-AAAAAAAAAAA-"};
  for (const std::string& name : others) writeFile(work.file(name), "user's\n");
  ASSERT_EQ(mkfifo(work.file(".t.txt.clirt-FIFOFIFOFIFO").c_str(), 0600), 0);
  {
    clirt::DownloadTarget next(target);
    EXPECT_NE(access(dead.report.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(newFilePath(running)), "running\n");
  }
  EXPECT_TRUE(running.keep());
  EXPECT_EQ(readFile(target), "running\n");
  V left = others;
  left.insert(left.end(), {".t.txt.clirt-FIFOFIFOFIFO", "t.txt"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(names(work.path()), left);
}
