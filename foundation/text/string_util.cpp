// Stripping, number checks, predicates, searches, joining and paths.
#include <clirt/string_util.h>

#include <strings.h>

#include <array>
#include <cctype>
#include <cstring>
#include <locale>
#include <sstream>
#include <typeinfo>

#include "foundation/text/byte_search.h"

template <class T>
bool vequal_to<T>::operator()(const T& a, const T& b) const {
  return a == b;
}

// The operator's body is defined in this source file, so every element type used elsewhere has to
// be instantiated here or the link fails.
template class vequal_to<char>;
template class vequal_to<std::string>;

// strcasecmp reads both texts only up to their first NUL, so "ab\0x" equals "AB\0y". findCase
// reproduces this in its fast search.
bool EqualCaseStr::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// tolower is undefined for negative values other than EOF, hence the casts for bytes above 127.
bool EqualCaseChar::operator()(const char& a, const char& b) const {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

const vequal_to<std::string> STR_EQUAL{};
const vequal_to<char> CHAR_EQUAL{};
const EqualCaseStr STR_CASE_EQUAL{};
const EqualCaseChar CHAR_CASE_EQUAL{};
// Each pair joins a whole-text predicate, which findCase uses, with a character one for
// comPrefixLen and findPrefix. Both halves should agree on what counts as equal.
const CStrEqualPred STR_EQUAL_PRE = {&STR_EQUAL, &CHAR_EQUAL};
const CStrEqualPred STR_CASE_EQUAL_PRE = {&STR_CASE_EQUAL, &CHAR_CASE_EQUAL};

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the optional "-" of a number text; null when the "-" stands alone.
const char* numberBody(const char* text, char end) {
  if (*text == '-') {
    if (text[1] == end) {
      return nullptr;
    }
    return text + 1;
  }
  return text;
}

// tolower of every byte, looked up once per search instead of once per
// comparison.
class LowerCaseTable {
 public:
  // tolower follows the current C locale, so the table reflects the locale at construction.
  // findCase builds a new one for each search.
  LowerCaseTable() {
    for (int c = 0; c < 256; ++c) {
      m_lower[c] = static_cast<unsigned char>(std::tolower(c));
    }
  }
  unsigned char operator[](unsigned char c) const { return m_lower[c]; }

 private:
  std::array<unsigned char, 256> m_lower;
};

}  // namespace

// A null set strips nothing, while a null text gives an empty string.
std::string lStrStrip(const char* text, const char* set) {
  if (text == nullptr) {
    return std::string();
  }
  if (set == nullptr) {
    return std::string(text);
  }
  return std::string(text + std::strspn(text, set));
}

std::string rStrStrip(const char* text, const char* set) {
  if (text == nullptr) {
    return std::string();
  }
  size_t len = std::strlen(text);
  if (set != nullptr) {
    // A table of the set's bytes, so a long set costs its length once, not
    // at every byte stripped.
    std::array<bool, 256> inSet{};
    for (const char* p = set; *p != '\0'; ++p) {
      inSet[static_cast<unsigned char>(*p)] = true;
    }
    // The len test comes first, so a text made wholly of set bytes ends at length 0 without
    // reading before its start.
    while (len > 0 && inSet[static_cast<unsigned char>(text[len - 1])]) {
      --len;
    }
  }
  return std::string(text, len);
}

void trimLeft(std::string& text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) {
    ++i;
  }
  text.erase(0, i);
}

void trimRight(std::string& text) {
  size_t len = text.size();
  while (len > 0 && isSpace(text[len - 1])) {
    --len;
  }
  text.resize(len);
}

// Trimming the right end first leaves fewer bytes for trimLeft to move, and an all-space text is
// already empty by then.
std::string trim(const std::string& text) {
  std::string out(text);
  trimRight(out);
  trimLeft(out);
  return out;
}

bool isNum(const char* text, char end) {
  if (text == nullptr) {
    return false;
  }
  const char* p = numberBody(text, end);
  if (p == nullptr) {
    return false;
  }
  // The terminating NUL is not a digit, so a missing end gives false.
  for (; *p != end; ++p) {
    if (!isDigit(*p)) {
      return false;
    }
  }
  return true;
}

bool isPointNum(const char* text, char end) {
  if (text == nullptr) {
    return false;
  }
  const char* p = numberBody(text, end);
  if (p == nullptr) {
    return false;
  }
  const char* first = p;
  bool seenPoint = false;
  bool lastWasPoint = false;
  for (; *p != end; ++p) {
    // A point counts once and not in first place; any other falls through to the digit check and
    // fails. So "1.5" passes, ".5", "-.5" and "1.2.3" fail here, and "1." fails at the final
    // return.
    if (*p == '.' && p != first && !seenPoint) {
      seenPoint = true;
      lastWasPoint = true;
      continue;
    }
    if (!isDigit(*p)) {
      return false;
    }
    lastWasPoint = false;
  }
  return !lastWasPoint;
}

