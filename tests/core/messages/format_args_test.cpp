/*
 * Checks how arguments are put into a message text, through "%s" escapes and through a single "#"
 * slot, and how the argument list keeps its order.
 */
#include <clirt/error_code_mgr.h>

#include "core/messages/format_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FormatCase {
  std::string text;
  std::vector<std::string> args;
  std::string expected;
};

TEST(FormatWithArgs, ExpandsEscapesAndAppendsSurplusArguments) {
  // Unused arguments are appended, joined by commas and closed with a period: "Failed" with a
  // gives "Failed,a.". A text that already ends in a period gets no comma first, so "Failed." with
  // a and b gives "Failed.a,b.", and an argument ending in a period gets no second one. A "%" at
  // the end is dropped, and before an unknown letter only the "%" goes.
  const std::vector<FormatCase> cases = {
      {"Disk %s is %s.", {"d1", "ok"}, "Disk d1 is ok."},
      {"Disk %s.", {}, "Disk ???."},
      {"%s %s %s", {"a"}, "a ??? ???"},
      {"100%% done", {}, "100% done"},
      {"a%nb", {}, "a\nb"},
      {"50%", {}, "50"},
      {"%x", {}, "x"},
      {"%#", {}, "#"},
      {"Failed", {"a"}, "Failed,a."},
      {"Failed", {"a."}, "Failed,a."},
      {"Failed.", {"a", "b"}, "Failed.a,b."},
      {"Done %s", {"a", "b"}, "Done a,b."},
      {"%s.", {"a", "b"}, "a.b."},
      {"x %s", {"a", ""}, "x a,."},
      {"x%", {"a"}, "x,a."},
      {"", {"a"}, ",a."},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clirt::formatWithArgs(c.text, CMessageArgs(c.args)), c.expected)
        << "text '" << c.text << "'";
  }
}

TEST(FormatWithArgs, ArgumentsAreInsertedVerbatim) {
  // Escapes and printf conversions inside an argument are plain text.
  const CMessageArgs args("%s%n%%", "%d %p %999999s");
  EXPECT_EQ(clirt::formatWithArgs("[%s][%s]", args), "[%s%n%%][%d %p %999999s]");
  EXPECT_EQ(clirt::formatWithArgs("%d %p %n", CMessageArgs()), "d p \n");
}

// A kept message holds about its own bytes, not room for a long one, also
// as the error-text store hands it out.
TEST(FormatWithArgs, ShortMessageHoldsLittleRoom) {
  const std::string direct = clirt::formatWithArgs("Volume %s is offline.", CMessageArgs("vol01"));
  EXPECT_EQ(direct, "Volume vol01 is offline.");
  EXPECT_LT(direct.capacity(), 64u);
  CErrorCodeMgr store;
  store.m_errMap[5] = "Error: %s failed.";
  const std::string stored = store.getStringWithArgs(5, CMessageArgs("pool 7"));
  EXPECT_EQ(stored, "Error: pool 7 failed.");
  EXPECT_LT(stored.capacity(), 64u);
}

TEST(FormatWithArgs, HashSlotTakesFourBytes) {
  // Up to four bytes from the first "#" on are replaced, whatever they are: "#1 x" goes as a
  // whole, and in "## and #" the bytes "## a" go while the later "#" stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Disk #### failed", "Disk d1 failed"},
      {"Disk #1 x", "Disk d1"},
      {"A#", "Ad1"},
      {"no slot", "no slot"},
      {"## and #", "d1nd #"},
  };
  for (const auto& c : cases) {
    std::string text = c.first;
    clirt::fillHashSlot(text, "d1");
    EXPECT_EQ(text, c.second);
  }
}

TEST(MessageArgs, BuildsInOrder) {
  CMessageArgs args("a", "b", "c", "d", "e");
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "a");
  EXPECT_EQ(args[4], "e");
  args.addArg("f");
  EXPECT_EQ(args[5], "f");
  args.clear();
  EXPECT_EQ(args.size(), 0u);
  EXPECT_EQ(CMessageArgs(std::vector<std::string>{"x", "y"})[1], "y");
}

}  // namespace
