/*
 * Checks how CTableColumn turns a cell's raw text into the text shown. An ETableCellType pair of
 * kind and unit picks the path: kind 1 goes through the capacity rules, kind 2 through the time
 * rules, and the other kinds tried come back unchanged. Two process-wide settings steer the
 * results, CCliCfg::m_capacityMode and the TZ variable. No test puts them back, so a capacity or
 * time test sets the one it depends on before its first conversion.
 */
#include <clirt/table.h>

#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The unit says what the text already counts: 0 is bytes and each step up is a factor of 1024,
// ending with 6 for EB.
CTableColumn::ETableCellType capacity(int unit) { return {1, unit}; }

// POSIX zone texts count the offset west of UTC as positive, so "CST-8" is eight hours east and
// "EST5" five hours west.
void useZone(const char* tz) {
  setenv("TZ", tz, 1);
  // Makes the C library take over the changed TZ, which setenv alone does not promise.
  tzset();
}

}  // namespace

// The amount is divided by 1024 until it is below 1024, and the suffix moves up once per division:
// 1048576 in unit 1 (KB) takes two steps and ends as 1.000GB. Nothing lies above EB, so 1024 in
// unit 6 gives an empty text. Negative and empty texts show zero in their own unit.
TEST(CapacityCell, ScaledDisplay) {
  CCliCfg::m_capacityMode = 0;
  struct Case {
    const char* text;
    int unit;
    const char* shown;
  };
  const Case cases[] = {
      {"1023", 0, "1023.000B"},
      {"1024", 0, "1.000KB"},
      {"1536", 0, "1.500KB"},
      {"1048575", 0, "1023.999KB"},  // cut, not rounded
      {"1048576", 1, "1.000GB"},
      {"100", 3, "100.000GB"},
      {"1024", 6, ""},
      {"1152921504606846976", 0, "1.000EB"},       // 2^60
      {"1180591620717411303424", 0, ""},           // 2^70
      {"-5", 0, "0.000B"},
      {"-0", 4, "0.000TB"},
      {"", 2, "0.000MB"},
      {"1023", 6, "1023.000EB"},
      {"5", 5, "5.000PB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTableColumn::getCellValue(c.text, capacity(c.unit)), c.shown)
        << c.text << " in unit " << c.unit;
  }
}

TEST(CapacityCell, ScaledDisplayIgnoresTheHostLocale) {
  CCliCfg::m_capacityMode = 0;
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before the
  // conversions run.
  const clirt_test::ScopedCommaLocale comma;
  EXPECT_EQ(CTableColumn::getCellValue("1536", capacity(0)), "1.500KB");
  EXPECT_EQ(CTableColumn::getCellValue("1048575", capacity(0)), "1023.999KB");
}

// Mode 1 puts the unit suffix behind the text as it stands, so a sign survives and an empty text
// leaves the bare suffix.
TEST(CapacityCell, RawDisplay) {
  CCliCfg::m_capacityMode = 1;
  EXPECT_EQ(CTableColumn::getCellValue("1536", capacity(0)), "1536B");
  EXPECT_EQ(CTableColumn::getCellValue("-7", capacity(3)), "-7GB");
  EXPECT_EQ(CTableColumn::getCellValue("", capacity(6)), "EB");
  CCliCfg::m_capacityMode = 2;  // anything but 1 scales
  EXPECT_EQ(CTableColumn::getCellValue("1536", capacity(0)), "1.500KB");
}

TEST(CapacityCell, NonNumbersAndUnknownUnitsStayAsTheyAre) {
  for (int mode : {0, 1}) {
    CCliCfg::m_capacityMode = mode;
    for (const char* text : {"n/a", "-", "1.5", " 12", "12 "}) {
      EXPECT_EQ(CTableColumn::getCapacityValue(text, capacity(1)), text) << text;
    }
    // -1 and 7 lie just outside the known units 0 to 6; then even a number gets no suffix.
    for (int unit : {-1, 7, 1000}) {
      EXPECT_EQ(CTableColumn::getCapacityValue("2048", capacity(unit)), "2048") << unit;
    }
  }
}

TEST(TimeCell, SecondsInLocalTime) {
  useZone("CST-8");
  EXPECT_EQ(CTableColumn::getTimeValue("0"), "1970-01-01/08:00:00 UTC+08:00");
  EXPECT_EQ(CTableColumn::getTimeValue(""), "1970-01-01/08:00:00 UTC+08:00");
  useZone("UTC0");
  EXPECT_EQ(CTableColumn::getTimeValue("86399"), "1970-01-01/23:59:59 UTC+00:00");
  // Only -1 is refused here; -2 below is an ordinary time before the epoch.
  EXPECT_EQ(CTableColumn::getTimeValue("-1"), "Invalid time value:-1");
  EXPECT_EQ(CTableColumn::getTimeValue("32535244800"), "Invalid time value:32535244800");
  EXPECT_EQ(CTableColumn::getTimeValue("32535244799"), "3001-01-01/07:59:59 UTC+00:00");
  EXPECT_EQ(CTableColumn::getTimeValue("-2"), "1969-12-31/23:59:58 UTC+00:00");
  // The offset is -3:30, so second 0 falls on the evening before: 24:00 less 3:30 is 20:30.
  useZone("NST+3:30");
  EXPECT_EQ(CTableColumn::getTimeValue("0"), "1969-12-31/20:30:00 UTC-03:30");
}

TEST(TimeCell, TextsThatAreNotWholeNumbers) {
  useZone("UTC0");
  for (const char* text : {"never", "1.5", "-", "12a", " 1"}) {
    EXPECT_EQ(CTableColumn::getTimeValue(text), text);
    // Kind 2 with unit 0 means seconds, so getCellValue has to agree with the direct call.
    EXPECT_EQ(CTableColumn::getCellValue(text, {2, 0}), text);
  }
}

// timezone holds the seconds west of UTC, -28800 for CST-8 and 18000 for EST5, so subtracting it
// from a value at the edge of 64 bits would overflow. The message repeats the text given, not the
// saturated number.
TEST(TimeCell, ExtremeSecondsAreInvalidWithoutOverflow) {
  useZone("CST-8");  // east of UTC: n - timezone would pass the top
  EXPECT_EQ(CTableColumn::getTimeValue("9223372036854775807"),
            "Invalid time value:9223372036854775807");
  EXPECT_EQ(CTableColumn::getTimeValue("99999999999999999999"),
            "Invalid time value:99999999999999999999");  // saturates
  useZone("EST5");  // west of UTC: n - timezone would pass the bottom
  EXPECT_EQ(CTableColumn::getTimeValue("-9223372036854775808"),
            "Invalid time value:-9223372036854775808");
}

// Kind 2 with unit 1 reads the leading digits as an unsigned 64-bit count and drops the remainder
// of a division by 1000: 1500 becomes second 1. Unlike in seconds, a text without digits counts as
// 0 instead of staying as it is.
TEST(TimeCell, Milliseconds) {
  useZone("UTC0");
  const CTableColumn::ETableCellType ms{2, 1};
  EXPECT_EQ(CTableColumn::getCellValue("1500", ms), "1970-01-01/00:00:01 UTC+00:00");
  EXPECT_EQ(CTableColumn::getCellValue("999", ms), "1970-01-01/00:00:00 UTC+00:00");
  EXPECT_EQ(CTableColumn::getCellValue("word", ms), "1970-01-01/00:00:00 UTC+00:00");
  EXPECT_EQ(CTableColumn::getCellValue("  2500ms", ms), "1970-01-01/00:00:02 UTC+00:00");
  EXPECT_EQ(CTableColumn::getCellValue("", ms), "1970-01-01/00:00:00 UTC+00:00");
  // "-1000" wraps to 2^64 - 1000 and "+" is accepted; beyond 64 bits saturates.
  EXPECT_EQ(CTableColumn::getCellValue("-1000", ms), "Invalid time value:18446744073709550");
  EXPECT_EQ(CTableColumn::getCellValue("+3000", ms), "1970-01-01/00:00:03 UTC+00:00");
  // Saturates at 2^64 - 1; the message shows the seconds left after the division, not the cell's
  // text.
  EXPECT_EQ(CTableColumn::getCellValue("99999999999999999999999", ms),
            "Invalid time value:18446744073709551");
}

TEST(CellValue, OtherKindsAreUnchanged) {
  for (int kind : {0, 3, 4, -1}) {
    EXPECT_EQ(CTableColumn::getCellValue("1536", {kind, 0}), "1536");
  }
}
