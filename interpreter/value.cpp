#include <clirt/interpreter.h>

#include "interpreter/error_text.h"
#include "interpreter/limits.h"
#include "interpreter/value_text.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <utility>

namespace {

const char kTrueText[] = "true";
const char kFalseText[] = "false";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The error texts that name a value carry its text made safe to log.
[[noreturn]] void failQuoting(const char* what, const std::string& text) {
  throw std::runtime_error(what + clirt::interp::quoted(text));
}

// Plain decimal digits with at most maxDigits of them, optionally after a
// leading "-" when allowMinus: texts that cannot overflow the target type.
bool isShortDecimal(const std::string& text, bool allowMinus, std::size_t maxDigits) {
  // The minus sign is not counted as a digit, so "-" alone has zero digits and is rejected.
  std::size_t start = (allowMinus && !text.empty() && text[0] == '-') ? 1 : 0;
  std::size_t digits = text.size() - start;
  if (digits == 0 || digits > maxDigits) {
    return false;
  }
  for (std::size_t i = start; i < text.size(); ++i) {
    if (!isDigit(text[i])) {
      return false;
    }
  }
  return true;
}

// The text as a stream's input, read where it is: an istringstream would
// copy it first, however long it is.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(const std::string& text) {
    // Reading never writes through the get area.
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

// Number reads behave as formatted stream extraction: leading white space
// skipped, reading stops at the first character that cannot continue the
// number, no number gives 0, out of range gives the type's limit. Plain
// short digit strings take a direct path with the same result. Numbers are
// read and written in the classic locale, whatever the host's global one.

template <typename T>
T streamRead(const std::string& text) {
  T value = 0;
  TextBuffer buffer(text);
  std::istream in(&buffer);
  in.imbue(std::locale::classic());
  in >> value;
  return value;
}

long long readSigned(const std::string& text) {
  // Every 18-digit number fits, since the largest long long has 19 digits. For "-42" the loop
  // starts at index 1, builds 4 and then 42, and the sign is applied last.
  if (isShortDecimal(text, true, 18)) {
    bool negative = text[0] == '-';
    long long value = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
      value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
  }
  return streamRead<long long>(text);
}

unsigned long long readUnsigned(const std::string& text) {
  // The limit is 19 digits here because the largest unsigned long long has 20.
  if (isShortDecimal(text, false, 19)) {
    unsigned long long value = 0;
    for (char c : text) {
      value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    return value;
  }
  return streamRead<unsigned long long>(text);
}

// A whole text from_chars reads: plain decimals, exponents, and the "inf",
// "-inf" and "nan" a computed double is written as, which stream extraction
// does not take.
bool readWholeDouble(const std::string& text, double& value) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

bool isClassicSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skipDigits(const char* p, const char* end) {
  while (p != end && isDigit(*p)) {
    ++p;
  }
  return p;
}

// The end of what stream extraction takes of a double starting at p:
// [+-] digits [. digits], then, after at least one digit, [eE] [+-] digits.
// complete: what it takes is a number (a digit, and one after an "e").
const char* takeDouble(const char* p, const char* end, bool& complete) {
  if (p != end && (*p == '+' || *p == '-')) {
    ++p;
  }
  const char* digits = p;
  p = skipDigits(p, end);
  bool mantissa = p != digits;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    p = skipDigits(p, end);
    mantissa = mantissa || p != fraction;
  }
  complete = mantissa;
  if (mantissa && p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) {
      ++p;
    }
    const char* exponent = p;
    p = skipDigits(p, end);
    complete = p != exponent;
  }
  return p;
}

