/*
 * Checks text up to an end character as a decimal number with an optional leading minus.
 */
#include "foundation/numbers/number_text.h"

#include <cctype>

namespace clirt {
namespace numbers {

bool numText(const char* text, char end, bool allowPoint) {
  const char* p = text;
  if (*p == '-') {
    ++p;
    if (*p == end) return false;
  }
  const char* first = p;
  bool point = false;
  bool lastWasPoint = false;
  for (; *p != end; ++p) {
    // Only one point, and only after a digit: "1.5" passes, while ".5", "1." and "1.2.3" fail.
    if (*p == '.' && allowPoint && p != first && !point) {
      point = true;
      lastWasPoint = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    lastWasPoint = false;
  }
  return !lastWasPoint;
}

}  // namespace numbers
}  // namespace clirt
