// Display texts of capacity and time cells.
#include <clirt/string_util.h>
#include <clirt/table.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

const char* const kUnitNames[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
constexpr int kUnitCount = 7;

// Times from this many seconds after the epoch (UTC) on are not shown.
constexpr long long kFirstInvalidUtc = 32535244800LL;

// Reads an unsigned 64-bit value the way formatted stream extraction does:
// leading white space, an optional sign ("-" negates modulo 2^64), decimal
// digits; no digit reads as 0 and a value beyond 64 bits as the maximum.
unsigned long long readStreamU64(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned long long value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (value > (ULLONG_MAX - digit) / 10) {
      overflow = true;
    } else {
      value = value * 10 + digit;
    }
  }
  if (overflow) {
    return ULLONG_MAX;
  }
  return negative ? 0ULL - value : value;
}

// Whether n (epoch seconds) is shown as a local time; fills local when so.
bool toLocalTime(long long n, std::tm& local) {
  if (n == -1) {
    return false;
  }
  tzset();
  const long long westOfUtc = timezone;
  long long utc = 0;
  if (__builtin_sub_overflow(n, westOfUtc, &utc)) {
    // Past the top of the range when the zone is east of UTC, far below the
    // limit otherwise.
    if (westOfUtc < 0) {
      return false;
    }
  } else if (utc >= kFirstInvalidUtc) {
    return false;
  }
  const std::time_t t = static_cast<std::time_t>(n);
  return localtime_r(&t, &local) != nullptr;
}

}  // namespace

std::string CTableColumn::getCellValue(const std::string& text, const ETableCellType& type) {
  switch (type.kind) {
    case 1:
      return getCapacityValue(text, type);
    case 2:
      if (type.unit == 1) {
        return getTimeValue(std::to_string(readStreamU64(text) / 1000));
      }
      return getTimeValue(text);
    default:
      return text;
  }
}

std::string CTableColumn::getTimeValue(const std::string& text) {
  if (!isNum(text.c_str(), '\0')) {
    return text;
  }
  std::tm local{};
  if (!toLocalTime(std::strtoll(text.c_str(), nullptr, 10), local)) {
    return "Invalid time value:" + text;
  }
  char buf[50];
  const std::size_t len = std::strftime(buf, sizeof buf, "%Y-%m-%d/%H:%M:%S UTC%z", &local);
  std::string out(buf, len);
  if (len >= 2) {
    out.insert(len - 2, ":");  // +0800 -> +08:00
  }
  return out;
}

std::string CTableColumn::getCapacityValue(const std::string& text, const ETableCellType& type) {
  if (!isNum(text.c_str(), '\0')) {
    return text;
  }
  int unit = type.unit;
  if (unit < 0 || unit >= kUnitCount) {
    // No unit name to show it with: leave the raw text.
    return text;
  }
  if (CCliCfg::m_capacityMode == 1) {
    return text + kUnitNames[unit];
  }
  long double v = text.empty() ? 0.0L : std::strtold(text.c_str(), nullptr);
  while (v >= 1024.0L && unit < kUnitCount - 1) {
    v = v * (1.0L / 1024.0L);
    ++unit;
  }
  if (!(v < 1024.0L)) {
    return std::string();
  }
  // Cut (not round) to three decimals; a negative value shows as 0.
  const unsigned long long thousandths =
      v > 0.0L ? static_cast<unsigned long long>(v * 1000.0L) : 0ULL;
  std::ostringstream os;
  os.imbue(std::locale::classic());  // never the host's decimal comma or grouping
  os << std::fixed << std::setprecision(3) << static_cast<long double>(thousandths) / 1000.0L
     << kUnitNames[unit];
  return os.str();
}
