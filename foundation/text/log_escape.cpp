#include "foundation/text/log_escape.h"

#include <algorithm>

namespace clirt {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length of the UTF-8 sequence at text[i] of a C1 control (NEL among
// them) or of U+2028, U+2029, when it ends before end; else 0.
std::size_t lineBreakingSequence(const std::string& text, std::size_t i, std::size_t end) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  if (at(i) == 0xC2 && i + 1 < end && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) {
    return 2;
  }
  if (at(i) == 0xE2 && i + 2 < end && at(i + 1) == 0x80 &&
      (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) {
    return 3;
  }
  return 0;
}

void appendHex(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

void appendControl(std::string& out, unsigned char c, ZeroByte zero) {
  switch (c) {
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\0':
      if (zero == ZeroByte::kBackslashZero) {
        out += "\\0";
        break;
      }
      appendHex(out, c);
      break;
    default:
      appendHex(out, c);
  }
}

}  // namespace

void appendLogEscaped(std::string& out, const std::string& text, std::size_t count, ZeroByte zero) {
  const std::size_t end = std::min(count, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (isControl(c)) {
      appendControl(out, c, zero);
    } else if (const std::size_t n = lineBreakingSequence(text, i, end)) {
      for (std::size_t k = 0; k < n; ++k) {
        appendHex(out, static_cast<unsigned char>(text[i + k]));
      }
      i += n - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string logEscaped(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  appendLogEscaped(shown, text, text.size(), ZeroByte::kBackslashZero);
  return shown;
}

}  // namespace clirt
