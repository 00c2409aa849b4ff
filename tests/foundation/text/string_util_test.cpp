#include <clirt/string_util.h>

#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Strip, LeftRightAndTrim) {
  EXPECT_EQ(rStrStrip("  ", " "), "");
  EXPECT_EQ(rStrStrip("ab  ", " "), "ab");
  EXPECT_EQ(rStrStrip(" a b ", " "), " a b");
  EXPECT_EQ(lStrStrip("\t x", " \t"), "x");
  EXPECT_EQ(lStrStrip("", " "), "");
  EXPECT_EQ(lStrStrip("xx", ""), "xx");
  EXPECT_EQ(lStrStrip(nullptr, " "), "");
  EXPECT_EQ(rStrStrip("ab", nullptr), "ab");

  EXPECT_EQ(trim(" \t\r\na b\n\v\f "), "a b");
  EXPECT_EQ(trim("   "), "");
  // Bytes above 0x7f must be handled as unsigned and are not white space.
  EXPECT_EQ(trim("\xa0x\xa0"), "\xa0x\xa0");
  std::string text = "  x  ";
  trimLeft(text);
  EXPECT_EQ(text, "x  ");
  trimRight(text);
  EXPECT_EQ(text, "x");
}

TEST(NumberText, IsNumAndIsPointNum) {
  struct Case {
    const char* text;
    char end;
    bool num;
    bool pointNum;
  };
  const std::vector<Case> cases = {
      {"12 ", ' ', true, true},   {"12", ' ', false, false},  {"-", '\0', false, false},
      {"", '\0', true, true},     {"-12", '\0', true, true},  {"1a", '\0', false, false},
      {"- ", ' ', false, false},  {"12,3", ',', true, true},  {"1.5", '\0', false, true},
      {"-0.25", '\0', false, true}, {".5", '\0', false, false}, {"3.", '\0', false, false},
      {"1.2.3", '\0', false, false}, {"-.5", '\0', false, false}, {"--1", '\0', false, false},
      {"\xb2", '\0', false, false}, {" 1", '\0', false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNum(c.text, c.end), c.num) << c.text;
    EXPECT_EQ(isPointNum(c.text, c.end), c.pointNum) << c.text;
  }
  EXPECT_TRUE(isNum("42"));
  EXPECT_FALSE(isNum(nullptr, '\0'));
}

TEST(Predicates, ExactAndCaseInsensitive) {
  EXPECT_TRUE(STR_EQUAL("", ""));
  EXPECT_FALSE(STR_EQUAL(std::string("a\0b", 3), std::string("a\0c", 3)));
  EXPECT_FALSE(STR_EQUAL("ab", "abc"));
  // strcasecmp stops at an embedded NUL.
  EXPECT_TRUE(STR_CASE_EQUAL(std::string("Ab\0x", 4), std::string("aB\0y", 4)));
  EXPECT_TRUE(CHAR_CASE_EQUAL('Q', 'q'));
  EXPECT_FALSE(CHAR_EQUAL('Q', 'q'));
  EXPECT_TRUE(CHAR_CASE_EQUAL('\xc4', '\xc4'));

  EXPECT_EQ(STR_EQUAL_PRE.getStrEqu(), &STR_EQUAL);
  EXPECT_EQ(STR_EQUAL_PRE.getCharEqu(), &CHAR_EQUAL);
  EXPECT_EQ(STR_CASE_EQUAL_PRE.getStrEqu(), &STR_CASE_EQUAL);
  EXPECT_EQ(STR_CASE_EQUAL_PRE.getCharEqu(), &CHAR_CASE_EQUAL);
  // Calls go through the virtual operator.
  const vequal_to<std::string>& base = STR_CASE_EQUAL;
  EXPECT_TRUE(base("ABC", "abc"));
}

