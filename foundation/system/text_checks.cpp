#include <clirt/constants.h>
#include <clirt/system_helpers.h>

unsigned int RemoveChar(std::string& s, const std::string& token, const unsigned long& start,
                        const unsigned long& len) {
  const std::string::size_type t = token.size();
  if (t == 0) {
    return 0;
  }
  const unsigned long rangeEnd = start + (len != 0 ? len : s.size());
  // The repeats are counted first and cut once: erasing them one at a time
  // would move the rest of the text for each.
  std::string::size_type front = 0;
  if (start == 0 && rangeEnd >= t) {
    while (front + t <= s.size() && s.compare(front, t, token) == 0) {
      front += t;
    }
  }
  std::string::size_type back = s.size();
  // The end is stripped only while it lies within the range; cutting never
  // moves it out again.
  if (s.size() - front <= rangeEnd) {
    while (back - front >= t && s.compare(back - t, t, token) == 0) {
      back -= t;
    }
  }
  const auto removed = static_cast<unsigned int>((front + s.size() - back) / t);
  s.erase(back);
  s.erase(0, front);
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
