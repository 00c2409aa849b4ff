// Runs a piece of a test in a forked child process, for checks that change
// process-wide state (mount namespace, root directory, signal mask, closed
// standard descriptors) which must not leak into the test program.
#ifndef CLIRT_TESTS_SUPPORT_FORK_CHILD_H
#define CLIRT_TESTS_SUPPORT_FORK_CHILD_H

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace clirt_test {

struct ChildResult {
  int status = -1;     // raw wait status, -1 when the child could not run
  std::string report;  // what the child body returned
};

// Forks, runs body in the child and hands its returned text back through a
// pipe. The child ends with _exit, so no test-framework state is flushed twice.
inline ChildResult runInChild(const std::function<std::string()>& body) {
  ChildResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return result;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    const std::string text = body();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) {
        break;
      }
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      result.report.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// In a child only: makes every mount private to a new mount namespace and
// then changes the root to a fresh tmpfs, so fixed system paths can be laid
// out by the test without touching the machine. Returns the empty text on
// success, else a description of what failed.
inline std::string enterPrivateRoot() {
  if (unshare(CLONE_NEWNS) != 0) {
    return "unshare failed";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "make-rprivate failed";
  }
  // A tmpfs over /tmp exists only in this namespace: nothing reaches the disk.
  const char* dir = "/tmp";
  if (mount("tmpfs", dir, "tmpfs", 0, "mode=0755") != 0) {
    return "tmpfs mount failed";
  }
  if (chroot(dir) != 0 || chdir("/") != 0) {
    return "chroot failed";
  }
  return "";
}

// In a child only: makes every mount private to a new mount namespace and
// binds source over target there, so a fixed system path (a file of /proc)
// shows what the test laid out for this child alone.
inline bool bindInPrivateMounts(const std::string& source, const std::string& target) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// mkdir -p for a path inside the private root.
inline bool makeDirs(const std::string& path) {
  for (std::string::size_type pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_FORK_CHILD_H
