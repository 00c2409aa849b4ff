#include "foundation/system/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clirt {

void closeDescriptor(int& fd) {
  if (fd >= 0) {
    ::close(fd);  // never retried: Linux releases the descriptor even then
    fd = -1;
  }
}

bool writeAll(int fd, const void* data, size_t len) {
  const char* next = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = retryOnInterrupt([&] { return ::write(fd, next, len); });
    if (n <= 0) {
      return false;
    }
    next += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAllAt(int fd, const void* data, size_t len, off_t offset) {
  const char* next = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = retryOnInterrupt([&] { return ::pwrite(fd, next, len, offset); });
    if (n <= 0) {
      return false;
    }
    next += n;
    len -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

size_t readFull(int fd, void* buf, size_t count) {
  char* into = static_cast<char*>(buf);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd, into + done, count - done); });
    if (n <= 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

bool readToEnd(int fd, size_t maxBytes, std::string& text) {
  text.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n <= 0) {
      return true;
    }
    if (text.size() + static_cast<size_t>(n) > maxBytes) {
      text.clear();
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

namespace {

// Keeps fd only when it is open on a regular file, set back to blocking.
FileDescriptor keepRegular(FileDescriptor fd) {
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    return FileDescriptor();
  }
  if (!S_ISREG(st.st_mode)) {
    fd.reset();
    errno = EINVAL;  // opened fine, but not a file to use
    return FileDescriptor();
  }
  if (!setNonBlocking(fd.get(), false)) {
    return FileDescriptor();
  }
  return fd;
}

// O_NONBLOCK keeps the open itself from waiting: for a writer of a FIFO, for
// a device. O_NOCTTY keeps a terminal from becoming the host's.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

FileDescriptor openRegularFile(const char* path) {
  return keepRegular(FileDescriptor(::open(path, O_RDONLY | kOpenFlags)));
}

FileDescriptor openOrCreateRegularFile(const char* path, mode_t mode) {
  return keepRegular(FileDescriptor(::open(path, O_RDWR | O_CREAT | kOpenFlags, mode)));
}

bool setNonBlocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1) {
    return false;
  }
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != -1;
}

}  // namespace clirt
