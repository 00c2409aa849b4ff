/*
 * Reads text files within bounds for the line-oriented stores. openTextFile checks a file before
 * the stream opens it and leaves the outcome in the stream's state; BoundedLineReader then draws
 * lines from that stream and marks it failed at a bound. The other helpers trim text, pause
 * between attempts and log a warning.
 */
#include "core/messages/text_lines.h"

#include <clirt/string_util.h>

#include "foundation/system/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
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

void openTextFile(std::ifstream& file, const std::string& path, size_t maxBytes) {
  // fd has to stay open until the stream has opened its /proc name; the stream then holds a
  // descriptor of its own.
  const FileDescriptor fd = openRegularFile(path.c_str());
  struct stat st;
  if (fd.valid() && fstat(fd.get(), &st) == 0 && st.st_size <= static_cast<off_t>(maxBytes)) {
    // The stream opens the very file that was checked, not whatever the
    // path names by now.
    file.open("/proc/self/fd/" + std::to_string(fd.get()));
  }
  if (file.is_open()) {
    markCloseOnExec(file);
  } else {
    // A stream whose open was never tried still counts as good, so the failure is set by hand.
    file.setstate(std::ios_base::failbit);
  }
}

bool BoundedLineReader::next(std::string& line) {
  line.clear();
  // The true keeps leading blanks; a stream already failed or at its end stops here.
  const std::istream::sentry ready(m_in, true);
  if (!ready) {
    return false;
  }
  std::streambuf& buf = *m_in.rdbuf();
  for (;;) {
    const int c = buf.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      m_in.setstate(line.empty() ? std::ios_base::eofbit | std::ios_base::failbit
                                 : std::ios_base::eofbit);
      return !line.empty();
    }
    if (++m_read > m_bounds.fileBytes) {
      break;
    }
    if (c == '\n') {
      return true;
    }
    // Tested after the newline, so with lineBytes 4 "abcd\n" passes and "abcde" fails at the "e".
    if (line.size() == m_bounds.lineBytes) {
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  line.clear();
  m_in.setstate(std::ios_base::failbit);
  return false;
}

std::string trimLineBytes(const std::string& text) {
  static const char kTrimSet[] = " \t\r\n";
  return rStrStrip(lStrStrip(text.c_str(), kTrimSet).c_str(), kTrimSet);
}

void sleepOneSecond() {
  // nanosleep writes the time left into pause, so a repeated call sleeps only the rest.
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
