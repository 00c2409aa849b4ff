// The command runner with a few bytes for the program's standard input and
// one more descriptor, for the library's own runs (curl reads its
// credentials there and writes a download into a file the library made).
// Hosts get the public runner, whose programs read end of file.
#ifndef CLIRT_TRANSFER_PROCESS_SHELL_CMD_INPUT_H
#define CLIRT_TRANSFER_PROCESS_SHELL_CMD_INPUT_H

#include <cstddef>
#include <string>

namespace clirt {

// The most input a run takes. The input is in the pipe before the program
// starts, so it must fit a pipe's buffer, which is never below one page.
constexpr size_t kMaxShellCmdInput = 4096;

// Where the program finds the descriptor handed to it, and the path that
// opens that descriptor's file again.
constexpr int kChildFileFd = 3;
constexpr char kChildFilePath[] = "/dev/fd/3";

// CExcuteShellCmd_And_Get_Echo::excuteShellCmd with input as the whole of
// the program's standard input (end of file after it) and, when childFile
// is not -1, that descriptor open in the program as kChildFileFd. -1, out
// unchanged and nothing run, when input is longer than kMaxShellCmdInput or
// childFile cannot be copied for the program.
int excuteShellCmdWithInput(std::string& program, char* const* argv, const std::string& input,
                            std::string& out, int childFile = -1);

}  // namespace clirt

#endif  // CLIRT_TRANSFER_PROCESS_SHELL_CMD_INPUT_H
