#include "core/messages/text_lines.h"

#include <clirt/string_util.h>

#include <time.h>

#include <cerrno>

namespace clirt {

std::string trimLineBytes(const std::string& text) {
  static const char kTrimSet[] = " \t\r\n";
  return rStrStrip(lStrStrip(text.c_str(), kTrimSet).c_str(), kTrimSet);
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
