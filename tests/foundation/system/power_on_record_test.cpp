#include <clirt/system_helpers.h>

#include "support/files.h"
#include "support/fork_child.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

const char* const kDir = "/QNT/log/runlog";
const char* const kRecord = "/QNT/log/runlog/sys_power_on_record";

// Reads the record inside a private root where makeRecord has laid it out
// (no record at all when it is null); reports "plain:B,V senior:B,V,TEXT",
// with " late" when the reads took long.
std::string readRecordAfter(const std::function<bool()>& makeRecord) {
  const clirt_test::ChildResult child = clirt_test::runInChild([&makeRecord]() -> std::string {
    alarm(20);  // a read that blocks ends the child, and fails the test
    const std::string failure = clirt_test::enterPrivateRoot();
    if (!failure.empty()) {
      return "setup: " + failure;
    }
    if (makeRecord && !(clirt_test::makeDirs(kDir) && makeRecord())) {
      return "setup: cannot make the record";
    }
    const auto begin = std::chrono::steady_clock::now();
    int value = -7;
    const bool plain = IsSysPowerOnRecord(value);
    std::string report = "plain:" + std::to_string(plain) + "," + std::to_string(value);
    value = -7;
    std::string text = "untouched";
    const bool senior = IsSysPowerOnRecordSenior(value, text);
    report += " senior:" + std::to_string(senior) + "," + std::to_string(value) + "," + text;
    if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(5)) {
      report += " late";
    }
    return report;
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
      << "wait status " << child.status;
  return child.report;
}

std::string readRecordWith(const char* content) {
  if (content == nullptr) {
    return readRecordAfter(nullptr);
  }
  return readRecordAfter([content] { return clirt_test::writeFile(kRecord, content); });
}

// Binds the file at source over the record's path.
bool bindOverRecord(const char* source) {
  return clirt_test::writeFile(kRecord, "") &&
         mount(source, kRecord, nullptr, MS_BIND, nullptr) == 0;
}

TEST(PowerOnRecord, ReadsTheFirstLine) {
  struct Case {
    const char* content;
    const char* expected;
  };
  // The senior reader splits the first line at its first blank: "3 started" gives 3 and "started".
  // The plain one takes just the leading number, and text without a number gives 0 while still
  // counting as found.
  const Case cases[] = {
      {"3\n", "plain:1,3 senior:1,3,"},
      {"3 started\nsecond line\n", "plain:1,3 senior:1,3,started"},
      {"-12 power on twice", "plain:1,-12 senior:1,-12,power on twice"},
      {"  4 x", "plain:1,4 senior:1,0, 4 x"},  // blank first: nothing before it
      {"", "plain:1,0 senior:1,0,"},
      {"garbage\n", "plain:1,0 senior:1,0,"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readRecordWith(c.content), c.expected) << '"' << c.content << '"';
  }
}

TEST(PowerOnRecord, MissingRecordLeavesOutputsAlone) {
  EXPECT_EQ(readRecordWith(nullptr), "plain:0,-7 senior:0,-7,untouched");
}

// Only a regular file whose first line fits the bound is read: anything
// else at the record's path is a record that cannot be read, found at once.
TEST(PowerOnRecord, RecordThatIsNoRegularFileIsNotRead) {
  struct Case {
    const char* kind;
    std::function<bool()> makeRecord;
  };
  const Case cases[] = {
      {"fifo", [] { return mkfifo("/fifo", 0600) == 0 && bindOverRecord("/fifo"); }},
      {"zero device",
       [] {
         return mknod("/zero", S_IFCHR | 0666, makedev(1, 5)) == 0 && bindOverRecord("/zero");
       }},
      {"directory", [] { return mkdir(kRecord, 0755) == 0; }},
      {"long first line",
       [] { return clirt_test::writeFile(kRecord, "7 " + std::string(5000, 'x') + "\n"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readRecordAfter(c.makeRecord), "plain:1,0 senior:1,0,") << c.kind;
  }
  const std::string longest(4094, 'x');  // the first line is 4096 bytes
  EXPECT_EQ(readRecordWith(("7 " + longest + "\n8\n").c_str()), "plain:1,7 senior:1,7," + longest);
}

}  // namespace
