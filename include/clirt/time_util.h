// Conversions between time texts, broken-down times and epoch seconds, in
// local time (the process time zone) and in UTC; weekday lists.
#ifndef CLIRT_TIME_UTIL_H
#define CLIRT_TIME_UTIL_H

#include <ctime>
#include <string>

#pragma GCC visibility push(default)

// Formats are those of strptime and strftime.
class timeUtil {
 public:
  timeUtil() = delete;

  // Seconds since UTC midnight of the instant at which today's local clock
  // shows hour:minute:second.
  static time_t parselocal_HMS_time(const int& hour, const int& minute, const int& second);
  // Orders by year, month, day, hour, minute, second: 1, 0 or -1.
  static int comparetm(const tm& a, const tm& b);
  // t taken as UTC, in epoch seconds; -1 before 1970-01-01 00:00:00. Fields
  // enter as they are, without normalising.
  static time_t mktime2(const tm& t);
  // 0 when format matches the whole text, else -1; out holds what was parsed.
  static int parsestrtime(const std::string& text, const std::string& format, tm& out);
  // The text as local time, in epoch seconds; -1 when it does not parse.
  static time_t parselocaltime(const std::string& text, const std::string& format);
  // The text as UTC, in epoch seconds; -1 when it does not parse.
  static time_t parsegmtime(const std::string& text, const std::string& format);
  // A UTC time text rewritten as local time. Throws std::invalid_argument
  // "GM time '" + text + "' out of range." when it does not parse or lies
  // before 1970.
  static std::string gm_to_local(const std::string& text, const std::string& inFormat,
                                 const std::string& outFormat);
  // A local time text rewritten as UTC. Throws std::invalid_argument
  // "Local time '" + text + "' out of range." when it does not parse or lies
  // before 1970.
  static std::string local_to_gm(const std::string& text, const std::string& inFormat,
                                 const std::string& outFormat);
};

class CTimeUtility {
 public:
  CTimeUtility() = delete;

  // Rewrites a comma list of weekday names ("mon,wed") as a bracketed list
  // of day numbers ("[1,3]", Sunday 0); other items stay as written.
  static void GetWeek(std::string& days);
};

#pragma GCC visibility pop

#endif  // CLIRT_TIME_UTIL_H
