#include "transfer/process/shell_cmd_input.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

int runWithInput(std::vector<std::string> args, const std::string& input, std::string& out) {
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(&a[0]);
  }
  argv.push_back(nullptr);
  std::string program = args[0];
  return clirt::excuteShellCmdWithInput(program, argv.data(), input, out);
}

}  // namespace

// The program reads the input whole, then end of file.
TEST(ShellCmdInput, TheProgramReadsTheInputThenEndOfFile) {
  const std::string inputs[] = {"", "user = \"a:b\"\n", std::string(clirt::kMaxShellCmdInput, 'x')};
  for (const std::string& input : inputs) {
    std::string out = "stale";
    EXPECT_EQ(runWithInput({"/bin/sh", "-c", "cat; echo '|end'"}, input, out), 0);
    EXPECT_EQ(out, input + "|end\n") << input.size();
  }
}

// More than a pipe is sure to hold could block the runner: refused, and
// nothing runs.
TEST(ShellCmdInput, LongerInputIsRefusedBeforeTheProgramRuns) {
  clirt_test::TempDir work;
  const std::string marker = work.file("ran");
  std::string out = "kept";
  EXPECT_EQ(runWithInput({"/bin/sh", "-c", "touch '" + marker + "'"},
                         std::string(clirt::kMaxShellCmdInput + 1, 'x'), out),
            -1);
  EXPECT_EQ(out, "kept");
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}
