/*
 * Reads the process name from /proc and runs a child program to its end without a shell.
 */
#include "foundation/logging/file_dev_deps.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

extern char** environ;

namespace clirt {

std::string logProcessName() {
  std::ifstream in("/proc/" + std::to_string(::getpid()) + "/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  const size_t slash = first.find_last_of('/');
  std::string name = slash == std::string::npos ? first : first.substr(slash + 1);
  // Only the last extension goes: "/opt/app.v2.sh" gives "app.v2", while the leading dot of ".app"
  // stays.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    name.erase(dot);
  }
  return name;
}

void runConsoleCommand(std::string& program, char* const* argv) {
  pid_t pid;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    return;
  }
  int status;
  // Reaps the child; a signal that interrupts the wait only restarts it.
  while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
}

}  // namespace clirt
