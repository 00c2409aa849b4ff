#include <clirt/string_util.h>

#include "support/comma_locale.h"
#include "support/fork_child.h"
#include "support/growth.h"
#include "support/latin1_ctype.h"
#include "support/memory_cap.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

TEST(Strip, LeftRightAndTrim) {
  // The second argument is a set of characters, so " \t" strips blanks and tabs in any order. Null
  // text gives an empty string, and a null set strips nothing.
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
  // Unlike trim, which returns its result, these two change the string itself.
  std::string text = "  x  ";
  trimLeft(text);
  EXPECT_EQ(text, "x  ");
  trimRight(text);
  EXPECT_EQ(text, "x");
}

// A table of the set's bytes strips what a search of the set for each byte
// strips.
TEST(Strip, RightStripMatchesTheSetSearch) {
  const auto bySearch = [](const std::string& text, const std::string& set) {
    std::size_t len = text.size();
    while (len > 0 && std::strchr(set.c_str(), text[len - 1]) != nullptr) {
      --len;
    }
    return text.substr(0, len);
  };
  clirt_test::RandomText randomText(std::string("ab \xe4\xff", 5), 3);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = randomText(8);
    const std::string set = randomText(4);
    ASSERT_EQ(rStrStrip(text.c_str(), set.c_str()), bySearch(text, set))
        << "'" << text << "' set '" << set << "'";
  }
}

// A long set: each byte of the text is looked up at once, not in the set.
TEST(Strip, LongSetCostsLinearTime) {
  for (const bool right : {true, false}) {
    const double ratio = clirt_test::growth(10000, 100000, [right](std::size_t n) {
      const std::string text(n, 'a');
      const std::string set = std::string(n, 'b') + "a";
      return [text, set, right] {
        ASSERT_EQ(
            right ? rStrStrip(text.c_str(), set.c_str()) : lStrStrip(text.c_str(), set.c_str()),
            "");
      };
    });
    // Ten times the bytes: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << (right ? "rStrStrip" : "lStrStrip");
  }
}

TEST(NumberText, IsNumAndIsPointNum) {
  struct Case {
    const char* text;
    char end;
    bool num;
    bool pointNum;
  };
  const std::vector<Case> cases = {
      {"12 ", ' ', true, true},      {"12", ' ', false, false},   {"-", '\0', false, false},
      {"", '\0', true, true},        {"-12", '\0', true, true},   {"1a", '\0', false, false},
      {"- ", ' ', false, false},     {"12,3", ',', true, true},   {"1.5", '\0', false, true},
      {"-0.25", '\0', false, true},  {".5", '\0', false, false},  {"3.", '\0', false, false},
      {"1.2.3", '\0', false, false}, {"-.5", '\0', false, false}, {"--1", '\0', false, false},
      {"\xb2", '\0', false, false},  {" 1", '\0', false, false},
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
  // Such a byte is negative where char is signed, and the standard tolower is undefined for
  // negative values other than EOF.
  EXPECT_TRUE(CHAR_CASE_EQUAL('\xc4', '\xc4'));

  // The addresses are compared, so the pairs must refer to the shared comparison objects and not
  // to copies.
  EXPECT_EQ(STR_EQUAL_PRE.getStrEqu(), &STR_EQUAL);
  EXPECT_EQ(STR_EQUAL_PRE.getCharEqu(), &CHAR_EQUAL);
  EXPECT_EQ(STR_CASE_EQUAL_PRE.getStrEqu(), &STR_CASE_EQUAL);
  EXPECT_EQ(STR_CASE_EQUAL_PRE.getCharEqu(), &CHAR_CASE_EQUAL);
  // Calls go through the virtual operator.
  const vequal_to<std::string>& base = STR_CASE_EQUAL;
  EXPECT_TRUE(base("ABC", "abc"));
}

TEST(Search, FindCaseAndPrefixes) {
  // The result is the offset of the first match. An empty pattern matches at 0, and one longer
  // than the text gives npos.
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
  // The letters are taken from the first text: all three agree on three characters regardless of
  // case, and "Show" supplies "Sho".
  EXPECT_EQ(findPrefix(texts, STR_CASE_EQUAL_PRE), "Sho");
  texts = {"", "a"};
  EXPECT_EQ(findPrefix(texts, STR_EQUAL_PRE), "");
  texts.clear();
  EXPECT_EQ(findPrefix(texts, STR_EQUAL_PRE), "");
}

// A predicate of the host's: equal when the texts have the same length.
class SameLength : public vequal_to<std::string> {
 public:
  bool operator()(const std::string& a, const std::string& b) const override {
    return a.size() == b.size();
  }
};

// Every candidate is what the definition compares: the string predicate on
// text.substr(i, part length) and part; definition stands in for the
// predicate of pred, or is it.
void expectFindsWhatTheDefinitionFinds(const CStrEqualPred& pred,
                                       const vequal_to<std::string>& definition,
                                       const std::string& alphabet) {
  clirt_test::RandomText randomText(alphabet, 7);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = randomText(12);
    const std::string part = randomText(5);
    std::string::size_type expected = std::string::npos;
    for (std::size_t i = 0; part.size() <= text.size() && i <= text.size() - part.size(); ++i) {
      if (definition(text.substr(i, part.size()), part)) {
        expected = i;
        break;
      }
    }
    ASSERT_EQ(findCase(text, part, pred), expected)
        << "text '" << text << "' part '" << part << "'";
  }
}

