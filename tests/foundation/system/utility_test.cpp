#include <clirt/shell_cmd.h>
#include <clirt/utility.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

TEST(CZURUtility, FileNameWithoutDirectoryAndExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/usr/bin/cli.bin", "cli"},
      {"archive.tar.gz", "archive.tar"},
      {"/opt/app-1.2/cli", "cli"},  // the dot lies in the directory part
      {"dir/", ""},
      {"cli", "cli"},
      {"a/b\\c.txt", "b\\c"},  // a backslash is no separator beside a slash
      {"C:\\dir\\file.txt", "file"},
      {"/home/.bashrc.bak", ".bashrc"},
      {"/home/.profile", "unchanged"},
      {".profile", "unchanged"},
  };
  for (const Case& c : cases) {
    std::string name = "unchanged";
    CZURUtility::getFileName(c.path, name);
    EXPECT_EQ(name, c.name) << c.path;
  }
  std::string name = "unchanged";
  CZURUtility::getFileName(nullptr, name);
  EXPECT_EQ(name, "unchanged");
}

TEST(CZURUtility, FileDirectory) {
  struct Case {
    const char* path;
    const char* dir;
  };
  const Case cases[] = {
      {"/usr/bin/cli", "/usr/bin"},  {"cli", ""},     {"/cli", ""},
      {"C:\\dir\\f.txt", "C:\\dir"}, {"a/b\\c", "a"},
  };
  for (const Case& c : cases) {
    std::string dir = "unchanged";
    CZURUtility::getFileDir(c.path, dir);
    EXPECT_EQ(dir, c.dir) << c.path;
  }
  std::string dir = "unchanged";
  CZURUtility::getFileDir(nullptr, dir);
  EXPECT_EQ(dir, "unchanged");
}

TEST(CZURUtility, ProcessDirectoryHoldsTheExecutable) {
  std::string dir;
  EXPECT_EQ(&CZURUtility::getProcessDir(dir), &dir);
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // The name is appended directly, which relies on the trailing slash checked above. The test
  // program must keep this file name.
  EXPECT_EQ(access((dir + "test_foundation_system").c_str(), X_OK), 0) << dir;
}

// Helper run by the test below in a re-executed copy of this program.
TEST(CZURUtility, PrintProcessName) {
  if (getenv("CLIRT_PRINT_PROCESS_NAME") == nullptr) {
    GTEST_SKIP() << "only run by ProcessNameIsTheStartName";
  }
  std::string name = "stale";
  // The bar closes the name, so a search for "NAME=cli|" does not match "NAME=cli.bin|".
  printf("NAME=%s|\n", CZURUtility::getProcessName(name).c_str());
}

TEST(CZURUtility, ProcessNameIsTheStartName) {
  std::string name;
  EXPECT_EQ(CZURUtility::getProcessName(name), "test_foundation_system");

  std::string dir;
  std::string self = CZURUtility::getProcessDir(dir) + "test_foundation_system";
  setenv("CLIRT_PRINT_PROCESS_NAME", "1", 1);
  // The start name is passed as argv[0] while self is the program really run, so the copy must
  // report "cli" and not its file name. The loop takes copies because argv needs writable
  // characters.
  for (std::string startName : {"/usr/local/bin/cli.bin", "./cli", "cli"}) {
    std::string filter = "--gtest_filter=CZURUtility.PrintProcessName";
    char* const argv[] = {&startName[0], &filter[0], nullptr};
    std::string out;
    ASSERT_EQ(CExcuteShellCmd_And_Get_Echo::excuteShellCmd(self, argv, out), 0);
    EXPECT_NE(out.find("NAME=cli|"), std::string::npos) << startName << ": " << out;
  }
}

// In a new PID namespace that still sees the outer /proc, the process's own
// id there names another process: the name must come from the process itself.
TEST(CZURUtility, ProcessNameInsideAPidNamespace) {
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    if (unshare(CLONE_NEWPID) != 0) {
      return std::string("cannot unshare");
    }
    return clirt_test::runInChild([] {
             std::string name;
             return std::to_string(getpid()) + " " + CZURUtility::getProcessName(name);
           })
        .report;
  });
  EXPECT_EQ(child.report, "1 test_foundation_system");
}

// The command-line file is read as a regular file, at most 259 bytes of it:
// whatever is bound over it in a private mount namespace, the name comes at
// once, and a FIFO that never gets a writer gives the empty name.
TEST(CZURUtility, ProcessNameFromWhatIsBoundOverTheCommandLine) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string source = dir.file("cmdline");
  using namespace std::string_literals;
  struct Case {
    std::function<bool()> make;
    std::string name;
  };
  const Case cases[] = {
      {[&] { return mkfifo(source.c_str(), 0600) == 0; }, ""},
      {[&] { return clirt_test::writeFile(source, "/opt/x/cli.bin\0--flag\0"s); }, "cli"},
      {[&] { return clirt_test::writeFile(source, std::string(300, 'a')); }, std::string(259, 'a')},
  };
  for (const Case& c : cases) {
    unlink(source.c_str());
    ASSERT_TRUE(c.make());
    const clirt_test::ChildResult child = clirt_test::runInChild([&source] {
      alarm(20);  // a read that blocks ends the child, and fails the test
      if (!clirt_test::bindInPrivateMounts(source, "/proc/self/cmdline")) {
        return std::string("setup failed");
      }
      std::string name = "old";
      return "name:" + CZURUtility::getProcessName(name);
    });
    EXPECT_TRUE(WIFEXITED(child.status)) << "wait status " << child.status;
    EXPECT_EQ(child.report, "name:" + c.name);
  }
}

TEST(CZURUtility, TouchFile) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir.file("new");
  EXPECT_EQ(CZURUtility::touchFile(file), 0);
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
  EXPECT_NE(CZURUtility::touchFile(dir.file("missing/new")), 0);

  // A name that looks like an option is still the file touched.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(CZURUtility::touchFile("--help"), 0);
  EXPECT_EQ(access("--help", F_OK), 0);

  ASSERT_EQ(chdir("/"), 0);
}

TEST(VEMO_StrToU64, DecimalAndHexadecimalText) {
  struct Case {
    const char* text;
    unsigned long long value;
  };
  // Reading stops at the first character that is no digit, so a leading blank or sign gives 0. A
  // leading zero does not mean octal: "0123" is 123.
  const Case cases[] = {
      {"0x1F", 31},
      {"0XfF", 255},
      {"0x", 0},
      {"0xg1", 0},
      {"0xFFFFFFFFFFFFFFFF", 18446744073709551615ULL},
      {"123abc", 123},
      {"0123", 123},
      {" 5", 0},
      {"-5", 0},
      {"+5", 0},
      {"", 0},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 0},  // wraps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VEMO_StrToU64(c.text), c.value) << c.text;
  }
  EXPECT_EQ(VEMO_StrToU64(nullptr), 0u);
}

}  // namespace
