/*
 * Checks decimal numbers that are read from text at a given number of decimals, multiplied or
 * replaced, and printed back as text. Expected results are exact strings, so sign, cut digits and
 * trailing zeros all count. The later tests compare such numbers, first directly and then through
 * functors that take two texts and a precision, including their use as a sort order. A last test
 * covers the helper that brings a string to a fixed length.
 */
#include <clirt/big_num.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct MulCase {
  const char* text;
  unsigned long long factor;
  const char* asInt;
  const char* asText;
};

TEST(BigNum, MultiplyCarriesTheFraction) {
  const MulCase cases[] = {
      {"1.5", 1024, "1536", "1536"},
      {"0.001", 1024, "1", "1.024"},
      {"18446744073709551616", 1099511627776ULL, "20282409603651670423947251286016",
       "20282409603651670423947251286016"},
      {"-1.5", 3, "-4", "-4.500"},
      {"-0.5", 1024, "-512", "-512"},
      {"-0.001", 10, "0", "-0.010"},
      {"2.5", 0, "0", "0"},
      {"1.9", 1024, "1945", "1945.600"},
  };
  for (const MulCase& c : cases) {
    CBigNum n(c.text, 3);
    n.Mul(c.factor);
    EXPECT_EQ(n.ConvertToStringAsInt(), c.asInt) << c.text;
    EXPECT_EQ(n.ConvertToString(), c.asText) << c.text;
  }
}

// Digits past the precision are cut, not rounded: 2.0009 at three decimals becomes 2.000 and
// prints as 2. Malformed text gives 0 as a whole, with no leading part kept, so "1.", ".5" and
// "1.2.3" all read as 0.
TEST(BigNum, TextConstructorReadsOnlyDecimalNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.05", "1.050"}, {"12.5", "12.500"}, {"7", "7"},       {"0.001", "0.001"},
      {"2.0009", "2"},   {"-1.05", "-1.050"}, {"-0.25", "-0.250"}, {"1.", "0"},
      {".5", "0"},       {"abc", "0"},         {"", "0"},           {"1.2.3", "0"},
      {"-", "0"},        {" 1", "0"},
  };
  for (const auto& c : cases) {
    CBigNum n(c.first, 3);
    EXPECT_EQ(n.ConvertToString(), c.second) << c.first;
  }
  CBigNum wide("0.12345", 5);
  EXPECT_EQ(wide.ConvertToString(), "0.12345");
  CBigNum none("3.99", 0);
  EXPECT_EQ(none.ConvertToString(), "3");
}

// Each old value has a fraction or a sign that would show if it survived: 4 after -3.5 must not
// print as -4 or 4.500.
TEST(BigNum, CastReplacesTheWholeValue) {
  CBigNum n("12.5", 3);
  n.Cast("abc", 3);
  EXPECT_EQ(n.ConvertToString(), "0");
  n.Cast("9.75", 3);
  n.Cast("", 3);
  EXPECT_EQ(n.ConvertToString(), "0");
  n.Cast("-3.5", 3);
  n.Cast("4", 3);
  EXPECT_EQ(n.ConvertToString(), "4");
}

// The second product is 1.25 times 2 at two decimals. Printing 2.50 shows that both the carry and
// the output use the new precision, not the earlier three.
TEST(BigNum, ScaleFollowsANewPrecision) {
  CBigNum n("1.5", 3);
  n.Mul(2);
  n.Cast("1.25", 2);
  n.Mul(2);
  EXPECT_EQ(n.ConvertToString(), "2.50");
}

// Both numbers are multiplied after copying, so storage shared between them would change the
// values expected of the others.
TEST(BigNum, CopiesAreIndependent) {
  CBigNum a("1.5", 3);
  CBigNum b(a);
  b.Mul(2);
  CBigNum c;
  c = a;
  a.Mul(1000);
  EXPECT_EQ(b.ConvertToString(), "3");
  EXPECT_EQ(c.ConvertToString(), "1.500");
  EXPECT_EQ(a.ConvertToString(), "1500");
  CBigNum& same = c;  // self-assignment through an alias
  c = same;
  EXPECT_EQ(c.ConvertToString(), "1.500");
}

// Every pair is compared both ways round, and the sign of the result must flip. The 30-digit pair
// differs only in its last digit, which neither a 64-bit integer nor a double could tell apart.
TEST(BigNum, CompareOrdersBySignedValue) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"1.5", "1.50", 0}, {"10", "9.999", 1}, {"-1.5", "-1.25", -1},
      {"-0.5", "0.5", -1}, {"0", "-0", 0},    {"123456789012345678901234567890", "123456789012345678901234567889", 1},
  };
  for (const auto& c : cases) {
    CBigNum a(c.a, 3), b(c.b, 3);
    EXPECT_EQ(CBigNum::Compare(a, b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(CBigNum::Compare(b, a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(BigNumCompare, EachFunctorAnswersItsRelation) {
  EXPECT_FALSE(CBigNumLess()("1.5", "1.50", 3));
  EXPECT_TRUE(CBigNumLessEqual()("1.5", "1.50", 3));
  EXPECT_TRUE(CBigNumEqual()("1.5", "1.50", 3));
  EXPECT_TRUE(CBigNumGreater()("10", "9.999", 3));
  EXPECT_FALSE(CBigNumGreater()("9.999", "10", 3));
  // At three decimals 10.0001 is cut to 10.000, so the two count as equal.
  EXPECT_TRUE(CBigNumGreaterEqual()("10", "10.0001", 3));
  EXPECT_TRUE(CBigNumLess()("-2", "1", 3));
  // The base functor answers true here whatever the order, and also for text that is no number.
  EXPECT_TRUE(CBigNumCompare()("1", "2", 3));
  EXPECT_TRUE(CBigNumCompare()("abc", "", 3));
  // A previous comparison leaves nothing behind.
  CBigNumEqual eq;
  EXPECT_FALSE(eq("5", "6", 3));
  EXPECT_TRUE(eq("", "0", 3));
}

TEST(BigNumCompare, WorksThroughPolymorphicCallsAndCopies) {
  CBigNumGreater greater;
  CBigNumCompare& base = greater;
  EXPECT_TRUE(base("3", "2", 3));
  CBigNumGreater copy = greater;
  EXPECT_FALSE(copy("2", "3", 3));
  EXPECT_TRUE(greater("3", "2", 3));

  std::vector<std::string> values = {"10", "9.5", "-1", "100.25", "0.001"};
  CBigNumLess less;
  // std::sort passes two arguments, so the lambda supplies the precision; mutable lets it call a
  // non-const operator on its captured copy.
  std::sort(values.begin(), values.end(),
            [less](const std::string& a, const std::string& b) mutable { return less(a, b, 3); });
  // Order by value, not by text: as strings, "10" and "100.25" would come before "9.5".
  EXPECT_EQ(values, (std::vector<std::string>{"-1", "0.001", "9.5", "10", "100.25"}));
}

// Both cutting and padding happen at the right end, as suits the digits of a fraction.
TEST(EraseOrPad, CutsOrPadsToLength) {
  EXPECT_EQ(EraseOrPad("12", 4, '0'), "1200");
  EXPECT_EQ(EraseOrPad("12345", 3, '0'), "123");
  EXPECT_EQ(EraseOrPad("", 2, 'x'), "xx");
  EXPECT_EQ(EraseOrPad("ab", 0, '0'), "");
}

}  // namespace
