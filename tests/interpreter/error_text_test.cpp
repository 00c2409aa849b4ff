#include "interpreter/error_text.h"

#include "interpreter/limits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using clirt::interp::kMaxQuotedBytes;
using clirt::interp::quoted;

TEST(ErrorText, ControlCharactersAreEscaped) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"ab", "ab"},
      {"", ""},
      {"%s%n a\\b", "%s%n a\\b"},
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
      {"x\n[2027-01-03 22:00:00][ERR][FORGED]", "x\\n[2027-01-03 22:00:00][ERR][FORGED]"},
      {"\r\t", "\\r\\t"},
      {"\0\x01\x1B\x1F\x7F"s, "\\x00\\x01\\x1B\\x1F\\x7F"},
      // C1 controls and the Unicode line and paragraph separators written in
      // UTF-8, which some log readers break lines on; other non-ASCII bytes
      // (a no-break space, a lone 0x9B) and backslashes stay as they are.
      {"a\u0085[FORGED]\u0080\u009F", "a\\xC2\\x85[FORGED]\\xC2\\x80\\xC2\\x9F"},
      {"a\u2028b\u2029", "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9"},
      {"\xC2\xA0\xC2\x7F\x9B\xE2\x80\xAA\xE2\x80", "\xC2\xA0\xC2\\x7F\x9B\xE2\x80\xAA\xE2\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quoted(c.text), c.quoted);
  }
}

TEST(ErrorText, LongTextsAreCut) {
  const std::string fits(kMaxQuotedBytes, 'a');
  EXPECT_EQ(quoted(fits), fits);
  EXPECT_EQ(quoted(fits + "b"),
            fits + "...(cut from " + std::to_string(kMaxQuotedBytes + 1) + " bytes)");
  EXPECT_EQ(quoted(std::string(1024 * 1024, 'y')),
            std::string(kMaxQuotedBytes, 'y') + "...(cut from 1048576 bytes)");
  std::string escapes;
  for (std::size_t i = 0; i < kMaxQuotedBytes; ++i) {
    escapes += "\\n";
  }
  EXPECT_EQ(quoted(std::string(300, '\n')), escapes + "...(cut from 300 bytes)");
  // A sequence the cut divides is not escaped: what is kept of it breaks nothing.
  EXPECT_EQ(quoted(std::string(kMaxQuotedBytes - 1, 'a') + "\xC2\x85"),
            std::string(kMaxQuotedBytes - 1, 'a') + "\xC2...(cut from " +
                std::to_string(kMaxQuotedBytes + 1) + " bytes)");
}

}  // namespace
