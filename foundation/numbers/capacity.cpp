/*
 * Turns capacity texts such as "10GB", "1.5TB" or "8Blocks" into byte counts, and byte counts into
 * readable sizes. Text with a point after its leading digits goes through CDecimalCapacity; other
 * text has any block count turned into bytes, then is split into number and unit letter and
 * multiplied by a power of 1024. Each conversion has a 64-bit form and a big-number form that
 * returns decimal text. The 64-bit product can wrap, and availablyCapacity tells beforehand
 * whether a text fits. Units that are not supported are reported by exception.
 */
#include <clirt/capacity.h>

#include <clirt/big_num.h>
#include <clirt/string_util.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

// A letter's position is its power of 1024 and the index into the factor and limit tables, so the
// three must keep the same order.
const char kUnitLetters[] = "bkmgtp";
const char kBlocks[] = "Blocks";
const unsigned long long kBlockBytes = 512;
// 2^55 blocks of 512 bytes are exactly 2^64 bytes, the first count that no longer fits.
const unsigned long long kBlockLimit = 1ULL << 55;

// Index of a unit letter in "bkmgtp", or -1.
int unitIndex(char unit) {
  // strchr also finds the terminator, so '\0' would otherwise come back as index 6, past the end
  // of the tables.
  if (unit == '\0') return -1;
  const char* at = std::strchr(kUnitLetters, unit);
  return at == nullptr ? -1 : static_cast<int>(at - kUnitLetters);
}

// The index is not checked here; it must come from a unitIndex result that was not -1.
unsigned long long letterFactor(int index) {
  static const unsigned long long factors[] = {1ULL,       1ULL << 10, 1ULL << 20,
                                               1ULL << 30, 1ULL << 40, 1ULL << 50};
  return factors[index];
}

// 2^64 divided by the factor: the first value that no longer fits; 0 for b,
// where every 64-bit count fits.
unsigned long long letterLimit(int index) {
  static const unsigned long long limits[] = {0,          1ULL << 54, 1ULL << 44,
                                              1ULL << 34, 1ULL << 24, 1ULL << 14};
  return limits[index];
}

unsigned long long columnFactor(CTableColumn::e_size_unit unit) {
  // The display knows PB and EB too; any other unit counts in bytes.
  static const unsigned long long factors[] = {1ULL,       1ULL << 10, 1ULL << 20, 1ULL << 30,
                                               1ULL << 40, 1ULL << 50, 1ULL << 60};
  const int index = static_cast<int>(unit);
  return index >= 0 && index <= 6 ? factors[index] : 1ULL;
}

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

[[noreturn]] void throwUnsupportedUnit(const std::string& text) {
  throw std::runtime_error("sizeToByte unsupport unit for " + text);
}

// The unit letter of text, checked against "bkmgtp".
int checkedUnit(const std::string& text, std::string& value) {
  const int index = unitIndex(getUnitAndValue(text, value));
  if (index < 0) throwUnsupportedUnit(text);
  return index;
}

// Whether number, read as sizeToByte reads it (strtoull, base 0), is a count
// below limit (0: any 64-bit count). strtoull saturates a count beyond 64
// bits and wraps a negative one, so neither fits.
bool countFits(const std::string& number, unsigned long long limit) {
  const char* p = number.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '-') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // reject a good count.
  errno = 0;
  const unsigned long long count = std::strtoull(p, nullptr, 0);
  if (errno == ERANGE) return false;
  return limit == 0 || count < limit;
}

// isDecimal, refusing a unit of two or more characters that does not start
// with a unit letter as the integer form refuses it ("1.5XB", "1.5 GB").
bool readDecimal(CDecimalCapacity& decimal, const std::string& text) {
  if (!decimal.isDecimal(text)) return false;
  unsigned int pos = 0;
  decimal.ignore_num(pos, text);
  ++pos;
  decimal.ignore_num(pos, text);
  // For "1.5XB" pos is 3 and "XB" remains, so it throws. The subtraction cannot wrap, because
  // isDecimal has already found the point that pos stepped over.
  if (text.size() - pos >= 2 && unitIndex(lower(text[pos])) < 0) throwUnsupportedUnit(text);
  return true;
}

