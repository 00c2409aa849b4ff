// The device interface's defaults and the simple output devices: null,
// standard output and syslog.
#include <clirt/debug_devices.h>

#include <syslog.h>

#include <iostream>

namespace {

// Indexed by level minus 1; levels 6 to 19 carry no level of their own.
constexpr int kPriorities[20] = {LOG_CRIT,    LOG_ERR,     LOG_WARNING, LOG_INFO,    LOG_DEBUG,
                                 LOG_WARNING, LOG_WARNING, LOG_WARNING, LOG_WARNING, LOG_WARNING,
                                 LOG_WARNING, LOG_WARNING, LOG_WARNING, LOG_WARNING, LOG_WARNING,
                                 LOG_WARNING, LOG_WARNING, LOG_WARNING, LOG_WARNING, LOG_DEBUG};

}  // namespace

CZURDebugDev::~CZURDebugDev() = default;
void CZURDebugDev::start(const std::string&, CZURConfig&) {}
void CZURDebugDev::stop() {}

int CZURNllDebugDev::output(const char*, unsigned long, EDebugLevel) { return 0; }

int CZURStdOutDebugDev::output(const char* data, unsigned long len, EDebugLevel) {
  if (data == nullptr) {
    std::cout.setstate(std::ios_base::badbit);
    return 0;
  }
  std::cout << data;
  return static_cast<int>(len);
}

int CZURSysLogDebugDev::output(const char* data, unsigned long len, EDebugLevel level) {
  const int index = static_cast<int>(level) - 1;
  const int priority = (index >= 0 && index < 20) ? kPriorities[index] : LOG_WARNING;
  syslog(priority, "[DIROZI]%s", data ? data : "");
  return static_cast<int>(len);
}
