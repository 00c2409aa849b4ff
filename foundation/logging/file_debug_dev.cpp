#include <clirt/file_debug_dev.h>

#include <clirt/config_file.h>
#include <clirt/shell_cmd.h>
#include <clirt/string_util.h>
#include <clirt/utility.h>

#include "foundation/logging/fork_safe_section.h"
#include "foundation/logging/log_line.h"
#include "foundation/system/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale>
#include <sstream>

namespace {

using clirt::FileDescriptor;
using clirt::retryOnInterrupt;
using clirt::writeAllAt;

const unsigned long long kDefaultMaxSize = 5242880;
// The header: the end offset in decimal, blank-padded to fill the field,
// then one newline.
const unsigned long long kHeaderSize = 33;
const size_t kOffsetField = kHeaderSize - 1;
const char kEndMarker[27] = "\n=##=end of log file=##=\n\n";  // 26 characters and the NUL
const char kConsoleText[] = "[ERR][CLI]Can not open the log file:";
const char kOsEcho[] = "/usr/bin/OS_echo";

// Set while this thread is inside the device: a line that the device's own
// work logs (the console command's trace, for one) is dropped instead of
// re-entering the device and recovering or reporting again, without end.
thread_local bool t_inDevice = false;

class InDevice {
 public:
  InDevice() { t_inDevice = true; }
  ~InDevice() { t_inDevice = false; }
  InDevice(const InDevice&) = delete;
  InDevice& operator=(const InDevice&) = delete;
};

// The log file is never reached through a symbolic link and must be a regular
// file: a link or a device planted at the log path is refused.
FileDescriptor openRegular(const std::string& path, int extraFlags) {
  FileDescriptor fd(
      ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | extraFlags, 0640));
  struct stat st;
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    fd.reset();
  }
  return fd;
}

// A descriptor on the file that fd is open on, with an open file
// description of its own, so that a flock through it is separate from one
// through fd. Works for a file that was deleted meanwhile too.
int reopenOwn(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::open(self.c_str(), O_RDWR | O_CLOEXEC);
}

bool sameFile(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Tells the system console that the log file cannot be opened. The path goes
// to the program as an argument of its own, never as shell text.
void reportOpenFailure(const std::string& path) {
  std::string message = kConsoleText + path;
  std::string out;
  if (::access(kOsEcho, F_OK) == 0) {
    std::string program = kOsEcho;
    char* argv[] = {const_cast<char*>("OS_echo"), &message[0], nullptr};
    CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, argv, out);
  } else {
    // os_printk_str is found on the PATH, as a shell finds it.
    std::string program = "/bin/sh";
    char* argv[] = {const_cast<char*>("sh"),
                    const_cast<char*>("-c"),
                    const_cast<char*>("os_printk_str \"$1\""),
                    const_cast<char*>("sh"),
                    &message[0],
                    nullptr};
    CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, argv, out);
  }
}

// The header's end offset, or kHeaderSize (where the first record goes) when
// it holds no number.
unsigned long long parseHeader(const char* header) {
  const char* p = header;
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) {
    return kHeaderSize;
  }
  errno = 0;
  const unsigned long long value = std::strtoull(p, nullptr, 10);
  return errno == ERANGE ? ~0ULL : value;
}

// Link count and size of the open file. Only these two are asked for: a
// status call that reads the file's times makes the kernel stamp the next
// write with a fine-grained time, which dirties the inode on every record.
bool linkCountAndSize(int fd, unsigned long long& links, long long& size) {
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_NLINK | STATX_SIZE, &sx) == 0 &&
      (sx.stx_mask & (STATX_NLINK | STATX_SIZE)) == (STATX_NLINK | STATX_SIZE)) {
    links = sx.stx_nlink;
    size = static_cast<long long>(sx.stx_size);
    return true;
  }
  struct stat st;  // a kernel without statx
  if (::fstat(fd, &st) != 0) {
    return false;
  }
  links = st.st_nlink;
  size = static_cast<long long>(st.st_size);
  return true;
}

