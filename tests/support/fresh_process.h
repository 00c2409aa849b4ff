// Runs the current test again, alone, in a new process of the same program,
// for checks of state that a process sets once and never resets (the
// executable's directory, the saved signal mask, glibc's cache of thread
// stacks). A forked child would inherit that state; a new program image
// starts without it, as the test does when ctest runs it by itself.
//
//   if (!clirt_test::inFreshProcess()) return;
//   ... checks ...
#ifndef CLIRT_TESTS_SUPPORT_FRESH_PROCESS_H
#define CLIRT_TESTS_SUPPORT_FRESH_PROCESS_H

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace clirt_test {

// True in the new process, where the caller then runs its checks. In the
// process that started it, false once the new process has ended; a failure
// there is recorded as a failure of the current test, with its output.
inline bool inFreshProcess() {
  static const char kMarker[] = "CLIRT_TEST_FRESH_PROCESS";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  const char* marked = getenv(kMarker);
  if (marked != nullptr && name == marked) {
    return true;
  }

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // The new process must not run again, nor write the caller's report file.
    if (std::strncmp(*e, kMarker, sizeof kMarker - 1) != 0 &&
        std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0) {
      env.emplace_back(*e);
    }
  }
  env.push_back(std::string(kMarker) + "=" + name);
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + name};
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string output;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn: " << std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A filter that matched nothing would also end with status 0.
  const bool ran = output.find("[       OK ] " + name) != std::string::npos ||
                   output.find("[  SKIPPED ] " + name) != std::string::npos;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && ran)
      << "the test failed in a fresh process (wait status " << status << "):\n"
      << output;
  return false;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_FRESH_PROCESS_H
