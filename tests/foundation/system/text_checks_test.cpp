#include <clirt/system_helpers.h>

#include "support/growth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RemoveChar, StripsTokenAtBothEnds) {
  struct Case {
    const char* text;
    const char* token;
    unsigned long start;
    unsigned long len;
    const char* left;
    unsigned int removed;
  };
  const Case cases[] = {
      {"  ab  ", " ", 0, 0, "ab", 4},
      {"abab", "ab", 0, 0, "", 2},
      {"ab", "", 0, 0, "ab", 0},  // an empty token removes nothing
      {"", " ", 0, 0, "", 0},
      {" a b ", " ", 0, 0, "a b", 2},      // inner blanks stay
      {"xx", "xxx", 0, 0, "xx", 0},        // token longer than the text
      {"  ab  ", " ", 1, 0, "  ab", 2},    // a non-zero start strips the end only
      {"  ab  ", " ", 1, 3, "  ab  ", 0},  // the end lies beyond start + len
      {"  ab  ", " ", 0, 3, "ab  ", 2},    // the end lies beyond the range after the front
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(RemoveChar(s, c.token, c.start, c.len), c.removed) << '"' << c.text << '"';
    EXPECT_EQ(s, c.left) << '"' << c.text << '"';
  }
}

// Repeats at either end are cut at once, however many there are.
TEST(RemoveChar, ManyRepeatsCostLinearTime) {
  for (const std::string token : {" ", "ab"}) {
    const double ratio = clirt_test::growth(100000, 1000000, [&token](std::size_t n) {
      std::string text;
      for (std::size_t i = 0; i < n; ++i) {
        text += token;
      }
      text = text + "x" + text;
      return [text, token, n] {
        std::string s = text;
        ASSERT_EQ(RemoveChar(s, token, 0, 0), 2 * n);
        ASSERT_EQ(s, "x");
      };
    });
    // Ten times the repeats: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << "token '" << token << "'";
  }
}

TEST(StracCordChar, EveryCharacterMustBeInTheSet) {
  EXPECT_TRUE(StracCordChar("", "ab"));
  EXPECT_TRUE(StracCordChar("", ""));
  EXPECT_TRUE(StracCordChar("0719", "0123456789"));
  EXPECT_FALSE(StracCordChar("abc", "ab"));
  EXPECT_FALSE(StracCordChar("1a", "0123456789"));
  EXPECT_FALSE(StracCordChar(" 5", "0123456789"));
  EXPECT_FALSE(StracCordChar("a", ""));
  EXPECT_FALSE(StracCordChar(std::string("1\0", 2), "0123456789"));
}

}  // namespace