// For a number written as [-] digits [. digits] [eE [+-] digits] beyond the
// range of double: whether it is too large rather than too small, from the
// power of ten of its first significant digit.
bool beyondLargest(const char* p, const char* end) {
  constexpr long long kSaturated = 1000000000000000LL;
  if (*p == '-') {
    ++p;
  }
  while (p != end && *p == '0') {
    ++p;
  }
  const char* integer = p;
  p = skipDigits(p, end);
  long long power = p - integer;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    while (p != end && *p == '0') {
      ++p;
    }
    if (power == 0) {
      power = fraction - p;
    }
    p = skipDigits(p, end);
  }
  if (p == end) {
    return power > 0;
  }
  ++p;  // the "e"
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '+' || *p == '-')) {
    ++p;
  }
  long long exponent = 0;
  for (; p != end && exponent < kSaturated; ++p) {
    exponent = exponent * 10 + (*p - '0');
  }
  return power + (negative ? -exponent : exponent) > 0;
}

// Stream extraction of a double, read in place: libstdc++ would first
// collect every character it takes into a string, as long as the text.
// What it takes converts as strtod does; a number that is not complete
// gives 0, one too large the largest double and one too small 0, each with
// its sign.
double extractDouble(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && isClassicSpace(*p)) {
    ++p;
  }
  bool complete = false;
  const char* last = takeDouble(p, end, complete);
  if (!complete) {
    return 0;
  }
  const bool negative = *p == '-';
  if (*p == '+') {
    ++p;  // from_chars takes no "+"
  }
  double value = 0;
  const std::from_chars_result res = std::from_chars(p, last, value);
  if (res.ec == std::errc::result_out_of_range) {
    if (beyondLargest(p, last)) {
      value = std::numeric_limits<double>::max();
    }
    return negative ? -value : value;
  }
  return value;
}

double readDouble(const std::string& text) {
  double value = 0;
  if (readWholeDouble(text, value)) {
    return value;
  }
  return extractDouble(text);
}

// Truncation toward zero with the result clamped into the target range; the
// range check comes first because an out-of-range conversion is undefined.
long long clampToInt(double d) {
  if (std::isnan(d)) {
    return 0;
  }
  // This is 2 to the power 63, which a double holds exactly, while the largest long long does not
  // fit one exactly. Hence >= here, but < below, where the limit itself is a valid result.
  if (d >= 9223372036854775808.0) {
    return std::numeric_limits<long long>::max();
  }
  if (d < -9223372036854775808.0) {
    return std::numeric_limits<long long>::min();
  }
  return static_cast<long long>(d);
}

unsigned long long clampToUint(double d) {
  if (std::isnan(d) || d <= -1.0) {
    return 0;
  }
  if (d >= 18446744073709551616.0) {
    return std::numeric_limits<unsigned long long>::max();
  }
  // Values between -1 and 0 truncate to 0, as do those at or below -1 above.
  if (d < 0) {
    return 0;
  }
  return static_cast<unsigned long long>(d);
}

}  // namespace

CValue_SI::CValue_SI() : m_type(SI_T_NULL), m_ref(nullptr) {}

CValue_SI::CValue_SI(const std::string& s) : m_type(SI_T_STRING), m_text(s), m_ref(nullptr) {}

CValue_SI::CValue_SI(std::string&& s) : m_type(SI_T_STRING), m_text(std::move(s)), m_ref(nullptr) {}

CValue_SI::CValue_SI(const char* s)
    : m_type(SI_T_STRING), m_text(s != nullptr ? s : ""), m_ref(nullptr) {}

CValue_SI::CValue_SI(Type_SI t, const std::string& s) : m_type(t), m_text(s), m_ref(nullptr) {}

// A null target is accepted here; the error comes only when the reference is followed.
CValue_SI::CValue_SI(const std::string& name, CValue_SI* target)
    : m_type(SI_T_REF), m_text(name), m_ref(target) {}

CValue_SI::CValue_SI(const bool& b)
    : m_type(SI_T_BOOL), m_text(b ? kTrueText : kFalseText), m_ref(nullptr) {}

CValue_SI::CValue_SI(const long long& v)
    : m_type(SI_T_INT), m_text(std::to_string(v)), m_ref(nullptr) {}

