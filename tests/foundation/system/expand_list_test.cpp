#include <clirt/constants.h>
#include <clirt/system_helpers.h>

#include "support/fork_child.h"
#include "support/memory_cap.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <new>
#include <stdexcept>

namespace {

using Items = std::vector<std::string>;

TEST(ExpandList, ExpandsRangesAndKeepsPlainItems) {
  struct Case {
    Items in;
    int result;
    Items out;
  };
  const Case cases[] = {
      {{"ENC01.3-5"}, 0, {"ENC01.3", "ENC01.4", "ENC01.5"}},
      {{"ABC.05-07"}, 0, {"ABC.5", "ABC.6", "ABC.7"}},  // leading zeros dropped
      {{"X12.1-3-9"}, 0, {"X12.1", "X12.2", "X12.3"}},  // third piece ignored
      {{"A", "B.1-2", "C"}, 0, {"A", "B.1", "B.2", "C"}},
      {{"-A-"}, 0, {"A"}},                               // empty pieces skipped
      {{}, 0, {}},
      {{"ABC.5-5"}, -1, {}},
      {{"ABC.7-5"}, -1, {}},
      {{"3-5"}, -1, {}},                                 // no dot
      {{"ab.12-15"}, -1, {}},                            // tags 12 and 15 differ
      {{"A", ""}, -1, {"A"}},                            // what came before stays
      {{"---", "B"}, -1, {}},                            // nothing after the failure
      {{"ABCD.0-1000000"}, -1, {}},                      // one item too many
  };
  for (const Case& c : cases) {
    // A fresh vector for each case, because ExpandList appends and earlier results would otherwise
    // pile up.
    Items out;
    EXPECT_EQ(ExpandList(c.in, out), c.result) << (c.in.empty() ? "" : c.in[0]);
    EXPECT_EQ(out, c.out) << (c.in.empty() ? "" : c.in[0]);
  }
}

TEST(ExpandList, AppendsToWhatOutHolds) {
  Items out = {"kept"};
  EXPECT_EQ(ExpandList({"Q.1-2"}, out), 0);
  EXPECT_EQ(out, (Items{"kept", "Q.1", "Q.2"}));
}

// 1 to 1000000 is exactly 1000000 items, one fewer than the range refused in the table above. The
// second range ends at the largest 32-bit int, where a plain int counter stepped past the end
// would overflow.
TEST(ExpandList, LargestRangeAndRangeEndingAtIntMax) {
  Items out;
  EXPECT_EQ(ExpandList({"ABCD.1-1000000"}, out), 0);
  ASSERT_EQ(out.size(), 1000000u);
  EXPECT_EQ(out.back(), "ABCD.1000000");
  out.clear();
  EXPECT_EQ(ExpandList({"AB.2147483645-2147483647"}, out), 0);
  EXPECT_EQ(out, (Items{"AB.2147483645", "AB.2147483646", "AB.2147483647"}));
}

// The bound counts the range items of the whole call; plain items do not
// count, and what was appended before the refused range stays.
TEST(ExpandList, BoundsTheItemsOfTheWholeCall) {
  struct Case {
    Items in;
    int result;
    size_t size;
  };
  const Case cases[] = {
      {{"A.1-500000", "B.1-500000"}, 0, 1000000},
      {{"A.1-500000", "plain", "B.1-500000", "plain"}, 0, 1000002},
      {{"A.1-500000", "B.1-500001"}, -1, 500000},
      {Items(8, "ENC01.1-1000000"), -1, 1000000},
      {{"A.1-1000000", "B.1-2"}, -1, 1000000},
  };
  for (const Case& c : cases) {
    Items out;
    EXPECT_EQ(ExpandList(c.in, out), c.result) << c.in[0] << " x" << c.in.size();
    EXPECT_EQ(out.size(), c.size) << c.in[0] << " x" << c.in.size();
  }
}

// Items with a long prefix are bounded by their bytes too: a 1009-byte item
// must not build a gigabyte. The bytes count for the whole call, and what
// was appended before the refused range stays.
TEST(ExpandList, BoundsTheBytesOfTheWholeCall) {
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    clirt_test::capChildMemory(size_t{768} << 20);
    const std::string prefix(1000, 'A');
    struct Case {
      Items in;
      int result;
      size_t size;
    };
    const Case cases[] = {
        {{prefix + ".1-999999"}, -1, 0},
        {{prefix + ".1-60000"}, 0, 60000},
        {{prefix + ".1-40000", "plain", prefix + ".1-40000"}, -1, 40001},
    };
    std::string report;
    for (const Case& c : cases) {
      rusage before;
      getrusage(RUSAGE_SELF, &before);
      Items out;
      int result = 1;
      try {
        result = ExpandList(c.in, out);
      } catch (const std::bad_alloc&) {
        return std::string("out of memory");
      }
      rusage after;
      getrusage(RUSAGE_SELF, &after);
      const long grownMiB = (after.ru_maxrss - before.ru_maxrss) >> 10;
      report += std::to_string(result == c.result) + std::to_string(out.size() == c.size) +
                std::to_string(grownMiB < 256) + " ";
    }
    return report;
  });
  EXPECT_TRUE(WIFEXITED(child.status)) << "wait status " << child.status;
  EXPECT_EQ(child.report, "111 111 111 ");
}

TEST(ExpandList, ShortRangeItemThrowsOutOfRange) {
  Items out;
  EXPECT_THROW(ExpandList({"A.-3"}, out), std::out_of_range);  // "A." is too short
  // A valid item in front does not prevent the throw. What out holds afterwards is not checked.
  EXPECT_THROW(ExpandList({"ABC.1-2", ".-3"}, out), std::out_of_range);
}

TEST(ViewMapping2Enum, ComparesWithTheCurrentViewNames) {
  EXPECT_EQ(ViewMapping2Enum("user"), 0);
  EXPECT_EQ(ViewMapping2Enum("engineer"), 1);
  EXPECT_EQ(ViewMapping2Enum("User"), 2);
  EXPECT_EQ(ViewMapping2Enum(""), 2);
  // The lookup reads the variable at each call, so "user" stops matching and falls to 2, the
  // result for unknown names. The new value stays for the rest of the process.
  USER_VIEW = "operator";
  EXPECT_EQ(ViewMapping2Enum("operator"), 0);
  EXPECT_EQ(ViewMapping2Enum("user"), 2);
}

}  // namespace
