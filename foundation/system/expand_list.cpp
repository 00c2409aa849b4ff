#include <clirt/debug_kit.h>
#include <clirt/string_util.h>
#include <clirt/system_helpers.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// One call expands ranges into at most this many items, and at most this
// many bytes of item text, so a typing error such as A.1-999999999, a long
// prefix, or many large ranges cannot exhaust memory.
constexpr int64_t kMaxRangeItems = 1000000;
constexpr size_t kMaxRangeBytes = size_t{64} << 20;

// What one call may still produce.
struct Budget {
  int64_t items = kMaxRangeItems;
  size_t bytes = kMaxRangeBytes;
};

int32_t number(const std::string& text) {
  return static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
}

// The three characters from index 3 read as a number; substr throws
// std::out_of_range for a text shorter than 3, which callers rely on.
int32_t tagOf(const std::string& text) { return number(text.substr(3, 3)); }

// Appends first..second, or gives false, with out as it was, for a range
// that cannot be expanded or does not fit in what budget has left.
bool expandRange(const std::string& first, const std::string& last, std::vector<std::string>& out,
                 Budget& budget) {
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
  if (count > budget.items) {
    return false;
  }
  const std::string prefix = first.substr(0, dot) + ".";
  const size_t before = out.size();
  size_t bytes = budget.bytes;
  for (int64_t i = a; i <= b; ++i) {
    std::string item = prefix + std::to_string(i);
    if (item.size() > bytes) {
      out.resize(before);
      return false;
    }
    bytes -= item.size();
    out.push_back(std::move(item));
  }
  budget.items -= count;
  budget.bytes = bytes;
  return true;
}

}  // namespace

int ExpandList(const std::vector<std::string>& in, std::vector<std::string>& out) {
  CZURDebugKitGuard trace(3, "ExpandList");
  Budget budget;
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