// The library's predicates and a host's alike.
TEST(Search, FindCaseFindsWhatTheDefinitionFinds) {
  const SameLength sameLength;
  const CStrEqualPred hostPred = {&sameLength, &CHAR_EQUAL};
  for (const CStrEqualPred* pred : {&STR_EQUAL_PRE, &STR_CASE_EQUAL_PRE, &hostPred}) {
    expectFindsWhatTheDefinitionFinds(*pred, *pred->getStrEqu(), std::string("aAb\0\xc4", 5));
  }
}

// strcasecmp as the C library compares in the process's locale: tolower of
// each byte up to the first NUL. (Sanitizer runtimes put a strcasecmp of
// their own in its place, which folds ASCII letters only.)
class LocaleCaseEqual : public vequal_to<std::string> {
 public:
  bool operator()(const std::string& a, const std::string& b) const override {
    for (std::size_t i = 0;; ++i) {
      const unsigned char x = static_cast<unsigned char>(a.c_str()[i]);
      const unsigned char y = static_cast<unsigned char>(b.c_str()[i]);
      if (std::tolower(x) != std::tolower(y)) {
        return false;
      }
      if (x == '\0') {
        return true;
      }
    }
  }
};

// Ignoring case folds what the process's locale folds, bytes above 127
// included.
TEST(Search, FindCaseIgnoresCaseAsALatin1LocaleFolds) {
  const clirt_test::ScopedLatin1CType latin1;
  if (!latin1.ok()) {
    GTEST_SKIP() << "no Latin-1 locale: localedef or the locale sources (package locales) missing";
  }
  EXPECT_EQ(findCase("Gr\xfc\xdf \xc4RGER", "\xe4rger", STR_CASE_EQUAL_PRE), 5u);
  EXPECT_EQ(findCase("Gr\xfc\xdf \xc4RGER", "\xe4rger", STR_EQUAL_PRE), std::string::npos);
  expectFindsWhatTheDefinitionFinds(STR_CASE_EQUAL_PRE, LocaleCaseEqual(),
                                    std::string("aA\xc4\xe4\xdf\xde\xfe\xff\0", 9));
}

// A part that nearly matches at every index: the library's predicates
// search in time linear in the texts.
TEST(Search, FindCaseGrowsLinearly) {
  for (const CStrEqualPred* pred : {&STR_EQUAL_PRE, &STR_CASE_EQUAL_PRE}) {
    const double ratio = clirt_test::growth(20000, 200000, [pred](std::size_t n) {
      std::string text(n, 'a');
      const std::string part = std::string(n / 2 - 1, 'a') + "b";
      text.back() = 'B';
      return [text, part, pred] {
        ASSERT_EQ(findCase(text, part, *pred),
                  pred == &STR_EQUAL_PRE ? std::string::npos : text.size() - part.size());
      };
    });
    // Ten times the bytes: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << (pred == &STR_EQUAL_PRE ? "exact" : "ignoring case");
  }
}

// The bytes of private writable memory this process maps now (VmData).
std::size_t mappedDataBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kib = 0;
  while (status >> key) {
    if (key == "VmData:") {
      status >> kib;
      break;
    }
  }
  return kib << 10;
}

// Searching a text for a part of its own size takes no memory that grows
// with them: a search table of 8 bytes per byte of a 64 MiB part would not
// fit under the cap.
TEST(Search, FindCaseHoldsNoMemoryThatGrowsWithTheTexts) {
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    const std::string text(64 << 20, 'a');
    const std::string part = text;
    clirt_test::capChildMemory(mappedDataBytes() + (16 << 20));
    std::string report;
    try {
      for (const CStrEqualPred* pred : {&STR_EQUAL_PRE, &STR_CASE_EQUAL_PRE}) {
        if (findCase(text, part, *pred) != 0) {
          report += "not found; ";
        }
      }
    } catch (const std::bad_alloc&) {
      report += "out of memory";
    }
    return report;
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.report, "");
}

TEST(Join, CountsAndSeparators) {
  const std::vector<std::string> parts{"a", "b", "c"};
  // The old content shows that joinString replaces its output instead of appending.
  std::string out = "old";
  joinString(parts, out, "-", 2);
  EXPECT_EQ(out, "a-b");
  // A count of 0 means no limit, and one beyond the number of parts takes them all.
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
  EXPECT_EQ(ToLowerCase("AbC\xc4"
                        "1"),
            "abc\xc4"
            "1");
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
  // A slash is put between the parts even after an existing one, giving "/a//x", but not after a
  // trailing backslash. An absolute name is returned alone, and an empty directory gives a path
  // from the root.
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
  // Tokens are appended, and runs of delimiters or those at the ends produce no empty ones.
  split.getTokens(tokens);
  EXPECT_EQ(tokens, (std::vector<std::string>{"kept", "a", "bc"}));
  // begin() restarts from the untouched source text.
  EXPECT_STREQ(split.begin(), "a");
  EXPECT_STREQ(split.nextToken(), "bc");
  EXPECT_EQ(split.nextToken(), nullptr);
  // strtok would write NULs into the text it splits; here the caller's text must stay whole.
  EXPECT_STREQ(text, ",,a,,bc,");
}

TEST(StrSplit, NullAndEmptyYieldNothing) {
  CStrSplit noText(nullptr, ",");
  EXPECT_EQ(noText.begin(), nullptr);
  EXPECT_EQ(noText.nextToken(), nullptr);
  // Null delimiters give no tokens at all, not the whole text as one.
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
