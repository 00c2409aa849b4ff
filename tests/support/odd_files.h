// Files that a reader of configuration or system files must neither wait on
// nor read without end, laid out at a path for a test, and a child process
// that such a reader cannot keep from ending.
#ifndef CLIRT_TESTS_SUPPORT_ODD_FILES_H
#define CLIRT_TESTS_SUPPORT_ODD_FILES_H

#include "files.h"
#include "fork_child.h"
#include "memory_cap.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace clirt_test {

// A FIFO that no one writes.
inline bool makeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

// A link to /dev/zero, which gives zero bytes without end.
inline bool makeZeroDevice(const std::string& path) {
  return symlink("/dev/zero", path.c_str()) == 0;
}

// A regular file of size bytes that starts with head, the rest a hole.
inline bool makeFileOfSize(const std::string& path, const std::string& head, off_t size) {
  return writeFile(path, head) && truncate(path.c_str(), size) == 0;
}

// One way to lay out a path that a bounded reader must refuse.
struct OddFile {
  const char* kind;
  std::function<bool(const std::string& path)> make;
};

// A FIFO, /dev/zero, and a regular file of size bytes (past the reader's
// bound) that starts with head.
inline std::vector<OddFile> oddFiles(const std::string& head, off_t size) {
  return {{"fifo", makeFifo},
          {"zero_device", makeZeroDevice},
          {"oversize", [=](const std::string& path) { return makeFileOfSize(path, head, size); }}};
}

// Runs body in a child that an alarm ends and whose memory is capped, so a
// reader that waits or reads without end fails the test instead of hanging
// it or filling the machine. The child's report, or how the child ended.
inline std::string runBounded(const std::function<std::string()>& body, unsigned seconds = 30) {
  const ChildResult child = runInChild([&]() -> std::string {
    alarm(seconds);
    capChildMemory();
    return body();
  });
  if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
    return "child ended with wait status " + std::to_string(child.status) + ": " + child.report;
  }
  return child.report;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_ODD_FILES_H
