/*
 * Checks conversions between broken-down times, date texts and epoch seconds, ordering of two
 * times, and the rewriting of day names into numbers. Expected values are literals, so an error in
 * the C library's zone data cannot hide one in the code under test. Tests whose result depends on
 * the local zone call useZone first, because TZ belongs to the whole process and stays as the last
 * caller left it. Parsing reports failure as -1, whereas the zone rewriters throw, which
 * invalidArgument turns into a comparable text.
 */
#include <clirt/time_util.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

const char kFormat[] = "%Y-%m-%d %H:%M:%S";

// POSIX zone texts count hours west of UTC, so "CST-8" means local time is UTC plus 8 hours. tzset
// makes the C library take up the new TZ.
void useZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// Values are stored without normalising: month 13 becomes tm_mon 12 and second -1 stays -1, which
// the out-of-range cases rely on.
tm fields(int year, int month, int day, int hour, int minute, int second) {
  tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::string invalidArgument(std::string (*convert)(const std::string&, const std::string&, const std::string&),
                            const std::string& text, const std::string& format) {
  try {
    convert(text, format, format);
  } catch (const std::invalid_argument& e) {
    // The message is compared whole, including the quoted input. Other exception types pass
    // through and fail the test.
    return e.what();
  }
  return "no exception";
}

TEST(MkTime2, CountsUtcSecondsFromTheFields) {
  const struct {
    tm t;
    time_t expected;
  } cases[] = {
      {fields(1970, 1, 1, 0, 0, 0), 0},
      {fields(2000, 3, 1, 0, 0, 0), 951868800},
      {fields(1969, 12, 31, 23, 59, 59), -1},
      {fields(2024, 2, 29, 12, 0, 0), 1709208000},
      {fields(2001, 1, 1, 0, 0, 0), 978307200},
      {fields(2000, 13, 1, 0, 0, 0), 978307200},  // month 12: January of the next year
      {fields(2038, 1, 19, 3, 14, 8), 2147483648LL},
      {fields(1970, 1, 1, 0, 0, -1), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeUtil::mktime2(c.t), c.expected) << c.t.tm_year << "-" << c.t.tm_mon << "-" << c.t.tm_mday;
    // timegm serves as a second opinion for ordinary months and non-negative results; the rest
    // rely on the literal alone. It gets a copy because it normalises its argument.
    if (c.expected >= 0 && c.t.tm_mon >= 0 && c.t.tm_mon <= 11) {
      tm copy = c.t;
      EXPECT_EQ(timeUtil::mktime2(c.t), timegm(&copy));
    }
  }
}

TEST(MkTime2, ExtremeFieldsStayInSixtyFourBits) {
  tm far = fields(1970, 1, 1, 0, 0, 0);
  far.tm_year = INT_MAX;
  far.tm_mon = INT_MAX;
  far.tm_mday = INT_MAX;
  far.tm_hour = INT_MAX;
  far.tm_min = INT_MAX;
  far.tm_sec = INT_MAX;
  // INT_MAX years are about 6.8e16 seconds, far inside 64 bits but far outside 32.
  EXPECT_GT(timeUtil::mktime2(far), 0);
  tm early = far;
  early.tm_mon = INT_MIN;
  EXPECT_LT(timeUtil::mktime2(early), timeUtil::mktime2(far));
}

TEST(CompareTm, UsesOnlyTheSixDateAndClockFields) {
  tm a = fields(2020, 5, 6, 7, 8, 9);
  tm b = a;
  b.tm_wday = 3;
  b.tm_yday = 100;
  b.tm_isdst = 1;
  EXPECT_EQ(timeUtil::comparetm(a, b), 0);
  b.tm_sec = 10;
  EXPECT_EQ(timeUtil::comparetm(a, b), -1);
  b = a;
  // The year outranks the month: May 2020 is later than December 2019.
  b.tm_year -= 1;
  b.tm_mon = 11;
  EXPECT_EQ(timeUtil::comparetm(a, b), 1);
}

TEST(ParseTime, WholeTextMustMatch) {
  tm out;
  EXPECT_EQ(timeUtil::parsestrtime("2020-01-01", "%Y-%m-%d", out), 0);
  EXPECT_EQ(out.tm_year, 120);
  EXPECT_EQ(timeUtil::parsestrtime("2020-01-01 x", "%Y-%m-%d", out), -1);
  EXPECT_EQ(out.tm_year, 120);  // keeps what was parsed
  // Ten date bytes, a NUL and an x: the match must reach the string's full size, not its first
  // NUL.
  EXPECT_EQ(timeUtil::parsestrtime(std::string("2020-01-01\0x", 12), "%Y-%m-%d", out), -1);
  EXPECT_EQ(timeUtil::parsestrtime("yesterday", "%Y-%m-%d", out), -1);

  useZone("CST-8");
  EXPECT_EQ(timeUtil::parsegmtime("2000-03-01 00:00:00", kFormat), 951868800);
  EXPECT_EQ(timeUtil::parselocaltime("2000-03-01 08:00:00", kFormat), 951868800);
  EXPECT_EQ(timeUtil::parsegmtime("2000-03-01 00:00", kFormat), -1);
  EXPECT_EQ(timeUtil::parselocaltime("2000-03-01 00:00:00 extra", kFormat), -1);
}

// A day left at 0 would count as the last day of the previous month, giving 29 February here
// instead of 1 March.
TEST(ParseTime, FormatWithoutADayMeansTheFirstOfTheMonth) {
  useZone("CST-8");
  EXPECT_EQ(timeUtil::parsegmtime("2000-03", "%Y-%m"), 951868800);
  EXPECT_EQ(timeUtil::parselocaltime("2000-03 08", "%Y-%m %H"), 951868800);
  EXPECT_EQ(timeUtil::parsegmtime("2000-03-05", "%Y-%m-%d"), 951868800 + 4 * 86400);
  EXPECT_EQ(timeUtil::parsegmtime("2000 061", "%Y %j"), 951868800);  // day of year 61
}

TEST(ZoneConversion, RewritesBetweenUtcAndLocal) {
  useZone("CST-8");
  // Eight hours past 20:00 crosses midnight, and the leap day, into March.
  EXPECT_EQ(timeUtil::gm_to_local("2024-02-29 20:00:00", kFormat, kFormat), "2024-03-01 04:00:00");
  EXPECT_EQ(timeUtil::local_to_gm("2024-03-01 04:00:00", kFormat, kFormat), "2024-02-29 20:00:00");
  EXPECT_EQ(timeUtil::gm_to_local("2024-02-29 20:00:00", kFormat, "%H"), "04");
  EXPECT_EQ(timeUtil::gm_to_local("1970-01-01 00:00:00", kFormat, ""), "");
  // An output beyond the buffer gives nothing rather than undefined bytes.
  EXPECT_EQ(timeUtil::gm_to_local("1970-01-01 00:00:00", kFormat, std::string(600, 'x')), "");
}

TEST(ZoneConversion, RefusesTextsBeforeTheEpochOrUnparsed) {
  useZone("CST-8");
  EXPECT_EQ(invalidArgument(timeUtil::gm_to_local, "1960-01-01", "%Y-%m-%d"), "GM time '1960-01-01' out of range.");
  EXPECT_EQ(invalidArgument(timeUtil::gm_to_local, "2020-01-01 x", "%Y-%m-%d"),
            "GM time '2020-01-01 x' out of range.");
  // 07:00 at UTC+8 is 23:00 UTC on the previous day, 3600 seconds before the epoch.
  EXPECT_EQ(invalidArgument(timeUtil::local_to_gm, "1970-01-01 07:00:00", kFormat),
            "Local time '1970-01-01 07:00:00' out of range.");
  EXPECT_EQ(invalidArgument(timeUtil::local_to_gm, "junk", kFormat), "Local time 'junk' out of range.");
}

TEST(LocalClock, GivesSecondsSinceUtcMidnight) {
  useZone("CST-8");
  EXPECT_EQ(timeUtil::parselocal_HMS_time(8, 0, 0), 0);
  // 9:30:15 less 8 hours is 1:30:15, so 3600 + 1800 + 15 = 5415.
  EXPECT_EQ(timeUtil::parselocal_HMS_time(9, 30, 15), 5415);
  useZone("UTC0");
  EXPECT_EQ(timeUtil::parselocal_HMS_time(13, 30, 15), 48615);
}

// Names match exactly and in lower case; unknown items stay as written and empty ones vanish. An
// escaped comma does not separate, so "mon\,tue" is one unknown item.
TEST(GetWeek, MapsDayNamesToNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"mon,wed,fri", "[1,3,5]"},
      {"sun,Mon", "[0,Mon]"},
      {"mon,,tue", "[1,2]"},
      {"", "[]"},
      {",,", "[]"},
      {"sat,thu,tue,sun", "[6,4,2,0]"},
      {"mon\\,tue,wed", "[mon\\,tue,3]"},
      {"monday, mon", "[monday, mon]"},
  };
  for (const auto& c : cases) {
    std::string days = c.first;
    CTimeUtility::GetWeek(days);
    EXPECT_EQ(days, c.second) << c.first;
  }
}

}  // namespace