CValue_SI::CValue_SI(const unsigned long long& v)
    : m_type(SI_T_UINT), m_text(std::to_string(v)), m_ref(nullptr) {}

CValue_SI::CValue_SI(const double& v) : m_type(SI_T_DOUBLE), m_ref(nullptr) {
  if (std::isnan(v)) {
    // The C library would write "-nan" for a NaN with its sign bit set.
    m_text = "nan";
    return;
  }
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << v;
  m_text = out.str();
}

CValue_SI::~CValue_SI() = default;

// A plain value is not callable and gives null. For a reference the call goes to the final target,
// where a function object returns itself through its override.
CFunction_SI* CValue_SI::asFunction() {
  if (!isRef()) {
    return nullptr;
  }
  return resolve()->asFunction();
}

bool CValue_SI::isRef() { return m_type == SI_T_REF; }

std::string CValue_SI::refName() {
  if (!isRef()) {
    throw std::runtime_error("not ref");
  }
  return m_text;
}

CValue_SI* CValue_SI::deRef() {
  if (m_ref == nullptr) {
    failQuoting("unknow symbol ", m_text);
  }
  return m_ref;
}

CValue_SI* CValue_SI::resolve() {
  CValue_SI* v = this;
  for (int depth = 0; v->m_type == SI_T_REF; ++depth) {
    if (depth >= clirt::interp::kMaxReferenceDepth) {
      failQuoting("reference chain too deep ", m_text);
    }
    v = v->deRef();
  }
  return v;
}

long long CValueText_SI::intOf(const std::string& text) {
  if (!text.empty() && text[0] == '-') {
    return readSigned(text);
  }
  return static_cast<long long>(readUnsigned(text));
}

Type_SI CValue_SI::type() { return resolve()->m_type; }

bool CValue_SI::isNull() { return type() == SI_T_NULL; }

// Returns the stored text whatever the final type is, so numbers come back in their stored form
// and null as empty text.
std::string CValue_SI::asString() { return resolve()->m_text; }

long long CValue_SI::asInt() {
  CValue_SI* v = resolve();
  switch (v->m_type) {
    case SI_T_INT:
      return CValueText_SI::intOf(v->m_text);
    case SI_T_DOUBLE:
      return clampToInt(v->asDouble());
    default:
      failQuoting("value is not int type,", v->m_text);
  }
}

unsigned long long CValue_SI::asUint() {
  CValue_SI* v = resolve();
  switch (v->m_type) {
    case SI_T_UINT:
      return readUnsigned(v->m_text);
    case SI_T_DOUBLE:
      return clampToUint(v->asDouble());
    default:
      failQuoting("value is not uint type,", v->m_text);
  }
}

double CValue_SI::asDouble() {
  CValue_SI* v = resolve();
  switch (v->m_type) {
    case SI_T_DOUBLE:
      return readDouble(v->m_text);
    case SI_T_INT:
      return static_cast<double>(v->asInt());
    case SI_T_UINT:
      return static_cast<double>(v->asUint());
    default:
      failQuoting("value is not double type,", v->m_text);
  }
}

bool CValue_SI::asBool() {
  CValue_SI* v = resolve();
  switch (v->m_type) {
    case SI_T_BOOL:
      return v->m_text == kTrueText;
    case SI_T_STRING:
      // Any non-empty string is true, including "0" and "false".
      return !v->m_text.empty();
    case SI_T_INT:
      return v->asInt() != 0;
    case SI_T_UINT:
      return v->asUint() != 0;
    case SI_T_DOUBLE: {
      double d = v->asDouble();
      // Doubles closer to zero than 1e-13 count as false, which absorbs small rounding errors.
      return !(d > -1e-13 && d < 1e-13);
    }
    default:
      // Null and function values are false instead of an error, so conditions can test them
      // directly.
      return false;
  }
}