std::string::size_type findCase(const std::string& text, const std::string& part,
                                const CStrEqualPred& pred) {
  // Besides being a quick answer, this keeps the size subtraction further down from wrapping.
  if (part.size() > text.size()) {
    return std::string::npos;
  }
  const vequal_to<std::string>& equal = *pred.getStrEqu();
  // The types are compared exactly, so a class derived from EqualCaseStr goes to the general loop,
  // where its own operator is called.
  const std::type_info& type = typeid(equal);
  if (type == typeid(vequal_to<std::string>)) {
    return clirt::findBytes(text, part);
  }
  if (type == typeid(EqualCaseStr)) {
    if (part.empty()) {
      return 0;
    }
    // strcasecmp stops at the first NUL of part, which the candidate must
    // hold at the same place; bytes after it do not count.
    const size_t nul = part.find('\0');
    // For part "ab\0cd", nul is 2 and compared is 3. In a text of 10 bytes the search then covers
    // 10 - 5 + 3 = 8 bytes, so the last possible start is 5, where all of part still fits.
    const size_t compared = nul == std::string::npos ? part.size() : nul + 1;
    const LowerCaseTable lower;
    clirt::TwoWaySearch search(part.data(), compared,
                               [&lower](unsigned char c) { return lower[c]; });
    // A match must start at text.size() - part.size() at the latest.
    return search.next(text.data(), text.size() - part.size() + compared);
  }
  // A predicate of the host's sees each candidate as a text of its own.
  std::string candidate;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    candidate.assign(text, i, part.size());
    if (equal(candidate, part)) {
      return i;
    }
  }
  return std::string::npos;
}

unsigned int comPrefixLen(const std::string& a, const std::string& b, const CStrEqualPred& pred) {
  const vequal_to<char>& equal = *pred.getCharEqu();
  const size_t shorter = std::min(a.size(), b.size());
  size_t i = 0;
  // b's character is passed first, which matters to a predicate that is not symmetric.
  while (i < shorter && equal(b[i], a[i])) {
    ++i;
  }
  return static_cast<unsigned int>(i);
}

// The result keeps a's spelling: "ABc" and "abD" under STR_CASE_EQUAL_PRE give "AB".
std::string findPrefix(const std::string& a, const std::string& b, const CStrEqualPred& pred) {
  return a.substr(0, comPrefixLen(a, b, pred));
}

// Compares column by column against the first text, whose spelling is returned. A single text
// comes back whole.
std::string findPrefix(std::vector<std::string>& texts, const CStrEqualPred& pred) {
  if (texts.empty()) {
    return std::string();
  }
  const std::string& first = texts[0];
  const vequal_to<char>& equal = *pred.getCharEqu();
  size_t len = 0;
  for (; len < first.size(); ++len) {
    bool shared = true;
    for (size_t k = 1; k < texts.size() && shared; ++k) {
      // The length test must precede the index; the shortest text thus bounds the prefix.
      shared = len < texts[k].size() && equal(first[len], texts[k][len]);
    }
    if (!shared) {
      break;
    }
  }
  return first.substr(0, len);
}

// n limits how many parts are joined; 0 or a value beyond the size means all. Parts a, b, c with
// "," and n = 2 give "a,b". Since out is cleared before the inputs are read, it must not be the
// separator or an element of parts.
void joinString(const std::vector<std::string>& parts, std::string& out,
                const std::string& separator, unsigned int n) {
  out.clear();
  size_t count = parts.size();
  if (n > 0 && n < parts.size()) {
    count = n;
  }
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      out += separator;
    }
    out += parts[i];
  }
}

std::string ToLowerCase(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Negative values appear as their 64-bit two's complement, so -1 gives "0xffffffffffffffff" and
// 255 gives "0xff".
std::string ToHexString(long long value) {
  std::ostringstream os;
  os.imbue(std::locale::classic());  // never the host's digit grouping
  os << "0x" << std::hex << static_cast<unsigned long long>(value);
  return os.str();
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string getFullPath(const std::string& dir, const std::string& name) {
  // An absolute name wins and dir is ignored.
  if (isAbsolutePath(name)) {
    return name;
  }
  if (!dir.empty() && dir.back() == '\\') {
    return dir + name;
  }
  return dir + "/" + name;
}
