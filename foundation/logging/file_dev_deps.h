// What the ring file device takes from the process helpers and the runner.
#ifndef CLIRT_FOUNDATION_LOGGING_FILE_DEV_DEPS_H
#define CLIRT_FOUNDATION_LOGGING_FILE_DEV_DEPS_H

#include <string>

namespace clirt {

// The running program's name, as the per-process log file name uses it.
std::string logProcessName();

// Runs program with argv (no shell unless program is one) and waits for it;
// its output and result are not used.
void runConsoleCommand(std::string& program, char* const* argv);

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_FILE_DEV_DEPS_H
