// Loads an arbitrary error-text file. Checks that nothing crashes or leaks
// and that every stored text starts with "Error: ".
#include <clirt/error_code_mgr.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The loader reads a path, so the input goes through an anonymous file.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : m_fd(memfd_create("errors", MFD_CLOEXEC)) {
    if (m_fd < 0) {
      std::abort();
    }
    size_t done = 0;
    while (done < size) {
      const ssize_t n = write(m_fd, data + done, size - done);
      if (n <= 0) {
        std::abort();
      }
      done += static_cast<size_t>(n);
    }
  }
  ~MemoryFile() { close(m_fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

 private:
  int m_fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  CErrorCodeMgr mgr;
  mgr.useFile(file.path());
  for (const auto& entry : mgr.m_errMap) {
    if (entry.second.compare(0, 7, "Error: ") != 0) {
      std::abort();
    }
  }
  return 0;
}