// Three fraction digits are kept and the product is cut to a whole number: "1.5" times 1024 gives
// "1536", while "1.2345" is read as 1.234.
std::string bigTimes(const std::string& number, unsigned long long factor) {
  CBigNum n(number, 3);
  n.Mul(factor);
  return n.ConvertToStringAsInt();
}

}  // namespace

// Reading stops at the first character that is not a digit, so "2.5" with a factor of 1024 gives
// 2048; the big-number form below keeps the fraction and gives 2560.
unsigned long long sizeToByte(const std::string& text, CTableColumn::e_size_unit unit) {
  if (text.empty()) return 0;
  // Unsigned product: a too large count wraps instead of overflowing.
  return static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 10)) *
         columnFactor(unit);
}

std::string sizeToByteBigNum(const std::string& text, CTableColumn::e_size_unit unit) {
  if (text.empty()) return "0";
  return bigTimes(text, columnFactor(unit));
}

// Splits off a one-letter unit or a letter followed by b: "10G" and "10GB" both give 'g' and the
// value "10". Two trailing letters of another kind, as in "10KM" or "10BB", throw.
char getUnitAndValue(const std::string& text, std::string& value) {
  const std::string::size_type n = text.size();
  if (n == 0) {
    value = text;
    return 'b';
  }
  const char last = text[n - 1];
  if (n >= 3 && isLetter(text[n - 2])) {
    const char unit = text[n - 2];
    if (!isLetter(last)) {
      // A letter before a final non-letter, as in "10G5", is no unit; the whole text goes back as
      // the value for the caller's number check to judge.
      value = text;
      return 'b';
    }
    if ((last == 'b' || last == 'B') && unit != 'b' && unit != 'B') {
      value = text.substr(0, n - 2);
      return lower(unit);
    }
    throwUnsupportedUnit(text);
  }
  if (isLetter(last)) {
    value = text.substr(0, n - 1);
    return lower(last);
  }
  value = text;
  return 'b';
}

void checkvalue(const std::string& value) {
  if (!isNum(value.c_str(), '\0')) {
    throw std::runtime_error(value + " is not a number.");
  }
}

unsigned long long sizeToByte(const std::string& text) {
  if (text.empty()) return 0;
  CDecimalCapacity decimal;
  // The decimal form must be tried first, since the integer path below has no handling for a
  // point. The same object then converts, because isDecimal stored the unit in it.
  if (readDecimal(decimal, text)) return decimal.getSectorCountFromDecimal(text);

  std::string capacity = text;
  const std::string::size_type blocks = capacity.find(kBlocks);
  if (blocks != std::string::npos) {
    const unsigned long long count = std::strtoull(capacity.substr(0, blocks).c_str(), nullptr, 0);
    // The limit keeps the product from wrapping. It also catches counts beyond 64 bits, which
    // strtoull turns into its largest value.
    if (count >= kBlockLimit) return 0;
    // Blocks are rewritten as plain bytes so that the unit path below can finish: "8Blocks"
    // becomes "4096B".
    capacity = std::to_string(count * kBlockBytes) + "B";
  }
  std::string value;
  const int unit = checkedUnit(capacity, value);
  checkvalue(value);
  // The product wraps at 2^64: "16384PB" is 2^14 times 2^50 and gives 0. availablyCapacity returns
  // false for that text.
  return std::strtoull(value.c_str(), nullptr, 0) * letterFactor(unit);
}

std::string sizeToByteBigNum(const std::string& text) {
  if (text.empty()) return "0";
  CDecimalCapacity decimal;
  if (readDecimal(decimal, text)) return decimal.getSectorCountFromDecimalBigNum(text);

  std::string capacity = text;
  const std::string::size_type blocks = capacity.find(kBlocks);
  if (blocks != std::string::npos) {
    capacity = bigTimes(capacity.substr(0, blocks), kBlockBytes) + "B";
  }
  std::string value;
  const int unit = checkedUnit(capacity, value);
  // A value that is not a number gives "0" here, where the 64-bit form throws; an unsupported unit
  // throws in both.
  if (!isPointNum(value.c_str(), '\0')) return "0";
  return bigTimes(value, letterFactor(unit));
}

