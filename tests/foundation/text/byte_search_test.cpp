#include "foundation/text/byte_search.h"

#include "support/growth.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Folds "A" into "a" and nothing else: the search must compare mapped
// bytes, never the bytes themselves.
unsigned char foldA(unsigned char c) { return c == 'A' ? 'a' : c; }

std::vector<std::size_t> everyOccurrence(const std::string& text, const std::string& part) {
  clirt::TwoWaySearch<unsigned char (*)(unsigned char)> search(part.data(), part.size(), foldA);
  std::vector<std::size_t> found;
  for (std::size_t at; (at = search.next(text.data(), text.size())) != std::string::npos;) {
    found.push_back(at);
  }
  return found;
}

std::vector<std::size_t> everyOccurrenceByDefinition(const std::string& text,
                                                     const std::string& part) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < part.size() && same; ++k) {
      same = foldA(static_cast<unsigned char>(text[i + k])) ==
             foldA(static_cast<unsigned char>(part[k]));
    }
    if (same) {
      found.push_back(i);
    }
  }
  return found;
}

// Few distinct bytes, so that patterns repeat, overlap and nearly match,
// the cases where the search skips ahead and remembers what matched.
TEST(TwoWaySearch, FindsEveryOccurrenceTheDefinitionFinds) {
  // Mostly "a" and "A", which fold alike.
  clirt_test::RandomText randomText(std::string("aAaAaAb\0\xff", 9), 5);
  for (int round = 0; round < 50000; ++round) {
    const std::string text = randomText(24);
    std::string part = randomText(7);
    if (part.empty()) {
      part = "a";
    }
    ASSERT_EQ(everyOccurrence(text, part), everyOccurrenceByDefinition(text, part))
        << "text '" << text << "' part '" << part << "'";
  }
  EXPECT_EQ(everyOccurrence("aAaa", "aa"), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(everyOccurrence("abab",
                            "abab"
                            "a"),
            std::vector<std::size_t>{});
}

// Restarted after each occurrence found, a few bytes on, it finds the
// first occurrence from there, as searching from that place finds it.
TEST(TwoWaySearch, FindsTheFirstOccurrenceFromWhereItRestarts) {
  clirt_test::RandomText randomText("aab", 8);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = randomText(24);
    const std::string part = "a" + randomText(4);
    clirt::TwoWaySearch search(part.data(), part.size(), [](unsigned char c) { return c; });
    std::size_t from = 0;
    for (;;) {
      const std::size_t found = search.next(text.data(), text.size());
      ASSERT_EQ(found, text.find(part, from)) << "'" << text << "' '" << part << "' " << from;
      if (found == std::string::npos) {
        break;
      }
      from = found + 1 + randomText.below(part.size());
      search.restartAt(from);
    }
  }
}

TEST(FindBytes, FindsFromAPlace) {
  const std::string text = "xabxab";
  EXPECT_EQ(clirt::findBytes(text, "ab"), 1u);
  EXPECT_EQ(clirt::findBytes(text, "ab", 2), 4u);
  EXPECT_EQ(clirt::findBytes(text, "ab", 5), std::string::npos);
  EXPECT_EQ(clirt::findBytes(text, "", 6), 6u);
  EXPECT_EQ(clirt::findBytes(text, "", 7), std::string::npos);
  EXPECT_EQ(clirt::findBytes(std::string("a\0b", 3), std::string("\0b", 2)), 1u);
}

// Patterns that nearly match everywhere, periodic or not, and every
// occurrence of a pattern that overlaps itself: linear in the text.
TEST(TwoWaySearch, AllOccurrencesCostLinearTime) {
  struct Case {
    const char* name;
    std::string (*part)(std::size_t n);
    std::size_t occurrences;  // in n bytes of "a"
  };
  const Case cases[] = {
      {"n/2 a then b", [](std::size_t n) { return std::string(n / 2, 'a') + "b"; }, 0},
      {"b then n/2 a", [](std::size_t n) { return "b" + std::string(n / 2, 'a'); }, 0},
      {"n/2 a", [](std::size_t n) { return std::string(n / 2, 'a'); }, 1},
  };
  for (const Case& c : cases) {
    const double ratio = clirt_test::growth(20000, 200000, [&c](std::size_t n) {
      const std::string text(n, 'a');
      const std::string part = c.part(n);
      const std::size_t expected = c.occurrences == 0 ? 0 : n - part.size() + 1;
      return [text, part, expected] { ASSERT_EQ(everyOccurrence(text, part).size(), expected); };
    });
    // Ten times the bytes: about 10 when linear, about 100 when quadratic.
    EXPECT_LT(ratio, 30) << c.name;
  }
}

}  // namespace
