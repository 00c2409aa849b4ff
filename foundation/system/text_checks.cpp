/*
 * Strips repeated tokens from the ends of a text, tests characters against a set and maps view
 * names to numbers.
 */
#include <clirt/constants.h>
#include <clirt/system_helpers.h>

unsigned int RemoveChar(std::string& s, const std::string& token, const unsigned long& start,
                        const unsigned long& len) {
  const std::string::size_type t = token.size();
  if (t == 0) {
    return 0;
  }
  // A len of 0 means the original size: with start 0, "--a-" loses three dashes and becomes "a".
  const unsigned long rangeEnd = start + (len != 0 ? len : s.size());
  unsigned int removed = 0;
  while (s.find(token, start) == 0 && rangeEnd >= t) {
    s.erase(0, t);
    ++removed;
  }
  while (s.size() >= t && s.size() <= rangeEnd && s.compare(s.size() - t, t, token) == 0) {
    s.erase(s.size() - t);
    ++removed;
  }
  return removed;
}

bool StracCordChar(const std::string& s, const std::string& set) {
  for (char c : s) {
    if (set.find(c) == std::string::npos) {
      return false;
    }
  }
  // An empty text passes too.
  return true;
}

int ViewMapping2Enum(const std::string& view) {
  if (view == USER_VIEW) {
    return 0;
  }
  if (view == ENGINEER_VIEW) {
    return 1;
  }
  return 2;
}
