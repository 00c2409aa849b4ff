#include "interpreter/error_text.h"

#include "interpreter/limits.h"

#include <algorithm>

namespace clirt {
namespace interp {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The bytes at text[i] of a control character or line break written in
// UTF-8 that a log reader may break a line on: C1 controls (NEL among them)
// and U+2028, U+2029; 0 for anything else. Only sequences that end within
// the first end bytes count.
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

void appendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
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
    default:
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
  }
}

}  // namespace

std::string quoted(const std::string& text) {
  const std::size_t kept = std::min(text.size(), kMaxQuotedBytes);
  std::string out;
  out.reserve(kept + 32);
  for (std::size_t i = 0; i < kept; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (isControl(c)) {
      appendEscaped(out, c);
    } else if (std::size_t n = lineBreakingSequence(text, i, kept)) {
      for (std::size_t k = 0; k < n; ++k) {
        appendEscaped(out, static_cast<unsigned char>(text[i + k]));
      }
      i += n - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (kept < text.size()) {
    out += "...(cut from " + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

}  // namespace interp
}  // namespace clirt
