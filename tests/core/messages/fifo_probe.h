// Feeds a text file to a store through a FIFO and looks, while the store
// holds the file open, at the descriptor it opened.
#ifndef CLIRT_TESTS_CORE_MESSAGES_FIFO_PROBE_H
#define CLIRT_TESTS_CORE_MESSAGES_FIFO_PROBE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace clirt_test {

// Whether this process holds a read descriptor on path that is close-on-exec.
inline bool readerIsCloseOnExec(const std::string& path) {
  for (int fd = 3; fd < 1024; ++fd) {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n <= 0 || std::string(link, static_cast<size_t>(n)) != path) {
      continue;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0) {
      return true;
    }
  }
  return false;
}

// Runs load() while a writer thread feeds text through a FIFO at path. The
// writer waits (up to ten seconds) for the reader's descriptor to be
// close-on-exec before it writes; the result says whether it was.
inline bool loadsCloseOnExec(const std::string& path, const std::string& text,
                             const std::function<void()>& load) {
  std::remove(path.c_str());
  if (mkfifo(path.c_str(), 0600) != 0) {
    return false;
  }
  bool closeOnExec = false;
  std::thread writer([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
    if (fd < 0) {
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(closeOnExec = readerIsCloseOnExec(path)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!text.empty()) {
      (void)!write(fd, text.data(), text.size());
    }
    close(fd);
  });
  load();
  writer.join();
  std::remove(path.c_str());
  return closeOnExec;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_CORE_MESSAGES_FIFO_PROBE_H
