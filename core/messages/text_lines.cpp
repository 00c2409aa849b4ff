#include "core/messages/text_lines.h"

#include <time.h>

#include <cerrno>
#include <cstring>

namespace clirt {

std::string trimLineBytes(const std::string& text) {
  static const char kTrimSet[] = " \t\r\n";
  const char* begin = text.c_str();
  const char* end = begin + std::strlen(begin);
  while (begin < end && std::strchr(kTrimSet, *begin) != nullptr) {
    ++begin;
  }
  while (end > begin && std::strchr(kTrimSet, end[-1]) != nullptr) {
    --end;
  }
  return std::string(begin, end);
}

void sleepOneSecond() {
  timespec pause{1, 0};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void warnThroughGuard(CZURDebugKitGuard& guard, unsigned long long logCode, const char* where,
                      unsigned int line, const std::string& message) {
  guard.setFailed();
  if (guard.kit() != nullptr) {
    guard.kit()->warn(logCode, where, line, message);
  }
}

}  // namespace clirt
