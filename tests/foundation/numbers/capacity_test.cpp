/*
 * Checks how capacity text becomes a byte count in two forms: sizeToByte gives a 64-bit number,
 * which can wrap or come out as 0, and sizeToByteBigNum gives decimal text, which can go past 64
 * bits. Both take either a text with its own unit or a count plus a column unit. The tables hold
 * the two results side by side because the forms read some inputs differently. Other tests cover
 * splitting off the unit, the handling of decimals, the availability check and humanSize, which
 * goes from bytes back to text. Small helpers turn a thrown runtime_error into its message so that
 * messages can be compared.
 */
#include <clirt/capacity.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace {

using Unit = CTableColumn::e_size_unit;

// The pointer type picks the one-argument overload when sizeToByte is passed by name. Only
// std::runtime_error becomes text; an exception of another type leaves the helper and fails the
// test.
std::string thrownText(const std::string& text, unsigned long long (*convert)(const std::string&)) {
  try {
    convert(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no exception";
}

// Gives the bool check the signature thrownText expects, so its exceptions can be compared with
// those of sizeToByte.
unsigned long long availableAsNumber(const std::string& text) { return availablyCapacity(text) ? 1 : 0; }

// A separate helper, since the big form does not return a number and so does not fit the pointer
// type of thrownText.
std::string thrownBig(const std::string& text) {
  try {
    sizeToByteBigNum(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no exception";
}

TEST(ColumnUnitSize, MultipliesByTheColumnFactor) {
  // The number form takes the leading integer and drops the rest: "1.9" in KB is 1 * 1024 = 1024,
  // and "  7x" is 7. The big form counts the fraction and cuts the result, 1.9 * 1024 = 1945.6 to
  // 1945, but reads "  7x" as 0. A unit value of 7 multiplies by 1, and "-1" wraps to the largest
  // 64-bit number while the big form keeps its sign.
  const struct {
    const char* text;
    Unit unit;
    unsigned long long bytes;
    const char* big;
  } cases[] = {
      {"12", CTableColumn::GB, 12884901888ULL, "12884901888"},
      {"", CTableColumn::MB, 0, "0"},
      {"1.9", CTableColumn::KB, 1024, "1945"},
      {"  7x", CTableColumn::B, 7, "0"},
      {"abc", CTableColumn::TB, 0, "0"},
      {"3", CTableColumn::PB, 3ULL << 50, "3377699720527872"},
      {"2", CTableColumn::EB, 2ULL << 60, "2305843009213693952"},
      {"5", static_cast<Unit>(7), 5, "5"},
      {"-1", CTableColumn::B, std::numeric_limits<unsigned long long>::max(), "-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeToByte(c.text, c.unit), c.bytes) << c.text;
    EXPECT_EQ(sizeToByteBigNum(c.text, c.unit), c.big) << c.text;
  }
}

TEST(ColumnUnitSize, LargeCountsWrapWithoutFault) {
  // 2^63 - 1 times 2^40 wraps in unsigned arithmetic; the exact form keeps it.
  EXPECT_EQ(sizeToByte("9223372036854775807", CTableColumn::TB), 0xFFFFFF0000000000ULL);
  // (2^63 - 1) * 2^40 is 2^103 - 2^40; modulo 2^64 only -2^40 remains, which is the hexadecimal
  // value above.
  EXPECT_EQ(sizeToByteBigNum("9223372036854775807", CTableColumn::TB), "10141204801825835210874114015232");
}

TEST(GetUnitAndValue, SplitsNumberAndUnit) {
  // A unit is recognised only at the end, so "1G5" is all value with unit b. Case does not matter.
  // "KB" loses just its B and leaves "K" as the value, whereas "G" alone is a unit with an empty
  // value.
  const struct {
    const char* text;
    char unit;
    const char* value;
  } cases[] = {
      {"10GB", 'g', "10"}, {"10gb", 'g', "10"}, {"10Gb", 'g', "10"}, {"10G", 'g', "10"},
      {"5k", 'k', "5"},    {"G", 'g', ""},      {"", 'b', ""},       {"512", 'b', "512"},
      {"1G5", 'b', "1G5"}, {"KB", 'b', "K"},     {"10B", 'b', "10"},
  };
  for (const auto& c : cases) {
    // The old content must be replaced even when the value is empty, as for "G" and "".
    std::string value = "stale";
    EXPECT_EQ(getUnitAndValue(c.text, value), c.unit) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  std::string value;
  EXPECT_THROW(getUnitAndValue("10BB", value), std::runtime_error);
  EXPECT_THROW(getUnitAndValue("10GX", value), std::runtime_error);
}

TEST(CapacityText, ConvertsToBytes) {
  // A block is 512 bytes, so "8Blocks" gives 4096. Fractions of a byte are cut: 0.1 * 1024 = 102.4
  // gives 102. For "1.0005GB" the forms part: the number form counts the .0005, while the big form
  // returns exactly 2^30. "16777215TB" is 2^64 - 2^40, the last whole TB count that fits 64 bits.
  const struct {
    const char* text;
    unsigned long long bytes;
    const char* big;
  } cases[] = {
      {"10GB", 10737418240ULL, "10737418240"},
      {"10g", 10737418240ULL, "10737418240"},
      {"512", 512, "512"},
      {"100B", 100, "100"},
      {"3P", 3377699720527872ULL, "3377699720527872"},
      {"", 0, "0"},
      {"8Blocks", 4096, "4096"},
      {"1.5GB", 1610612736ULL, "1610612736"},
      {"0.1KB", 102, "102"},
      {"2.25tb", 2473901162496ULL, "2473901162496"},
      {"1.0005GB", 1074278694ULL, "1073741824"},
      {"16777215TB", 18446742974197923840ULL, "18446742974197923840"},
      {"0.5KB", 512, "512"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeToByte(c.text), c.bytes) << c.text;
    EXPECT_EQ(sizeToByteBigNum(c.text), c.big) << c.text;
  }
}

TEST(CapacityText, KeepsTheOddButDefinedReadings) {
  EXPECT_EQ(sizeToByte("010"), 8u);         // leading zero: octal
  EXPECT_EQ(sizeToByte("010K"), 8192u);
  // The big form reads the same digits as decimal, so a leading zero changes nothing here.
  EXPECT_EQ(sizeToByteBigNum("010"), "10");
  EXPECT_EQ(sizeToByte("-5"), std::numeric_limits<unsigned long long>::max() - 4);
  EXPECT_EQ(sizeToByteBigNum("-5K"), "-5120");
  EXPECT_EQ(sizeToByte("8 Blocks"), 4096u);
  EXPECT_EQ(sizeToByteBigNum("8 Blocks"), "0");
  EXPECT_EQ(sizeToByte("36028797018963968Blocks"), 0u);  // 2^55 blocks
  // One block less than 2^55 gives 2^64 - 512, the largest block count that does not wrap.
  EXPECT_EQ(sizeToByte("36028797018963967Blocks"), 18446744073709551104ULL);
  EXPECT_EQ(sizeToByteBigNum("36028797018963968Blocks"), "18446744073709551616");
  EXPECT_EQ(sizeToByteBigNum("16777216TB"), "18446744073709551616");
  EXPECT_EQ(sizeToByteBigNum("abcKB"), "0");
  CDecimalCapacity twoPoints;
  // Called directly, the class answers a second point with "0"; sizeToByteBigNum throws for the
  // same text, as a later test shows.
  EXPECT_EQ(twoPoints.getSectorCountFromDecimalBigNum("1.2.3GB"), "0");
}

TEST(CapacityText, DecimalsBeyondSixtyFourBitsGiveZero) {
  // 16777216 is 2^24 and a TB is 2^40, so the product is 2^64, one more than fits. Unlike the
  // integer form, which wraps, a decimal gives 0, and the availability check then refuses it.
  EXPECT_EQ(sizeToByte("16777216.0TB"), 0u);
  EXPECT_EQ(sizeToByte("99999999999999999999999.5PB"), 0u);
  EXPECT_FALSE(availablyCapacity("16777216.0TB"));
  EXPECT_TRUE(availablyCapacity("16777215.0TB"));
  EXPECT_EQ(sizeToByteBigNum("16777216.0TB"), "18446744073709551616");
}

// A decimal whose unit of two or more characters does not start with a unit
// letter is refused as the integer form refuses it; without a unit, or with
// a single letter, the fraction still counts in KiB.
TEST(CapacityText, DecimalsWithAnUnknownUnitThrow) {
  // "1.5 GB" is refused because its unit starts with the space, and "1.5EB" because E is no unit
  // letter in text, although the column form knows EB.
  for (const char* text : {"1.5EB", "1.5XB", "1.5 GB", ".5eb", "2.0ZZZ", "1.2.3GB"}) {
    const std::string expected = std::string("sizeToByte unsupport unit for ") + text;
    EXPECT_EQ(thrownText(text, sizeToByte), expected);
    EXPECT_EQ(thrownText(text, availableAsNumber), expected);
    EXPECT_EQ(thrownBig(text), expected);
  }
  // "1.5Blocks" passes since it starts with B, yet it counts in KiB like the others: 1.5 * 1024 =
  // 1536, not 1.5 blocks of 512.
  for (const char* text : {"1.5", "1.5B", "1.5G", "1.5Blocks"}) {
    EXPECT_EQ(sizeToByte(text), 1536u) << text;
    EXPECT_EQ(sizeToByteBigNum(text), "1536") << text;
    EXPECT_TRUE(availablyCapacity(text)) << text;
  }
}

TEST(CapacityText, FailuresCarryTheirTexts) {
  // An unknown unit is reported with the whole text, a bad number with just the part left after
  // the unit is taken off. So "10 GB" leaves "10 " and the message has two spaces. A minus counts
  // as part of a number only in front of digits.
  const std::pair<const char*, const char*> cases[] = {
      {"10XB", "sizeToByte unsupport unit for 10XB"},
      {"10E", "sizeToByte unsupport unit for 10E"},
      {"10BB", "sizeToByte unsupport unit for 10BB"},
      {"10 GB", "10  is not a number."},
      {"abcKB", "abc is not a number."},
      {"1-2", "1-2 is not a number."},
      {"-", "- is not a number."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thrownText(c.first, sizeToByte), c.second) << c.first;
    EXPECT_EQ(thrownText(c.first, availableAsNumber), c.second) << c.first;
  }
  EXPECT_EQ(thrownBig("10XB"), "sizeToByte unsupport unit for 10XB");
  EXPECT_EQ(thrownBig("10E"), "sizeToByte unsupport unit for 10E");
  // The big form does not check the number part, so the text that makes sizeToByte throw passes
  // here.
  EXPECT_EQ(thrownBig("10 GB"), "no exception");
  EXPECT_THROW(checkvalue("1a"), std::runtime_error);
  EXPECT_NO_THROW(checkvalue(""));
  EXPECT_NO_THROW(checkvalue("-12"));
}

TEST(CapacityText, AvailabilityFollowsTheUnitLimit) {
  // Each limit is the first count whose product reaches 2^64: 2^24 TB, 2^14 P, 2^54 K and 2^55
  // blocks are refused, and one less is accepted. Empty text and a zero decimal are refused too.
  const std::pair<const char*, bool> cases[] = {
      {"100", true},         {"100B", true},          {"", false},
      {"0.0KB", false},      {"16777216TB", false},   {"16777215TB", true},
      {"16383P", true},      {"16384P", false},       {"18014398509481983K", true},
      {"18014398509481984K", false}, {"36028797018963967Blocks", true}, {"36028797018963968Blocks", false},
      {"18446744073709551615", true}, {"18446744073709551615B", true}, {"010", true},
  };
  for (const auto& c : cases) EXPECT_EQ(availablyCapacity(c.first), c.second) << c.first;
}

// A number part that strtoull would saturate or wrap has no 64-bit byte
// count, whatever the unit.
TEST(CapacityText, AvailabilityRefusesOverflowAndSign) {
  // The first entry is 2^64, one above the largest accepted number. A minus is refused even in
  // "-0".
  const char* const cases[] = {
      "18446744073709551616", "99999999999999999999", "99999999999999999999999B",
      "99999999999999999999999K", "-5", "-5B", "-0", "-0K", "-1P", "-0Blocks",
      "99999999999999999999999Blocks",
  };
  for (const char* text : cases) EXPECT_FALSE(availablyCapacity(text)) << text;
}

TEST(HumanSize, CutsToThreeDecimals) {
  // The largest value is just under 16 EB and must show as 15.999; rounding would print 16.000.
  // Plain bytes carry three decimals as well.
  const std::pair<unsigned long long, const char*> cases[] = {
      {0, "0.000B"},
      {1023, "1023.000B"},
      {1024, "1.000KB"},
      {1536, "1.500KB"},
      {1048575, "1023.999KB"},
      {1099511627776ULL, "1.000TB"},
      {1ULL << 60, "1.000EB"},
      {std::numeric_limits<unsigned long long>::max(), "15.999EB"},
  };
  for (const auto& c : cases) EXPECT_EQ(humanSize(c.first), c.second) << c.first;
}

TEST(DecimalCapacity, DetectsDecimalsAndTheirUnit) {
  const struct {
    const char* text;
    bool decimal;
    char unit;
    unsigned long long multiplier;
  } cases[] = {
      {"1.5GB", true, 'g', 1ULL << 30}, {"2.25tb", true, 't', 1ULL << 40}, {"0.5KB", true, 'k', 1024},
      {".5MB", true, 'm', 1ULL << 20},  {"1.5", true, 'b', 1024},          {"1.5XB", true, 'b', 1024},
      {"15GB", false, 'b', 1024},       {"-1.5GB", false, 'b', 1024},      {" 1.5", false, 'b', 1024},
      {"", false, 'b', 1024},
  };
  for (const auto& c : cases) {
    CDecimalCapacity d;
    // Odd starting values show that isDecimal sets the unit even when it returns false, and that
    // covertToByte then derives the multiplier from that unit. The order matters: unit b maps to
    // 1024, which is why a decimal without a known unit counts in KiB.
    d.m_unit = 'p';
    d.m_multiplier = 7;
    EXPECT_EQ(d.isDecimal(c.text), c.decimal) << c.text;
    EXPECT_EQ(d.m_unit, c.unit) << c.text;
    d.covertToByte();
    EXPECT_EQ(d.m_multiplier, c.multiplier) << c.text;
  }
  CDecimalCapacity d;
  unsigned int pos = 1;
  d.ignore_num(pos, "a123b");
  // Starting at index 1, the position moves over the digits 1, 2 and 3 and stops at the b, index
  // 4.
  EXPECT_EQ(pos, 4u);
  // A position past the end of the text is accepted and means unit b.
  EXPECT_TRUE(d.set_unit("x", 5));
  EXPECT_EQ(d.m_unit, 'b');
}

}  // namespace
