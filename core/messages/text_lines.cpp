#include "core/messages/text_lines.h"

#include <clirt/string_util.h>

#include "foundation/system/file_descriptor.h"

#include <fcntl.h>
#include <time.h>

namespace {

#if defined(__GLIBCXX__)
// The standard streams cannot open close-on-exec; the descriptor of an open
// libstdc++ file buffer is marked right after the open instead.
struct FilebufDescriptor : std::filebuf {
  static int of(std::filebuf& buf) { return (buf.*&FilebufDescriptor::_M_file).fd(); }
};

void markCloseOnExec(std::ifstream& file) {
  const int fd = FilebufDescriptor::of(*file.rdbuf());
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) {
      fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
}
#else
void markCloseOnExec(std::ifstream&) {}
#endif

}  // namespace

namespace clirt {

void openTextFile(std::ifstream& file, const std::string& path) {
  file.open(path);
  if (file.is_open()) {
    markCloseOnExec(file);
  }
}

std::string trimLineBytes(const std::string& text) {
  static const char kTrimSet[] = " \t\r\n";
  return rStrStrip(lStrStrip(text.c_str(), kTrimSet).c_str(), kTrimSet);
}

void sleepOneSecond() {
  timespec pause{1, 0};
  retryOnInterrupt([&] { return nanosleep(&pause, &pause); });
}

void warnThroughGuard(CZURDebugKitGuard& guard, unsigned long long logCode, const char* where,
                      unsigned int line, const std::string& message) {
  guard.setFailed();
  if (guard.kit() != nullptr) {
    guard.kit()->warn(logCode, where, line, message);
  }
}

}  // namespace clirt