// Record and marker are adjacent: one write puts both in place. A usual
// line is copied next to the marker first, as one plain write costs the
// kernel less than a gathered one; a long line is gathered. Returns what the
// one write call gave.
ssize_t writeRecordAndMarker(int fd, const char* data, size_t len, off_t offset) {
  char joined[2048];
  if (len <= sizeof joined - sizeof kEndMarker) {
    if (len > 0) {
      std::memcpy(joined, data, len);
    }
    std::memcpy(joined + len, kEndMarker, sizeof kEndMarker);
    return retryOnInterrupt([&] { return ::pwrite(fd, joined, len + sizeof kEndMarker, offset); });
  }
  iovec iov[2] = {{const_cast<char*>(data), len},
                  {const_cast<char*>(kEndMarker), sizeof kEndMarker}};
  return retryOnInterrupt([&] { return ::pwritev(fd, iov, 2, offset); });
}

// Puts the record and the end marker at offset, carrying on after a partial
// write. False, with errno telling why, when they are not both in place.
bool putRecord(int fd, const char* data, size_t len, off_t offset) {
  const ssize_t wrote = writeRecordAndMarker(fd, data, len, offset);
  if (wrote < 0) {
    return false;
  }
  const size_t done = static_cast<size_t>(wrote);
  if (done < len) {
    return writeAllAt(fd, data + done, len - done, offset + static_cast<off_t>(done)) &&
           writeAllAt(fd, kEndMarker, sizeof kEndMarker, offset + static_cast<off_t>(len));
  }
  const size_t markerDone = done - len;
  return markerDone == sizeof kEndMarker ||
         writeAllAt(fd, kEndMarker + markerDone, sizeof kEndMarker - markerDone,
                    offset + static_cast<off_t>(done));
}

// The file system has no room for more bytes of the file.
bool noRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Writes the bytes from..to of the record followed by its end marker, each
// at its place when the record starts at offset.
bool putRecordPart(int fd, const char* data, size_t len, size_t from, size_t to, off_t offset) {
  if (from < len) {
    const size_t n = std::min(to, len) - from;
    if (!writeAllAt(fd, data + from, n, offset + static_cast<off_t>(from))) {
      return false;
    }
    from += n;
  }
  return from >= to ||
         writeAllAt(fd, kEndMarker + (from - len), to - from, offset + static_cast<off_t>(from));
}

