#include <clirt/shell_cmd.h>
#include <clirt/utility.h>

#include "foundation/system/file_descriptor.h"

#include <unistd.h>

#include <cstring>

namespace {

std::string::size_type lastSeparator(const std::string& path) {
  // A backslash separates only when the path has no slash at all; otherwise it is an ordinary
  // character.
  const char sep = path.find('/') != std::string::npos ? '/' : '\\';
  return path.rfind(sep);
}

}  // namespace

void CZURUtility::getFileName(const char* path, std::string& name) {
  if (path == nullptr) {
    return;
  }
  const std::string text = path;
  const std::string::size_type dot = text.rfind('.');
  const std::string::size_type sep = lastSeparator(text);
  if (sep != std::string::npos) {
    const std::string::size_type start = sep + 1;
    // A dot before the last separator belongs to a directory: "/a.d/run" gives "run", while
    // "/a/b.tar.gz" gives "b.tar".
    if (dot == std::string::npos || dot < start) {
      name = text.substr(start);
    } else if (dot > start) {
      name = text.substr(start, dot - start);
    }
    return;  // a name that begins with "." is left alone
  }
  if (text.compare(0, 1, ".") == 0) {
    return;
  }
  // Without a dot the length is npos, which keeps the whole text.
  name = text.substr(0, dot);
}

void CZURUtility::getFileDir(const char* path, std::string& dir) {
  if (path == nullptr) {
    return;
  }
  const std::string text = path;
  const std::string::size_type sep = lastSeparator(text);
  // The separator is dropped, so "/a/b" gives "/a"; getProcessDir keeps its trailing slash.
  dir = sep == std::string::npos ? std::string() : text.substr(0, sep);
}

std::string& CZURUtility::getProcessDir(std::string& dir) {
  char buf[1025] = {0};
  const ssize_t n = readlink("/proc/self/exe", buf, 1024);
  if (n < 0 || n >= 1024) {
    return dir;  // a full buffer may hold a cut path
  }
  // readlink adds no terminating zero, so the returned length sets the end.
  const std::string text(buf, static_cast<size_t>(n));
  const std::string::size_type slash = text.rfind('/');
  dir = slash == std::string::npos ? text : text.substr(0, slash + 1);
  return dir;
}

std::string& CZURUtility::getProcessName(std::string& name) {
  // Not "/proc/<pid>": in a PID namespace whose /proc is the outer one, that
  // is another process. Like every procfs file it is regular: anything else
  // bound over it (a FIFO that never gets a writer) is not read.
  char buf[260] = {0};
  const clirt::FileDescriptor file = clirt::openRegularFile("/proc/self/cmdline");
  if (file.valid()) {
    // At most 259 bytes, up to and with the first newline. The arguments are
    // separated by zero bytes: the text is the first one.
    const size_t n = clirt::readFull(file.get(), buf, sizeof buf - 1);
    if (char* newline = static_cast<char*>(memchr(buf, '\n', n))) {
      newline[1] = '\0';
    }
  }
  std::string found;
  getFileName(buf, found);
  name = found;
  return name;
}

int CZURUtility::touchFile(const std::string& path) {
  std::string program = "/usr/bin/touch";
  // argv needs writable characters, so the path is copied.
  std::string target = path;
  char touch[] = "/usr/bin/touch";
  char endOfOptions[] = "--";  // a path starting with "-" stays a path
  char* const argv[] = {touch, endOfOptions, &target[0], nullptr};
  std::string out;
  return CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, argv, out);
}

// Reading stops at the first character that is not a digit: "12ab" gives 12 and "0x1F" gives 1 *
// 16 + 15 = 31. Signs and leading blanks are not skipped, so such text gives 0, and a too large
// number wraps modulo 2^64.
unsigned long long VEMO_StrToU64(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  unsigned long long value = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (const char* p = text + 2;; ++p) {
      unsigned digit;
      if (*p >= '0' && *p <= '9') {
        digit = static_cast<unsigned>(*p - '0');
      } else if (*p >= 'a' && *p <= 'f') {
        digit = static_cast<unsigned>(*p - 'a' + 10);
      } else if (*p >= 'A' && *p <= 'F') {
        digit = static_cast<unsigned>(*p - 'A' + 10);
      } else {
        return value;
      }
      value = value * 16 + digit;
    }
  }
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  return value;
}
