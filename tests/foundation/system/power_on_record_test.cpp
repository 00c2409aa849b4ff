#include <clirt/system_helpers.h>

#include "support/files.h"
#include "support/fork_child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

const char* const kDir = "/QNT/log/runlog";
const char* const kRecord = "/QNT/log/runlog/sys_power_on_record";

// Reads the record inside a private root holding the given content (no
// record at all when content is null); reports "plain:B,V senior:B,V,TEXT".
std::string readRecordWith(const char* content) {
  const clirt_test::ChildResult child = clirt_test::runInChild([content]() -> std::string {
    const std::string failure = clirt_test::enterPrivateRoot();
    if (!failure.empty()) {
      return "setup: " + failure;
    }
    if (content != nullptr &&
        !(clirt_test::makeDirs(kDir) && clirt_test::writeFile(kRecord, content))) {
      return "setup: cannot write the record";
    }
    int value = -7;
    const bool plain = IsSysPowerOnRecord(value);
    std::string report = "plain:" + std::to_string(plain) + "," + std::to_string(value);
    value = -7;
    std::string text = "untouched";
    const bool senior = IsSysPowerOnRecordSenior(value, text);
    return report + " senior:" + std::to_string(senior) + "," + std::to_string(value) + "," +
           text;
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
  return child.report;
}

TEST(PowerOnRecord, ReadsTheFirstLine) {
  struct Case {
    const char* content;
    const char* expected;
  };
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

// A command run by another thread must not inherit the record while it is
// read: a FIFO as the record holds the reader open until the line is written.
TEST(PowerOnRecord, RecordIsReadThroughACloseOnExecDescriptor) {
  const clirt_test::ChildResult child = clirt_test::runInChild([]() -> std::string {
    const std::string failure = clirt_test::enterPrivateRoot();
    if (!failure.empty()) {
      return "setup: " + failure;
    }
    if (!clirt_test::makeDirs(kDir) || mkfifo(kRecord, 0600) != 0) {
      return "setup: cannot make the record";
    }
    std::string seen = "reader not found";
    std::thread writer([&seen] {
      const int out = open(kRecord, O_WRONLY | O_CLOEXEC);
      struct stat fifo;
      fstat(out, &fifo);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (seen == "reader not found" && std::chrono::steady_clock::now() < deadline) {
        for (int fd = 3; fd < 1024; ++fd) {
          struct stat st;
          if (fd != out && fstat(fd, &st) == 0 && st.st_ino == fifo.st_ino &&
              st.st_dev == fifo.st_dev) {
            seen = (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? "close-on-exec" : "inheritable";
          }
        }
      }
      (void)!write(out, "5\n", 2);
      close(out);
    });
    int value = -1;
    const bool found = IsSysPowerOnRecord(value);
    writer.join();
    return seen + " " + std::to_string(found) + "," + std::to_string(value);
  });
  EXPECT_EQ(child.report, "close-on-exec 1,5");
}

}  // namespace
