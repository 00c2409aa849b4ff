#include <clirt/system_helpers.h>

#include "foundation/system/file_descriptor.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The record is written by the system; the library only reads its first line.
const std::string kPowerOnRecordPath = "/QNT/log/runlog/sys_power_on_record";

// A first line longer than this is not a record: its number and a short
// text fit many times over.
constexpr size_t kMaxLineBytes = 4096;

// The first line of the record, empty when it cannot be read: the record
// must be a regular file (a FIFO or a device at its path is never waited
// on nor read without end) whose first line fits the bound. Opened
// close-on-exec, so a command another thread starts meanwhile cannot
// inherit it.
std::string firstLine(const char* path) {
  const clirt::FileDescriptor fd = clirt::openRegularFile(path);
  if (!fd.valid()) {
    return std::string();
  }
  char buf[kMaxLineBytes + 1];
  const size_t n = clirt::readFull(fd.get(), buf, sizeof buf);
  const char* newline = static_cast<const char*>(std::memchr(buf, '\n', n));
  if (newline != nullptr) {
    return std::string(buf, static_cast<size_t>(newline - buf));
  }
  return n <= kMaxLineBytes ? std::string(buf, n) : std::string();
}

int leadingNumber(const std::string& text) {
  return static_cast<int>(strtol(text.c_str(), nullptr, 10));
}

}  // namespace

bool IsSysPowerOnRecord(int& value) {
  const char* path = "/QNT/log/runlog/sys_power_on_record";
  if (access(path, F_OK) != 0) {
    return false;
  }
  value = leadingNumber(firstLine(path));
  return true;
}

bool IsSysPowerOnRecordSenior(int& value, std::string& text) {
  if (access(kPowerOnRecordPath.c_str(), F_OK) != 0) {
    return false;
  }
  const std::string line = firstLine(kPowerOnRecordPath.c_str());
  const std::string::size_type blank = line.find(' ');
  if (blank == std::string::npos) {
    value = leadingNumber(line);
    text.clear();
  } else {
    value = leadingNumber(line.substr(0, blank));
    text = line.substr(blank + 1);
  }
  return true;
}
