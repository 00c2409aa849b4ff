#include "interpreter/error_text.h"

#include "interpreter/limits.h"

#include <algorithm>

namespace clirt {
namespace interp {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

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
