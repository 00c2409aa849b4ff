// File descriptors for the whole library: their one owner, the retry of a
// call that a signal interrupted, and reads and writes that carry on after a
// partial transfer.
#ifndef CLIRT_FOUNDATION_SYSTEM_FILE_DESCRIPTOR_H
#define CLIRT_FOUNDATION_SYSTEM_FILE_DESCRIPTOR_H

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace clirt {

// Calls call() again for as long as it fails with EINTR and returns its last
// result. For system calls that report failure as -1 with errno set.
template <typename Call>
auto retryOnInterrupt(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
  }
}

// Closes fd when it is open and sets it to -1. For the descriptors that
// exported classes keep in plain int fields.
void closeDescriptor(int& fd);

// Owns one file descriptor (-1: none) and closes it when destroyed.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() { closeDescriptor(m_fd); }
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  // Closes the descriptor held, if any, and holds fd instead.
  void reset(int fd = -1) {
    closeDescriptor(m_fd);
    m_fd = fd;
  }
  // Hands the descriptor over without closing it; holds none afterwards.
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd = -1;
};

// Writes the len bytes of data at the descriptor's file position, carrying
// on after partial writes. False when a write fails (errno says why) or
// writes nothing.
bool writeAll(int fd, const void* data, size_t len);

// The same at offset, leaving the file position alone.
bool writeAllAt(int fd, const void* data, size_t len, off_t offset);

// Reads into buf until it holds count bytes, the end of the file is reached
// or a read fails; the number of bytes read.
size_t readFull(int fd, void* buf, size_t count);

// Replaces text with what fd gives up to the end of the file or a failed
// read. False, with text empty, when that is more than maxBytes.
bool readToEnd(int fd, size_t maxBytes, std::string& text);

// Opens path for reading, close-on-exec, when it is a regular file; none
// otherwise, with errno EINVAL for a file of another kind. The open never
// blocks (a FIFO without a writer, a device) and the descriptor is a
// blocking one.
FileDescriptor openRegularFile(const char* path);

// The same for reading and writing, creating a missing file with mode (less
// the umask).
FileDescriptor openOrCreateRegularFile(const char* path, mode_t mode);

// Sets (on) or clears O_NONBLOCK; false when the flags cannot be changed.
bool setNonBlocking(int fd, bool on);

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_SYSTEM_FILE_DESCRIPTOR_H
