#include <clirt/string_util.h>

#include "support/growth.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Positions = std::vector<std::pair<unsigned int, unsigned int>>;

// One splitting case. Each position is the byte offset and length of the token with the same
// index.
struct SplitCase {
  std::string text;
  std::string separators;
  bool skipEmpty;
  std::vector<std::string> tokens;
  Positions positions;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, TokensAndPositions) {
  const SplitCase& c = GetParam();
  std::vector<std::string> tokens;
  Positions positions;
  splitString_Escape(c.text, tokens, positions, c.separators, c.skipEmpty);
  EXPECT_EQ(tokens, c.tokens);
  EXPECT_EQ(positions, c.positions);
  // Fresh vectors get room for exactly their tokens, runs of separators and
  // escapes notwithstanding.
  EXPECT_EQ(tokens.capacity(), tokens.size());
  EXPECT_EQ(positions.capacity(), positions.size());
  // A non-empty token is always the text cut at its position.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].empty()) {
      EXPECT_EQ(tokens[i], c.text.substr(positions[i].first, positions[i].second));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(SplitCase{"a,,b", ",", false, {"a", "", "b"}, {{0, 1}, {2, 0}, {3, 1}}},
                      SplitCase{"a,,b", ",", true, {"a", "b"}, {{0, 1}, {3, 1}}},
                      SplitCase{"a,", ",", false, {"a", ""}, {{0, 1}, {1, 0}}},
                      SplitCase{",", ",", false, {"", ""}, {{0, 0}, {0, 0}}},
                      SplitCase{",,", ",", false, {"", "", ""}, {{0, 0}, {1, 0}, {1, 0}}},
                      SplitCase{",a", ",", false, {"", "a"}, {{0, 0}, {1, 1}}},
                      SplitCase{",,a,,", ",", true, {"a"}, {{2, 1}}},
                      SplitCase{",", ",", true, {}, {}}, SplitCase{"", ",", false, {}, {}},
                      SplitCase{"", ",", true, {}, {}},
                      SplitCase{"a\\,b", ",", false, {"a\\,b"}, {{0, 4}}},
                      SplitCase{"a,\\", ",", false, {"a", "\\"}, {{0, 1}, {2, 1}}},
                      SplitCase{"x\\", ",", true, {"x\\"}, {{0, 2}}},
                      SplitCase{",\\\\,y", ",", true, {"\\\\", "y"}, {{1, 2}, {4, 1}}},
                      SplitCase{"a b,c", ", ", true, {"a", "b", "c"}, {{0, 1}, {2, 1}, {4, 1}}},
                      SplitCase{"a,b", "", false, {"a,b"}, {{0, 3}}},
                      SplitCase{std::string("a\0b", 3), "", false, {"a", "b"}, {{0, 1}, {2, 1}}},
                      SplitCase{"\xff,\x80", ",", false, {"\xff", "\x80"}, {{0, 1}, {2, 1}}}));

TEST(SplitString, AppendsAndFourArgumentFormMatches) {
  std::vector<std::string> tokens{"keep"};
  splitString_Escape("p q", tokens, " ", true);
  EXPECT_EQ(tokens, (std::vector<std::string>{"keep", "p", "q"}));
}

// Line after line into the same vectors: a call costs what its own text
// costs, not what the vectors already hold.
TEST(SplitString, AppendingToOneVectorGrowsLinearly) {
  const std::string line = "a,b,c,d,e,f,g,h";
  for (const bool withPositions : {false, true}) {
    const double ratio = clirt_test::growth(2000, 20000, [&](std::size_t lines) {
      return [&line, lines, withPositions] {
        std::vector<std::string> tokens;
        Positions positions;
        for (std::size_t i = 0; i < lines; ++i) {
          if (withPositions) {
            splitString_Escape(line, tokens, positions, ",", true);
          } else {
            splitString_Escape(line, tokens, ",", true);
          }
        }
        ASSERT_EQ(tokens.size(), lines * 8);
        ASSERT_EQ(tokens.back(), "h");
        ASSERT_EQ(positions.size(), withPositions ? lines * 8 : 0);
      };
    });
    // Ten times the lines: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << "with positions: " << withPositions;
  }
}

struct ListCase {
  std::string text;
  std::vector<std::string> values;
};

class ListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListTest, Expands) {
  std::vector<std::string> values;
  // The form without separators splits at commas and also expands ranges.
  splitString_Escape(GetParam().text, values);
  EXPECT_EQ(values, GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListTest,
    ::testing::Values(
        ListCase{"1,3-5", {"1", "3", "4", "5"}}, ListCase{"0x0a-0x0c", {"10", "11", "12"}},
        ListCase{"2,0x1-3,5-5", {"2", "1", "2", "3", "5"}}, ListCase{"7,5-2,9", {"7"}},
        ListCase{"4-1,6", {}}, ListCase{"-3", {"0", "1", "2", "3"}}, ListCase{",,7,", {"7"}},
        ListCase{"a\\,b,c", {"a\\,b", "c"}}, ListCase{"010-011", {"8", "9"}}, ListCase{"", {}},
        // Huge ranges stop the expansion instead of exhausting memory.
        ListCase{"1,1-18446744073709551615,2", {"1"}}, ListCase{"3,1--1", {"3"}},
        ListCase{"18446744073709551614-18446744073709551615",
                 {"18446744073709551614", "18446744073709551615"}}));

TEST(SplitList, BoundIsOneMillionItems) {
  std::vector<std::string> values{"first"};
  splitString_Escape("1-1000000", values);
  // 1000001 is the item already there plus 1000000 new ones, so earlier content does not count
  // towards the bound.
  ASSERT_EQ(values.size(), 1000001u);
  EXPECT_EQ(values.front(), "first");
  EXPECT_EQ(values.back(), "1000000");
  values.clear();
  // From 0 this is 1000001 items, and none of them is appended.
  splitString_Escape("0-1000000", values);
  EXPECT_TRUE(values.empty());
  // The bound holds for the whole list, not per range.
  values.clear();
  // "a", 600000 numbers and "b" make 600002. The second range would pass one million, so it adds
  // nothing and "c" is not reached.
  splitString_Escape("a,1-600000,b,1-600000,c", values);
  ASSERT_EQ(values.size(), 600002u);
  EXPECT_EQ(values[0], "a");
  EXPECT_EQ(values.back(), "b");
}

TEST(ParseEscape, Cases) {
  struct Case {
    std::string text, from, to;
    bool keepUnknown;
    int result;
    std::string after;
  };
  // A failure returns the index of the offending backslash, 2 for "ab\", but -1 when that index is
  // 0, since 0 means success. The text then stays as it was. keepUnknown accepts unknown escapes
  // but not a lone backslash at the end. In the last case 'b' has no partner in the shorter set
  // and is kept as unknown, while 'a' becomes 'x'.
  const std::vector<Case> cases = {
      {"a\\nb", "n", "\n", false, 0, "a\nb"},
      {"\\qx", "n", "\n", false, -1, "\\qx"},
      {"ab\\", "n", "\n", false, 2, "ab\\"},
      {"x\\\\y", "n", "\n", false, 0, "x\\y"},
      {"a\\qb", "n", "\n", true, 0, "a\\qb"},
      {"a\\qb", "n", "\n", false, 1, "a\\qb"},
      {"", "", "", false, 0, ""},
      {"\\", "", "", true, -1, "\\"},
      // Sets of unequal length must not read past the shorter one.
      {"\\b\\a\\\\", "ab", "x", true, 0, "\\bx\\"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(parseEscape(text, c.from, c.to, c.keepUnknown), c.result) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

TEST(AddEscape, EscapesSetAndBackslashAndRoundTrips) {
  std::string text = "x,y";
  addEscape(text, ",", ",");
  EXPECT_EQ(text, "x\\,y");

  const std::string original = "line1\nback\\slash,\n";
  text = original;
  // Characters of the second argument are written as a backslash plus the one at the same index in
  // the third. The backslash is doubled although no set names it. Parsing with the two sets
  // swapped undoes this.
  addEscape(text, "\n,", "n,");
  EXPECT_EQ(text, "line1\\nback\\\\slash\\,\\n");
  EXPECT_EQ(parseEscape(text, "n,", "\n,", false), 0);
  EXPECT_EQ(text, original);
}

// Gives the length after escaping the first so many characters, with -1 for the whole text. For
// "x,y" and 2 that is 'x' plus an escaped comma, so 3.
TEST(GetLenWithEscape, Cases) {
  EXPECT_EQ(getLenWithEscape("x,y", ",", -1), 4);
  EXPECT_EQ(getLenWithEscape("x,y", ",", 1), 1);
  EXPECT_EQ(getLenWithEscape("x,y", ",", 2), 3);
  EXPECT_EQ(getLenWithEscape("a\\b", "", -1), 4);
  EXPECT_EQ(getLenWithEscape("abc", ",", 0), 0);
  EXPECT_EQ(getLenWithEscape("", ",", -1), 0);
  // A count past the text is limited to the text.
  EXPECT_EQ(getLenWithEscape(",", ",", 50), 2);
}

TEST(Transfer, ReplacementsAndSpecialChars) {
  std::string text = "aaa";
  // Inserted text is not searched again, otherwise replacing "a" by "aa" would not end.
  EXPECT_EQ(Transferchar(text, "a", "aa"), 3u);
  EXPECT_EQ(text, "aaaaaa");
  text = "abab";
  EXPECT_EQ(Transferchar(text, "x", "y"), 0u);
  EXPECT_EQ(Transferchar(text, "", "y"), 0u);
  EXPECT_EQ(text, "abab");

  // In the second case the decoded "&" is not joined with the "#44;" behind it to form another
  // code.
  const std::vector<std::pair<std::string, std::string>> special = {
      {"1&#44;2&#38;3", "1,2&3"}, {"&#38;#44;", "&#44;"}, {"plain", "plain"}};
  for (const auto& c : special) {
    std::string t = c.first;
    TransferSpecialChar(t);
    EXPECT_EQ(t, c.second);
  }
}

// Replacing in place, searching again after each inserted text: the
// replacements as the definition makes them.
TEST(Transfer, ReplacesAsSearchingAfterEachInsertion) {
  const auto byDefinition = [](std::string& text, const std::string& from, const std::string& to) {
    unsigned int count = 0;
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
      ++count;
    }
    return count;
  };
  clirt_test::RandomText randomText("aab&#", 9);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = randomText(16);
    const std::string from = randomText(4);
    const std::string to = randomText(3);
    std::string ours = text;
    std::string expected = text;
    ASSERT_EQ(Transferchar(ours, from, to), byDefinition(expected, from, to))
        << "'" << text << "' '" << from << "' '" << to << "'";
    ASSERT_EQ(ours, expected) << "'" << text << "' '" << from << "' '" << to << "'";
  }
}

// A long search text that nearly matches everywhere, and many short hits.
TEST(Transfer, CostsLinearTime) {
  struct Case {
    const char* name;
    std::string (*from)(std::size_t n);
    unsigned int (*hits)(std::size_t n);
  };
  const Case cases[] = {
      {"n/2 a then b", [](std::size_t n) { return std::string(n / 2, 'a') + "b"; },
       [](std::size_t) { return 0u; }},
      {"n/2 a", [](std::size_t n) { return std::string(n / 2, 'a'); },
       [](std::size_t) { return 2u; }},
      {"aa", [](std::size_t) { return std::string("aa"); },
       [](std::size_t n) { return static_cast<unsigned int>(n / 2); }},
  };
  for (const Case& c : cases) {
    const double ratio = clirt_test::growth(20000, 200000, [&c](std::size_t n) {
      const std::string text(n, 'a');
      const std::string from = c.from(n);
      const unsigned int hits = c.hits(n);
      return [text, from, hits] {
        std::string t = text;
        ASSERT_EQ(Transferchar(t, from, "x"), hits);
      };
    });
    // Ten times the bytes: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << c.name;
  }
}

TEST(URLencode, Cases) {
  // The percent sign is encoded too, so encoding twice changes the text again: "%20" becomes
  // "%2520". A slash stays, and so do control bytes and bytes above 0x7f.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b%c/d", "a%20b%25c/d"},
      {"50%", "50%25"},
      {" \"#&()+,:;<=>?@\\|", "%20%22%23%26%28%29%2B%2C%3A%3B%3C%3D%3E%3F%40%5C%7C"},
      {"%20", "%2520"},
      {"~*'[]{}\x01\xe4", "~*'[]{}\x01\xe4"},
      {"", ""}};
  for (const auto& c : cases) {
    std::string t = c.first;
    URLencode(t);
    EXPECT_EQ(t, c.second);
  }
}

}  // namespace
