#include "core/crypto/hex_text.h"

namespace clirt {

std::string bytesToHex(const unsigned char* bytes, size_t count, bool upperCase) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  const char* digits = upperCase ? kUpper : kLower;
  std::string hex;
  // Null input gives an empty string, whatever count says.
  if (bytes == nullptr) {
    return hex;
  }
  hex.resize(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // High half first: 0xA7 becomes "a7", or "A7" with upperCase.
    hex[2 * i] = digits[bytes[i] >> 4];
    hex[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return hex;
}

bool allHexDigits(const char* text, size_t len) { return hexRunLength(text, len) == len; }

size_t hexRunLength(const char* text, size_t max) {
  size_t len = 0;
  for (; len < max; ++len) {
    const char c = text[len];
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) {
      break;
    }
  }
  return len;
}

}  // namespace clirt
