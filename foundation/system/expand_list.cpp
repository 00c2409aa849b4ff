#include <clirt/debug_kit.h>
#include <clirt/string_util.h>
#include <clirt/system_helpers.h>

#include <cstdint>
#include <cstdlib>

namespace {

// One call expands ranges into at most this many items, so a typing error
// such as A.1-999999999, or many large ranges, cannot exhaust memory.
constexpr int64_t kMaxRangeItems = 1000000;

int32_t number(const std::string& text) {
  return static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
}

// The three characters from index 3 read as a number; substr throws
// std::out_of_range for a text shorter than 3, which callers rely on.
int32_t tagOf(const std::string& text) { return number(text.substr(3, 3)); }

// Appends first..second, or gives false for a range that cannot be expanded
// or holds more than budget items (the count the call may still produce).
bool expandRange(const std::string& first, const std::string& last, std::vector<std::string>& out,
                 int64_t& budget) {
  const std::string::size_type dot = first.find('.');
  if (dot == std::string::npos) {
    return false;
  }
  const std::string second = first.substr(0, dot + 1) + last;
  const int32_t firstTag = tagOf(first);
  const int32_t secondTag = tagOf(second);
  const int32_t a = number(first.substr(dot + 1));
  const int32_t b = number(second.substr(dot + 1));
  if (firstTag != secondTag || b <= a) {
    return false;
  }
  const int64_t count = static_cast<int64_t>(b) - a + 1;
  if (count > budget) {
    return false;
  }
  budget -= count;
  const std::string prefix = first.substr(0, dot) + ".";
  for (int64_t i = a; i <= b; ++i) {
    out.push_back(prefix + std::to_string(i));
  }
  return true;
}

}  // namespace

int ExpandList(const std::vector<std::string>& in, std::vector<std::string>& out) {
  CZURDebugKitGuard trace(3, "ExpandList");
  int64_t budget = kMaxRangeItems;
  for (const std::string& item : in) {
    std::vector<std::string> pieces;
    splitString_Escape(item, pieces, "-", true);
    if (pieces.empty()) {
      return -1;
    }
    if (pieces.size() == 1) {
      out.push_back(pieces[0]);
    } else if (!expandRange(pieces[0], pieces[1], out, budget)) {
      return -1;
    }
  }
  return 0;
}
