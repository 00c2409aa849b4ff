// Time parsers and formatters over arbitrary texts and formats. Under UTC
// the conversions both ways give back the same text, and mktime2 agrees
// with the C library wherever the fields are in their usual ranges.
#include <clirt/time_util.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Splits an input at its first newline into a time text and a format, then runs the round trip and
// the free-format calls on them. The raw bytes, newline included, are also read as integer time
// fields. The initializer must set the zone first, since the equality checks hold only when local
// time and UTC coincide.
const char kFormat[] = "%Y-%m-%d %H:%M:%S";

void roundTrip(const std::string& text) {
  std::string local;
  try {
    local = timeUtil::gm_to_local(text, kFormat, kFormat);
  } catch (const std::invalid_argument&) {
    return;
  }
  // The first result is the reference, not text, so a spelling the formatter would write
  // differently is no mismatch. These calls sit outside the try block: that result must parse
  // again.
  if (timeUtil::local_to_gm(local, kFormat, kFormat) != local) abort();
  if (timeUtil::gm_to_local(local, kFormat, kFormat) != local) abort();
}

void anyFormat(const std::string& text, const std::string& format) {
  tm parsed;
  // tm_year counts from 1900, so this admits years below 9900.
  if (timeUtil::parsestrtime(text, format, parsed) == 0 && parsed.tm_mon >= 0 && parsed.tm_mon <= 11 &&
      parsed.tm_mday >= 1 && parsed.tm_year < 8000) {
    const time_t mine = timeUtil::mktime2(parsed);
    // timegm may normalize the fields it is given, so it works on a copy.
    tm copy = parsed;
    if (mine >= 0 && mine != timegm(&copy)) abort();
  }
  timeUtil::parselocaltime(text, format);
  timeUtil::parsegmtime(text, format);
  // Only invalid_argument is an accepted refusal; another exception type would escape.
  try {
    timeUtil::gm_to_local(text, format, format);
  } catch (const std::invalid_argument&) {
  }
  try {
    timeUtil::local_to_gm(text, format, format);
  } catch (const std::invalid_argument&) {
  }
}

void rawFields(const uint8_t* data, size_t size) {
  int values[6] = {};
  // Short inputs leave the remaining fields 0; with 4-byte ints, 8 bytes set just year and month.
  std::memcpy(values, data, size < sizeof values ? size : sizeof values);
  tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = values[0];
  t.tm_mon = values[1];
  t.tm_mday = values[2];
  t.tm_hour = values[3];
  t.tm_min = values[4];
  t.tm_sec = values[5];
  timeUtil::mktime2(t);
  tm other = t;
  timeUtil::comparetm(t, other);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC0", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string::size_type split = input.find('\n');
  const std::string text = input.substr(0, split);
  const std::string format = split == std::string::npos ? std::string(kFormat) : input.substr(split + 1);
  roundTrip(text);
  anyFormat(text, format);
  rawFields(data, size);
  std::string days = text;
  CTimeUtility::GetWeek(days);
  return 0;
}
