#include <clirt/time_util.h>

#include <clirt/string_util.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

const int kEpochYear = 70;  // years since 1900

std::string formatTime(const tm& broken, const std::string& format) {
  char buffer[512];
  std::memset(buffer, 0, sizeof buffer);
  // A result that does not fit gives 0 characters, never a partial buffer.
  const size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &broken);
  return std::string(buffer, length);
}

// strptime over out as it stands: fields the format does not name keep
// their values. 0 when the whole text was read.
int parseInto(const std::string& text, const std::string& format, tm& out) {
  const char* end = strptime(text.c_str(), format.c_str(), &out);
  if (end == nullptr) return -1;
  // Whole text: an embedded NUL byte would otherwise end the parse early.
  return end == text.c_str() + text.size() ? 0 : -1;
}

// A cleared tm on the first day of its month, so that a format without a day
// ("%Y-%m") means that month and not the last day of the one before.
int parseDate(const std::string& text, const std::string& format, tm& out) {
  std::memset(&out, 0, sizeof out);
  out.tm_mday = 1;
  return parseInto(text, format, out);
}

}  // namespace

time_t timeUtil::parselocal_HMS_time(const int& hour, const int& minute, const int& second) {
  const time_t now = time(nullptr);
  tm local;
  std::memset(&local, 0, sizeof local);
  // Today's date is filled in first because the zone's offset can depend on it.
  if (localtime_r(&now, &local) == nullptr) return -1;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  tzset();
  // The remainder is the second of the UTC day, not of the local one: 01:00:00 in a zone two hours
  // ahead of UTC is 23:00:00 UTC, giving 82800.
  return mktime(&local) % 86400;
}

int timeUtil::comparetm(const tm& a, const tm& b) {
  const int tm::*fields[] = {&tm::tm_year, &tm::tm_mon, &tm::tm_mday,
                             &tm::tm_hour, &tm::tm_min, &tm::tm_sec};
  for (const int tm::*field : fields) {
    if (a.*field > b.*field) return 1;
    if (a.*field < b.*field) return -1;
  }
  return 0;
}

time_t timeUtil::mktime2(const tm& t) {
  tm epoch;
  std::memset(&epoch, 0, sizeof epoch);
  epoch.tm_year = kEpochYear;
  epoch.tm_mday = 1;
  if (comparetm(t, epoch) < 0) return -1;

  // Months count from March, so that the leap day ends a year.
  int64_t m = static_cast<int64_t>(t.tm_mon) - 1;
  int64_t y = static_cast<int64_t>(t.tm_year) + 1900;
  // January and February become months 11 and 12 of the year before, and March becomes month 1.
  if (m <= 0) {
    m = static_cast<int64_t>(t.tm_mon) + 11;
    y = static_cast<int64_t>(t.tm_year) + 1899;
  }
  // The leap days, the days of the earlier months, the day and 365 per year are summed, and the
  // constant moves the zero to 1970-01-01. For that date m is 11 and y is 1969: 477 + 336 + 1 +
  // 718685 - 719499 = 0.
  const int64_t days = y / 4 - y / 100 + y / 400 + 367 * m / 12 + t.tm_mday + 365 * y - 719499;
  return static_cast<time_t>(((days * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec);
}

int timeUtil::parsestrtime(const std::string& text, const std::string& format, tm& out) {
  std::memset(&out, 0, sizeof out);
  return parseInto(text, format, out);
}

time_t timeUtil::parselocaltime(const std::string& text, const std::string& format) {
  tm parsed;
  if (parseDate(text, format, parsed) == -1) return -1;
  parsed.tm_isdst = -1;
  tzset();
  return mktime(&parsed);
}

time_t timeUtil::parsegmtime(const std::string& text, const std::string& format) {
  tm parsed;
  if (parseDate(text, format, parsed) == -1) return -1;
  tzset();
  return mktime2(parsed);
}

std::string timeUtil::gm_to_local(const std::string& text, const std::string& inFormat,
                                  const std::string& outFormat) {
  const time_t t = parsegmtime(text, inFormat);
  tm local;
  // The sign test covers both a failed parse and a time before 1970, and must come before the
  // conversion.
  if (t < 0 || localtime_r(&t, &local) == nullptr) {
    throw std::invalid_argument("GM time '" + text + "' out of range.");
  }
  return formatTime(local, outFormat);
}

std::string timeUtil::local_to_gm(const std::string& text, const std::string& inFormat,
                                  const std::string& outFormat) {
  const time_t t = parselocaltime(text, inFormat);
  tm utc;
  if (t < 0 || gmtime_r(&t, &utc) == nullptr) {
    throw std::invalid_argument("Local time '" + text + "' out of range.");
  }
  return formatTime(utc, outFormat);
}

void CTimeUtility::GetWeek(std::string& days) {
  static const char* const names[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  std::string out = "[";
  bool first = true;
  std::vector<std::string> items;
  splitString_Escape(days, items, ",", true);
  for (const std::string& item : items) {
    std::string piece = item;
    for (int d = 0; d < 7; ++d) {
      // The match is exact and in lower case; other items are kept as they are. "mon,wed" becomes
      // "[1,3]".
      if (piece == names[d]) {
        piece = std::to_string(d);
        break;
      }
    }
    if (!first) out += ",";
    out += piece;
    first = false;
  }
  days = out + "]";
}
