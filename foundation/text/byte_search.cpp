#include "foundation/text/byte_search.h"

#include <string.h>

namespace clirt {

std::string::size_type findBytes(const std::string& text, const std::string& pattern,
                                 std::string::size_type from) {
  if (from > text.size()) {
    return std::string::npos;
  }
  if (pattern.empty()) {
    return from;
  }
  const void* hit = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  if (hit == nullptr) {
    return std::string::npos;
  }
  return static_cast<std::string::size_type>(static_cast<const char*>(hit) - text.data());
}

}  // namespace clirt
