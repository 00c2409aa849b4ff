#include <clirt/system_helpers.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The record is written by the system; the library only reads its first line.
const std::string kPowerOnRecordPath = "/QNT/log/runlog/sys_power_on_record";

// The first line of the record, empty when it cannot be read. Opened
// close-on-exec, so a command another thread starts meanwhile cannot inherit it.
std::string firstLine(const char* path) {
  std::string line;
  const std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path, "re"), &std::fclose);
  if (in) {
    for (int c = std::getc(in.get()); c != EOF && c != '\n'; c = std::getc(in.get())) {
      line.push_back(static_cast<char>(c));
    }
  }
  return line;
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
