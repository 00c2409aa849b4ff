#include "foundation/text/log_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using clirt::ZeroByte;

// One rule for every log line: control bytes, C1 controls and the Unicode
// line and paragraph separators are escaped; the zero byte is shown as the
// caller chose; the bytes of a sequence that the count cuts stay as they are.
TEST(LogEscape, EscapesEveryLineBreakingByte) {
  const struct {
    std::string text;
    size_t count;
    ZeroByte zero;
    std::string shown;
  } cases[] = {
      {"plain %s \\x", 100, ZeroByte::kBackslashZero, "plain %s \\x"},
      {"a\0b"s, 3, ZeroByte::kBackslashZero, "a\\0b"},
      {"a\0b"s, 3, ZeroByte::kHex, "a\\x00b"},
      {"\t\n\r\x01\x1B\x7F", 6, ZeroByte::kBackslashZero, "\\t\\n\\r\\x01\\x1B\\x7F"},
      {"n\u0085l\u2028p\u2029", 11, ZeroByte::kHex, "n\\xC2\\x85l\\xE2\\x80\\xA8p\\xE2\\x80\\xA9"},
      {"caf\xC3\xA9 \xC2\xA0 \xE2\x80\xAA", 12, ZeroByte::kHex,
       "caf\xC3\xA9 \xC2\xA0 \xE2\x80\xAA"},
      {"ab\u2028cd", 4, ZeroByte::kHex, "ab\xE2\x80"},
      {"ab\u2028cd", 5, ZeroByte::kHex, "ab\\xE2\\x80\\xA8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = ">";
    clirt::appendLogEscaped(out, c.text, c.count, c.zero);
    EXPECT_EQ(out, ">" + c.shown);
  }
  EXPECT_EQ(clirt::logEscaped("x\0\u0085"s), "x\\0\\xC2\\x85");
}

}  // namespace
