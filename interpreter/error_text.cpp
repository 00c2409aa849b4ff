#include "interpreter/error_text.h"

#include "foundation/text/log_escape.h"
#include "interpreter/limits.h"

#include <algorithm>

namespace clirt {
namespace interp {

std::string quoted(const std::string& text) {
  const std::size_t kept = std::min(text.size(), kMaxQuotedBytes);
  std::string out;
  out.reserve(kept + 32);
  appendLogEscaped(out, text, kept, ZeroByte::kHex);
  if (kept < text.size()) {
    out += "...(cut from " + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

}  // namespace interp
}  // namespace clirt
