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
}

}  // namespace