bool availablyCapacity(const std::string& text) {
  if (text.empty()) return false;
  CDecimalCapacity decimal;
  // The conversion gives 0 for a product outside 64 bits, and also for one below a single byte, so
  // "0.0GB" is refused too.
  if (readDecimal(decimal, text)) return decimal.getSectorCountFromDecimal(text) != 0;

  const std::string::size_type blocks = text.find(kBlocks);
  if (blocks != std::string::npos) return countFits(text.substr(0, blocks), kBlockLimit);
  std::string value;
  const int unit = checkedUnit(text, value);
  checkvalue(value);
  return countFits(value, letterLimit(unit));
}

std::string humanSize(unsigned long long bytes) {
  static const char* const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  long double v = static_cast<long double>(bytes);
  int i = 0;
  // Stopping at index 6 keeps i inside the unit table.
  while (v >= 1024.0L && i < 6) {
    v = v * (1.0L / 1024.0L);
    ++i;
  }
  // Below 1024000 (or 16000 for EB), so the cut value fits in 64 bits.
  const unsigned long long thousandths = static_cast<unsigned long long>(std::trunc(v * 1000.0L));
  std::ostringstream out;
  // The global locale could otherwise change the decimal point or group the digits.
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(3) << static_cast<long double>(thousandths) / 1000.0L
      << units[i];
  return out.str();
}

// Accepts digits, possibly none, followed by a point, and resets the unit and multiplier, so it
// must run before each conversion with this object.
bool CDecimalCapacity::isDecimal(std::string text) {
  m_unit = 'b';
  m_multiplier = 1024;
  unsigned int pos = 0;
  ignore_num(pos, text);
  if (pos >= text.size() || text[pos] != '.') return false;
  ++pos;
  ignore_num(pos, text);
  if (text.size() - pos >= 2) set_unit(text, pos);
  return true;
}

// Moves pos to the first character that is not a digit, or to the end of the text, never past it.
void CDecimalCapacity::ignore_num(unsigned int& pos, std::string text) {
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
}

bool CDecimalCapacity::set_unit(const std::string& text, unsigned int pos) {
  const char letter = pos < text.size() ? lower(text[pos]) : 'b';
  m_unit = unitIndex(letter) >= 0 ? letter : 'b';
  return true;
}

// Shifts the 1024 set by isDecimal up to the unit: g makes it 2^30, and k needs no shift. The
// change is made in place, so a second conversion without a new isDecimal would shift again, to
// 2^50 for g.
void CDecimalCapacity::covertToByte() {
  switch (m_unit) {
    case 'm':
      m_multiplier <<= 10;
      break;
    case 'g':
      m_multiplier <<= 20;
      break;
    case 't':
      m_multiplier <<= 30;
      break;
    case 'p':
      m_multiplier <<= 40;
      break;
    default:
      break;
  }
}

// For "1.5GB" the digits give 1 + 5/10, and times 2^30 that is 1610612736. Adding the digits by
// hand does not depend on the locale's decimal point. A double holds 53 significant bits, so large
// results may be rounded.
unsigned long long CDecimalCapacity::getSectorCountFromDecimal(std::string text) {
  covertToByte();
  const std::string::size_type point = text.find('.');
  double value = static_cast<double>(std::strtoll(text.substr(0, point).c_str(), nullptr, 10));
  if (point != std::string::npos) {
    double divisor = 1.0;
    for (std::string::size_type i = point + 1; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (!std::isdigit(c)) break;
      divisor *= 10.0;
      value += (c - '0') / divisor;
    }
  }
  value *= static_cast<double>(m_multiplier);
  // 2^64: a product at or beyond it has no 64-bit form.
  const double limit = 18446744073709551616.0;
  // Converting a double outside the 64-bit range is undefined, so it must be refused before the
  // cast.
  if (!(value >= 0.0 && value < limit)) return 0;
  return static_cast<unsigned long long>(value);
}

std::string CDecimalCapacity::getSectorCountFromDecimalBigNum(std::string text) {
  covertToByte();
  std::string::size_type end = 0;
  while (end < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
    ++end;
  // Only the leading digits and points are passed on, since the unit is already in m_multiplier.
  return bigTimes(text.substr(0, end), m_multiplier);
}
