// The time parsers among the built-ins: a text read with a strptime format
// as UTC or as local time.
#include "interpreter/builtins.h"

#include "interpreter/value_text.h"

#include <clirt/time_util.h>

#include <ace/OS_NS_time.h>

#include <cstdint>
#include <ctime>

namespace {

// Parses the whole text; false when the format fails or text is left over.
// A format without a day ("%Y-%m") means the first of the month: a day of 0
// would fall back into the month before and fail the date check.
bool parseWhole(const std::string& text, const std::string& format, tm& parsed) {
  parsed = tm{};
  parsed.tm_mday = 1;
  const char* end = ::strptime(text.c_str(), format.c_str(), &parsed);
  return end != nullptr &&
         static_cast<std::uint32_t>(end - text.c_str()) == static_cast<std::uint32_t>(text.size());
}

// Normalisation moves a day that does not exist (30 February) into the next
// month: such a date is refused.
bool keptDate(const tm& normalised, const tm& parsed) {
  return !(normalised.tm_mon != parsed.tm_mon && normalised.tm_mday != parsed.tm_mday);
}

bool stringArgs(std::vector<CValue_SI>& args) {
  return args.at(0).type() == SI_T_STRING && args.at(1).type() == SI_T_STRING;
}

}  // namespace

CValue_SI SI_fun_strptime::invoke(std::vector<CValue_SI>& args) {
  tm parsed{};
  if (!stringArgs(args) ||
      !parseWhole(CValueText_SI::of(args[0]), CValueText_SI::of(args[1]), parsed)) {
    return CValue_SI::SI_V_NULL;
  }
  time_t t = timeUtil::mktime2(parsed);
  tm utc{};
  if (t == -1 || gmtime_r(&t, &utc) == nullptr || !keptDate(utc, parsed)) {
    return CValue_SI::SI_V_NULL;
  }
  return CValue_SI(static_cast<long long>(t));
}

CValue_SI SI_fun_parselocaltime::invoke(std::vector<CValue_SI>& args) {
  tm parsed{};
  if (!stringArgs(args) ||
      !parseWhole(CValueText_SI::of(args[0]), CValueText_SI::of(args[1]), parsed)) {
    return CValue_SI::SI_V_NULL;
  }
  tm local = parsed;
  local.tm_isdst = -1;
  tzset();
  time_t t = ACE_OS::mktime(&local);
  tm back{};
  if (t == -1 || localtime_r(&t, &back) == nullptr || !keptDate(back, parsed)) {
    return CValue_SI::SI_V_NULL;
  }
  return CValue_SI(static_cast<long long>(t));
}