TEST(Search, FindCaseAndPrefixes) {
  EXPECT_EQ(findCase("Hello World", "WORLD", STR_CASE_EQUAL_PRE), 6u);
  EXPECT_EQ(findCase("Hello World", "WORLD", STR_EQUAL_PRE), std::string::npos);
  EXPECT_EQ(findCase("ab", "abc", STR_EQUAL_PRE), std::string::npos);
  EXPECT_EQ(findCase("ab", "", STR_EQUAL_PRE), 0u);
  EXPECT_EQ(findCase("abab", "ab", STR_EQUAL_PRE), 0u);
  EXPECT_EQ(findCase("xab", "ab", STR_EQUAL_PRE), 1u);

  EXPECT_EQ(comPrefixLen("abc", "ABx", STR_CASE_EQUAL_PRE), 2u);
  EXPECT_EQ(comPrefixLen("abc", "", STR_EQUAL_PRE), 0u);
  EXPECT_EQ(findPrefix("abc", "abd", STR_EQUAL_PRE), "ab");

  std::vector<std::string> texts{"abc", "abd", "ab"};
  EXPECT_EQ(findPrefix(texts, STR_EQUAL_PRE), "ab");
  texts = {"solo"};
  EXPECT_EQ(findPrefix(texts, STR_EQUAL_PRE), "solo");
  texts = {"Show", "SHOP", "shoe"};
  EXPECT_EQ(findPrefix(texts, STR_CASE_EQUAL_PRE), "Sho");
  texts = {"", "a"};
  EXPECT_EQ(findPrefix(texts, STR_EQUAL_PRE), "");
  texts.clear();
  EXPECT_EQ(findPrefix(texts, STR_EQUAL_PRE), "");
}

TEST(Join, CountsAndSeparators) {
  const std::vector<std::string> parts{"a", "b", "c"};
  std::string out = "old";
  joinString(parts, out, "-", 2);
  EXPECT_EQ(out, "a-b");
  joinString(parts, out, "-", 0);
  EXPECT_EQ(out, "a-b-c");
  joinString(parts, out, "-", 3);
  EXPECT_EQ(out, "a-b-c");
  joinString(parts, out, ", ", 9);
  EXPECT_EQ(out, "a, b, c");
  joinString({}, out, "-", 0);
  EXPECT_EQ(out, "");
}

TEST(Conversions, LowerCaseAndHex) {
  EXPECT_EQ(ToLowerCase("AbC\xc4" "1"), "abc\xc4" "1");
  EXPECT_EQ(ToHexString(255), "0xff");
  EXPECT_EQ(ToHexString(-1), "0xffffffffffffffff");
  EXPECT_EQ(ToHexString(0), "0x0");
  EXPECT_EQ(ToHexString(0x1000), "0x1000");
  const clirt_test::ScopedCommaLocale comma;  // its digit grouping must not apply
  EXPECT_EQ(ToHexString(0x123456), "0x123456");
}

TEST(Paths, JoinDirectoryAndName) {
  EXPECT_FALSE(isAbsolutePath(""));
  EXPECT_TRUE(isAbsolutePath("/x"));
  EXPECT_FALSE(isAbsolutePath("x/"));
  EXPECT_EQ(getFullPath("", "x"), "/x");
  EXPECT_EQ(getFullPath("dir\\", "x"), "dir\\x");
  EXPECT_EQ(getFullPath("/a/", "x"), "/a//x");
  EXPECT_EQ(getFullPath("/a", "/b"), "/b");
  EXPECT_EQ(getFullPath("/a", "b/c"), "/a/b/c");
}

TEST(StrSplit, TokensLikeStrtok) {
  const char* text = ",,a,,bc,";
  CStrSplit split(text, ",");
  std::vector<std::string> tokens{"kept"};
  split.getTokens(tokens);
  EXPECT_EQ(tokens, (std::vector<std::string>{"kept", "a", "bc"}));
  // begin() restarts from the untouched source text.
  EXPECT_STREQ(split.begin(), "a");
  EXPECT_STREQ(split.nextToken(), "bc");
  EXPECT_EQ(split.nextToken(), nullptr);
  EXPECT_STREQ(text, ",,a,,bc,");
}

TEST(StrSplit, NullAndEmptyYieldNothing) {
  CStrSplit noText(nullptr, ",");
  EXPECT_EQ(noText.begin(), nullptr);
  EXPECT_EQ(noText.nextToken(), nullptr);
  CStrSplit noDelim("a,b", nullptr);
  std::vector<std::string> tokens;
  noDelim.getTokens(tokens);
  EXPECT_TRUE(tokens.empty());
  CStrSplit empty("", ",");
  EXPECT_EQ(empty.begin(), nullptr);
  // Before any begin() there is no pass to continue.
  CStrSplit fresh("a", ",");
  EXPECT_EQ(fresh.nextToken(), nullptr);
}

}  // namespace
