/*
 * Prints messages to standard output up to their first zero byte, ignoring level.
 */
#include <clirt/debug_devices.h>

#include <iostream>

int CZURStdOutDebugDev::output(const char* data, unsigned long len, EDebugLevel) {
  if (data == nullptr) {
    std::cout.setstate(std::ios_base::badbit);
    return 0;
  }
  std::cout << data;
  return static_cast<int>(len);
}
