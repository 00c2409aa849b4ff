#include <clirt/grep_curl.h>

#include <clirt/debug_kit.h>

#include "foundation/system/file_descriptor.h"
#include "foundation/text/log_escape.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Fixed log line numbers of the error lines: hosts grep for them with their
// texts, so they are not source lines and never become __LINE__.
constexpr unsigned int kOpendirFailedLine = 512;
constexpr unsigned int kOpenStatusFailedLine = 356;
constexpr unsigned int kReadStatusFailedLine = 363;
constexpr unsigned int kNameNotFoundLine = 407;
constexpr unsigned int kPPidNotFoundLine = 381;

// unique_ptr calls this only for a non-null pointer, so a failed opendir() is never passed to
// closedir().
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Where the line that starts with key begins; npos when no line does. Only
// a line's start counts: a process name may hold the key too.
std::string::size_type lineStartingWith(const std::string& text, const std::string& key) {
  for (std::string::size_type at = 0; at < text.size();) {
    if (text.compare(at, key.size(), key) == 0) {
      return at;
    }
    at = text.find('\n', at);
    if (at == std::string::npos) {
      break;
    }
    ++at;
  }
  return std::string::npos;
}

// The text of a line from pos up to the next newline or the end.
std::string restOfLine(const std::string& text, std::string::size_type pos) {
  const std::string::size_type end = text.find('\n', pos);
  return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

}  // namespace

// Returns 0 with pid set when a match is found, but also 0 with pid untouched when there are no
// candidates, so callers should preset pid to tell these apart. The result is -1 when curl
// processes exist but none is a grandchild.
int CGrepCurl::pgrepCurl(int& pid) {
  CZURDebugKitGuard guard(0, "pgrepCurl");
  std::vector<int> candidates;
  getPidsWhichNameisCurl(candidates);
  if (candidates.empty()) {
    return 0;
  }
  const pid_t me = getpid();
  for (int candidate : candidates) {
    pid_t parent = 0;
    pid_t grandparent = 0;
    // If this process is 500, the script 510 and curl 520, then parent is 510, grandparent 500 and
    // pid becomes 520. A curl started directly by this process does not match.
    if (getParentProcessPid(candidate, parent) == 0 &&
        getParentProcessPid(parent, grandparent) == 0 && grandparent == me) {
      pid = candidate;
      return 0;
    }
  }
  return -1;
}

int CGrepCurl::getPidsWhichNameisCurl(std::vector<int>& pids) {
  CZURDebugKitGuard guard(0, "getPidsWhichNameisCurl");
  std::vector<int> all;
  if (getPidsInCurrentNode(all) != 0 || all.empty()) {
    return -1;
  }
  for (int id : all) {
    CZURDebugKitGuard each(0, "getPidsWhichNameisCurl");
    char buf[128] = {0};
    if (readProcStatus(id, buf, sizeof buf) != 0) {
      continue;
    }
    std::string status = buf;
    std::string name;
    // The name still carries the tab after "Name:", so it is searched rather than compared. Longer
    // names that contain "curl" match as well.
    if (findProcessNameFormStatus(status, name) == 0 && name.find("curl") != std::string::npos) {
      pids.push_back(id);
    }
  }
  return 0;
}

int CGrepCurl::getPidsInCurrentNode(std::vector<int>& pids) {
  CZURDebugKitGuard guard(0, "getPidsInCurrentNode");
  std::unique_ptr<DIR, DirCloser> dir(opendir("/proc/"));
  if (!dir) {
    guard.error(0, "int CGrepCurl::getPidsInCurrentNode(std::vector<int>&)", kOpendirFailedLine,
                "\nopendir /proc/ failed. resutl->%s.", std::strerror(errno));
    return -1;
  }
  while (const dirent* entry = readdir(dir.get())) {
    const int id = static_cast<int>(std::strtol(entry->d_name, nullptr, 10));
    if (id > 100) {
      pids.push_back(id);
    }
  }
  return 0;
}

int CGrepCurl::getParentProcessPid(pid_t pid, pid_t& ppid) {
  CZURDebugKitGuard guard(0, "getParentProcessPid");
  // One byte more than is read, all zero at first, so the text is terminated even after a short
  // read.
  char buf[129] = {0};
  if (readProcStatus(pid, buf, 128) != 0) {
    return -1;
  }
  std::string status = buf;
  return findPPidFormStatus(status, ppid) == 0 ? 0 : -1;
}

int CGrepCurl::readProcStatus(pid_t pid, char* buf, unsigned int size) {
  CZURDebugKitGuard guard(0, "readProcStatus");
  const char* where = "int CGrepCurl::readProcStatus(pid_t, char*, unsigned int)";
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  // A status file is regular: anything else bound over it (a FIFO that
  // never gets a writer) is not waited on.
  const clirt::FileDescriptor file = clirt::openRegularFile(path.c_str());
  if (!file.valid()) {
    guard.error(0, where, kOpenStatusFailedLine, "\nopen file %s failed. errno -> %d.",
                path.c_str(), errno);
    return -1;
  }
  if (read(file.get(), buf, size) < 0) {
    guard.error(0, where, kReadStatusFailedLine, "\nread file %s failed. errno -> %d.",
                path.c_str(), errno);
    return -1;
  }
  buf[size == 0 ? 0 : size - 1] = '\0';
  return 0;
}

int CGrepCurl::findProcessNameFormStatus(std::string& status, std::string& name) {
  CZURDebugKitGuard guard(0, "findProcessNameFormStatus");
  const std::string::size_type at = status.find("Name:");
  if (at == std::string::npos) {
    guard.error(0, "int CGrepCurl::findProcessNameFormStatus(std::string&, std::string&)",
                kNameNotFoundLine, "\nfind Name failed. resutl->%s.",
                clirt::logEscaped(status).c_str());
    return -1;
  }
  name = restOfLine(status, at + 5);
  return 0;
}

int CGrepCurl::findPPidFormStatus(std::string& status, pid_t& ppid) {
  CZURDebugKitGuard guard(0, "findPPidFormStatus");
  const std::string::size_type at = lineStartingWith(status, "PPid:");
  if (at == std::string::npos) {
    guard.error(0, "int CGrepCurl::findPPidFormStatus(std::string&, pid_t&)", kPPidNotFoundLine,
                "\nfind ppid failed. resutl->%s.", clirt::logEscaped(status).c_str());
    return -1;
  }
  std::string digits;
  for (char c : restOfLine(status, at + 5)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  ppid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
  return 0;
}