// Puts the record and its end marker at at, in a file of size bytes whose
// newest record ends at end, where its marker is (or was, until a wrap cut
// the file there). When the file system has no room for them, the ring is
// left as it was: nothing before the end offset is written over, its marker
// is in place and the file is no longer than before (errno tells why).
bool putRecordOrKeepRing(int fd, const char* data, size_t len, unsigned long long at,
                         unsigned long long end, unsigned long long size) {
  const unsigned long long stop = at + len + sizeof kEndMarker;
  bool put;
  if (stop > size && (at != end || end + sizeof kEndMarker < size)) {
    // The record runs past the end of the file over bytes that must stay if
    // it cannot be stored: the bytes past the end go first, so that a file
    // system without room for them finds nothing written over.
    const size_t inside = static_cast<size_t>(size - at);
    const off_t offset = static_cast<off_t>(at);
    put = putRecordPart(fd, data, len, inside, len + sizeof kEndMarker, offset) &&
          putRecordPart(fd, data, len, 0, inside, offset);
  } else {
    // In place, or over the marker that ends the file.
    put = putRecord(fd, data, len, static_cast<off_t>(at));
  }
  if (put) {
    return true;
  }
  const int error = errno;
  if (noRoom(error)) {
    (void)::ftruncate(fd, static_cast<off_t>(size));
    writeAllAt(fd, kEndMarker, sizeof kEndMarker, static_cast<off_t>(end));
  }
  errno = error;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- paths

void processDir_i(std::vector<std::string>& parts, std::string path) {
  std::vector<std::string> pieces;
  splitString_Escape(path, pieces, "/", true);
  for (const std::string& piece : pieces) {
    if (piece == ".") {
      continue;
    }
    if (piece == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else {
        parts.push_back(piece);
      }
      continue;
    }
    parts.push_back(piece);
  }
}

void processDir(const std::string& path, std::vector<std::string>& parts) {
  std::string copy = path;
  for (char& c : copy) {
    if (c == '\\') {
      c = '/';
    }
  }
  processDir_i(parts, copy);
  if (!parts.empty() && !copy.empty() && copy[0] == '/') {
    parts.front().insert(0, "/");
  }
}

// ---------------------------------------------------------------- device

CZURFileDebugDev::CZURFileDebugDev()
    : m_shared(false),
      m_fp(nullptr),
      m_maxSize(kDefaultMaxSize),
      m_end(0),
      m_knownSize(-1),
      m_owner(0) {}

CZURFileDebugDev::~CZURFileDebugDev() {
  try {
    stop();
  } catch (...) {
  }
}

void CZURFileDebugDev::start(const std::string& baseDir, CZURConfig& cfg) {
  InDevice inside;
  stop();
  const char* value = cfg.getGlobalValue("LOG_DIR");
  m_dir = value != nullptr ? value : "./";
  m_file.clear();
  if ((value = cfg.getGlobalValue("LOG_FILE")) != nullptr) {
    m_file = value;
  }
  value = cfg.getGlobalValue("LOG_FILE_SIZE");
  if (value != nullptr && *value != '\0') {
    std::istringstream is(value);
    is.imbue(std::locale::classic());  // "1.000" is 1 whatever the host's grouping
    unsigned long long limit = 0;
    is >> limit;
    m_maxSize = limit;
  }
  m_dir = getFullPath(baseDir, m_dir);
  buildFullPath();
  openStream(m_lock, m_fp);
}

void CZURFileDebugDev::stop() {
  m_end = 0;
  if (m_fp != nullptr) {
    std::fclose(m_fp);
    m_fp = nullptr;
  }
}

void CZURFileDebugDev::buildFullPath() {
  m_shared = false;
  std::string path;
  if (!m_file.empty()) {
    m_shared = true;
    path = m_dir + "/" + m_file;
  } else {
    std::string name;
    CZURUtility::getProcessName(name);
    char stamp[35] = "";
    const time_t now = std::time(nullptr);
    struct tm local;
    if (clirt::forkSafeLocalTime(&now, &local) != nullptr) {
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    }
    path = m_dir + "/" + name + "_" + stamp + "." + std::to_string(::getpid()) + ".dbg";
  }
  m_file = path;
}

void CZURFileDebugDev::openStream(CFileLock& lock, FILE*& fp) {
  std::vector<std::string> parts;
  processDir(m_dir, parts);
  std::string prefix;
  for (unsigned int i = 1; i <= parts.size(); ++i) {
    joinString(parts, prefix, "/", i);
    ::mkdir(prefix.c_str(), 0750);
  }
  lock.destroy();
  m_owner = clirt::processId();
  lock.m_fd = openRegular(m_file, O_CREAT).release();
  if (lock.m_fd >= 0) {
    FileDescriptor fd = openRegular(m_file, 0);
    if (fd.valid() && sameFile(fd.get(), lock.m_fd)) {
      fp = ::fdopen(fd.get(), "r+b");
      if (fp != nullptr) {
        fd.release();  // the stream closes it
      }
    }
  }
  if (fp == nullptr) {
    reportOpenFailure(m_file);
  }
}

bool CZURFileDebugDev::isDeleted() {
  unsigned long long links = 0;
  long long size = 0;
  return m_fp != nullptr && linkCountAndSize(::fileno(m_fp), links, size) && links == 0;
}

void CZURFileDebugDev::recoverFile() {
  CFileLock fresh;
  bool recovered;
  if (m_shared) {
    m_lock.wlock();
    CFileLockGuard guard(&m_lock);
    recovered = recoverFile_i(fresh);
  } else {
    recovered = recoverFile_i(fresh);
  }
  if (recovered) {
    m_lock = fresh;
  }
}

bool CZURFileDebugDev::recoverFile_i(CFileLock& lock) {
  FILE* fp = nullptr;
  openStream(lock, fp);
  if (fp == nullptr) {
    return false;
  }
  const int from = ::fileno(m_fp);
  const int to = ::fileno(fp);
  char probe;
  if (::pread(from, &probe, 0, 0) < 0) {
    std::fclose(fp);
    return false;
  }
  // Another process sharing the file may have re-created it first and
  // written into it: its lines are kept, the old copy is not laid over them.
  if (m_shared) {
    lock.wlock();
  }
  struct stat st;
  if (::fstat(to, &st) == 0 && st.st_size == 0) {
    char chunk[65536];
    off_t offset = 0;
    for (;;) {
      const ssize_t n =
          retryOnInterrupt([&] { return ::pread(from, chunk, sizeof chunk, offset); });
      if (n <= 0 || !writeAllAt(to, chunk, static_cast<size_t>(n), offset)) {
        break;
      }
      offset += n;
    }
  }
  if (m_shared) {
    lock.unlock();
  }
  std::fclose(m_fp);
  m_fp = fp;
  m_end = 0;
  return true;
}

int CZURFileDebugDev::output(const char* data, unsigned long len, EDebugLevel level) {
  if (t_inDevice || m_fp == nullptr || (data == nullptr && len > 0)) {
    return 0;
  }
  InDevice inside;
  if (m_owner != clirt::processId()) {
    adoptAfterFork();
    if (m_fp == nullptr) {
      return 0;
    }
  }
  if (!m_shared) {
    return checkedOutput(data, len, level);
  }
  // Locked before the status check, so that one status call serves both the
  // deletion check and the size of the file as the other writers left it.
  m_lock.wlock();
  CFileLockGuard guard(&m_lock);
  return checkedOutput(data, len, level);
}

// First line of the child of a fork. The lock descriptor it inherited shares
// the parent's flock, which then keeps neither process out, and the cached
// end offset is the parent's. A shared file gets a lock descriptor of this
// process's own; a per-process file stays the parent's, and this process
// opens one named after itself, as a new process would.
void CZURFileDebugDev::adoptAfterFork() {
  m_end = 0;
  if (m_shared) {
    m_owner = clirt::processId();
    const int own = reopenOwn(::fileno(m_fp));
    m_lock.destroy();
    m_lock.m_fd = own;
    return;
  }
  std::fclose(m_fp);
  m_fp = nullptr;
  m_file.clear();
  buildFullPath();
  openStream(m_lock, m_fp);
}

int CZURFileDebugDev::checkedOutput(const char* data, unsigned long len, EDebugLevel level) {
  unsigned long long links = 1;
  long long size = -1;
  if (linkCountAndSize(::fileno(m_fp), links, size) && links == 0) {
    recoverFile();  // releases the old lock when it replaces it
    if (m_shared) {
      m_lock.wlock();
    }
    if (!linkCountAndSize(::fileno(m_fp), links, size)) {
      return -1;
    }
  }
  m_knownSize = size;
  return output_i(data, len, level);
}

int CZURFileDebugDev::output_i(const char* data, unsigned long len, EDebugLevel) {
  // The ring position lives in the header: processes sharing the file re-read
  // it for every record, so they share one ring.
  const int fd = ::fileno(m_fp);
  long long knownSize = m_knownSize;
  m_knownSize = -1;
  unsigned long long end = kHeaderSize;
  if (!m_shared && m_end != 0) {
    end = m_end;  // nobody else writes a per-process file: the header holds this
  } else {
    char header[kHeaderSize + 1] = {0};
    const ssize_t got = ::pread(fd, header, kOffsetField, 0);
    if (got < 0) {
      return -1;
    }
    if (got == static_cast<ssize_t>(kOffsetField)) {
      end = parseHeader(header);
    } else {
      if (!writeAllAt(fd, header, kHeaderSize, 0)) {
        return -1;
      }
      knownSize = -1;
    }
  }
  if (knownSize < 0) {
    unsigned long long links = 0;
    if (!linkCountAndSize(fd, links, knownSize)) {
      return -1;
    }
  }
  // An end offset outside the file (a damaged or foreign header) starts the
  // ring again; cutting the file there would otherwise grow it.
  unsigned long long size = static_cast<unsigned long long>(knownSize);
  if (end < kHeaderSize || end > size) {
    end = kHeaderSize;
  }
  unsigned long long at = end;
  if (end + sizeof kEndMarker + len > m_maxSize) {
    if (::ftruncate(fd, static_cast<off_t>(end)) != 0) {
      return -1;
    }
    size = end;
    at = kHeaderSize;
  }

  bool stored = putRecordOrKeepRing(fd, data, len, at, end, size);
  if (!stored && noRoom(errno) && at != kHeaderSize &&
      kHeaderSize + len + sizeof kEndMarker <= end &&
      ::ftruncate(fd, static_cast<off_t>(end)) == 0) {
    // A full disk: the ring wraps where it ends, as at its size limit, so the
    // newest lines keep coming in place of the oldest. It wraps only when the
    // record and its marker fit in the file as it is; a longer line is lost
    // and the ring stays as it was.
    at = kHeaderSize;
    stored = putRecordOrKeepRing(fd, data, len, at, end, end);
  }
  if (stored) {
    end = at + len;
  }

  char text[kHeaderSize + 1];
  std::memset(text, ' ', kOffsetField);
  const std::string digits = std::to_string(end);
  std::memcpy(text, digits.data(), digits.size());
  text[kOffsetField] = '\n';
  writeAllAt(fd, text, kHeaderSize, 0);
  m_end = m_shared ? 0 : end;
  return stored ? static_cast<int>(len) : -1;
}
