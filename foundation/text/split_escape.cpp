// Escape-aware splitting, backslash escapes, replacement and percent-encoding.
#include <clirt/string_util.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "foundation/text/byte_search.h"

namespace {

// Byte classes of one split: the bytes of separators up to its first NUL,
// plus NUL itself (the set strchr on the C-string form finds), are
// separators; the backslash escapes; everything else is plain.
class ByteClasses {
 public:
  enum : unsigned char { kPlain = 0, kSeparator = 1, kEscape = 2 };

  explicit ByteClasses(const std::string& separators) {
    m_class.fill(kPlain);
    for (const char* p = separators.c_str(); *p != '\0'; ++p) {
      m_class[static_cast<unsigned char>(*p)] = kSeparator;
    }
    m_class[0] = kSeparator;
    m_class[static_cast<unsigned char>('\\')] = kEscape;
  }
  unsigned char of(char c) const { return m_class[static_cast<unsigned char>(c)]; }

 private:
  std::array<unsigned char, 256> m_class;
};

// Walks the tokens of one split, handing each to emit(start, length) (an
// empty token at start with length 0). A token always equals
// text[start, start + length): escapes stay as written.
template <class Emit>
void walkTokens(const std::string& text, const ByteClasses& classes, bool skipEmpty, Emit emit) {
  const size_t n = text.size();
  if (n == 0) {
    return;
  }
  size_t start = 0;
  bool afterSeparator = skipEmpty;
  size_t i = 0;
  while (i < n) {
    const unsigned char cls = classes.of(text[i]);
    if (cls == ByteClasses::kSeparator) {
      if (!afterSeparator) {
        emit(start, i - start);
        afterSeparator = true;
      } else if (!skipEmpty) {
        emit(i, 0);
      }
      ++i;
      continue;
    }
    if (afterSeparator) {
      start = i;
      afterSeparator = false;
    }
    if (cls == ByteClasses::kEscape) {
      i = std::min(i + 2, n);  // the escaped byte, whatever it is, joins the token
      continue;
    }
    ++i;
    while (i < n && classes.of(text[i]) == ByteClasses::kPlain) {
      ++i;
    }
  }
  if (!afterSeparator) {
    emit(start, n - start);
  } else if (!skipEmpty) {
    emit(n - 1, 0);  // the text ended with a separator
  }
}

// How many tokens walkTokens gives for a non-empty text, counted first so
// that the vectors grow at most once for the whole text. Without a
// backslash no byte is escaped: every separator ends a token and one more
// follows the last, or, skipping empty ones, a token starts at every other
// byte after a separator or the start. Both count in a plain pass; escapes
// need the walk itself.
size_t countTokens(const std::string& text, const ByteClasses& classes, bool skipEmpty) {
  size_t count = 0;
  if (std::memchr(text.data(), '\\', text.size()) != nullptr) {
    walkTokens(text, classes, skipEmpty, [&count](size_t, size_t) { ++count; });
    return count;
  }
  if (!skipEmpty) {
    for (const char c : text) {
      count += classes.of(c) == ByteClasses::kSeparator;
    }
    return count + 1;
  }
  bool afterSeparator = true;
  for (const char c : text) {
    const bool separator = classes.of(c) == ByteClasses::kSeparator;
    count += afterSeparator && !separator;
    afterSeparator = separator;
  }
  return count;
}

// Room for more further elements. Growth is geometric, as push_back's, so
// that many calls appending to one vector move its elements a bounded
// number of times in all.
template <class Vector>
void reserveMore(Vector& v, size_t more) {
  const size_t need = v.size() + more;
  if (need > v.capacity()) {
    v.reserve(std::max(need, 2 * v.capacity()));
  }
}

void splitInto(const std::string& text, std::vector<std::string>& tokens,
               std::vector<std::pair<unsigned int, unsigned int>>* positions,
               const std::string& separators, bool skipEmpty) {
  if (text.empty()) {
    return;
  }
  const ByteClasses classes(separators);
  const size_t count = countTokens(text, classes, skipEmpty);
  reserveMore(tokens, count);
  if (positions != nullptr) {
    reserveMore(*positions, count);
  }
  walkTokens(text, classes, skipEmpty, [&](size_t start, size_t length) {
    tokens.emplace_back(text, start, length);
    if (positions != nullptr) {
      positions->emplace_back(static_cast<unsigned int>(start), static_cast<unsigned int>(length));
    }
  });
}

// More numbers than this from one list would only exhaust memory.
constexpr unsigned long long kMaxRangeItems = 1000000ULL;

unsigned long long readBound(const std::string& text) {
  return std::strtoull(text.c_str(), nullptr, 0);
}

// Appends the expansion of one item; false stops the whole expansion.
// budget is the count of range numbers the list may still produce.
bool expandItem(const std::string& item, std::vector<std::string>& values,
                unsigned long long& budget) {
  const size_t dash = item.find('-');
  if (dash == std::string::npos) {
    values.push_back(item);
    return true;
  }
  const unsigned long long first = readBound(item.substr(0, dash));
  const unsigned long long last = readBound(item.substr(dash + 1));
  if (last < first || last - first >= budget) {
    return false;
  }
  budget -= last - first + 1;
  for (unsigned long long v = first;; ++v) {
    values.push_back(std::to_string(v));
    if (v == last) {
      break;
    }
  }
  return true;
}

}  // namespace

void splitString_Escape(const std::string& text, std::vector<std::string>& tokens,
                        std::vector<std::pair<unsigned int, unsigned int>>& positions,
                        const std::string& separators, bool skipEmpty) {
  splitInto(text, tokens, &positions, separators, skipEmpty);
}

void splitString_Escape(const std::string& text, std::vector<std::string>& tokens,
                        const std::string& separators, bool skipEmpty) {
  splitInto(text, tokens, nullptr, separators, skipEmpty);
}

void splitString_Escape(const std::string& text, std::vector<std::string>& values) {
  std::vector<std::string> items;
  splitString_Escape(text, items, ",", true);
  unsigned long long budget = kMaxRangeItems;
  for (const std::string& item : items) {
    if (!expandItem(item, values, budget)) {
      return;
    }
  }
}

// The escape partner of c: toSet[k] for c == fromSet[k], a backslash for a
// backslash. Sets of unequal length are a caller error; a byte of fromSet
// without a partner then has none, instead of being read out of bounds.
static bool escapePartner(char c, const std::string& fromSet, const std::string& toSet,
                          char& partner) {
  const size_t k = fromSet.find(c);
  if (k != std::string::npos && k < toSet.size()) {
    partner = toSet[k];
    return true;
  }
  if (c == '\\' && k == std::string::npos) {
    partner = '\\';
    return true;
  }
  return false;
}

int parseEscape(std::string& text, const std::string& fromSet, const std::string& toSet,
                bool keepUnknown) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    const int bad = (i == 0) ? -1 : static_cast<int>(i);
    if (i + 1 == text.size()) {
      return bad;
    }
    const char next = text[i + 1];
    char partner;
    if (escapePartner(next, fromSet, toSet, partner)) {
      out += partner;
    } else if (keepUnknown) {
      out += c;
      out += next;
    } else {
      return bad;
    }
    ++i;
  }
  text.swap(out);
  return 0;
}

void addEscape(std::string& text, const std::string& fromSet, const std::string& toSet) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    char partner;
    if (escapePartner(c, fromSet, toSet, partner)) {
      out += '\\';
      out += partner;
    } else {
      out += c;
    }
  }
  text.swap(out);
}

int getLenWithEscape(const std::string& text, const std::string& chars, int n) {
  size_t count;
  if (n == -1) {
    count = text.size();
  } else if (n < 0) {
    return 0;
  } else {
    count = std::min(static_cast<size_t>(n), text.size());
  }
  size_t length = count;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c == '\\' || chars.find(c) != std::string::npos) {
      ++length;
    }
  }
  return static_cast<int>(length);
}

unsigned int Transferchar(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) {
    return 0;
  }
  // One search for the whole text: each replacement's search goes on after
  // the text it replaced, and the search text is prepared once.
  clirt::TwoWaySearch search(from.data(), from.size(), [](unsigned char c) { return c; });
  size_t hit = search.next(text.data(), text.size());
  if (hit == std::string::npos) {
    return 0;
  }
  // Built into a new text so that many replacements stay linear.
  std::string out;
  out.reserve(text.size() + (to.size() > from.size() ? to.size() - from.size() : 0) * 4);
  unsigned int count = 0;
  size_t pos = 0;
  while (hit != std::string::npos) {
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
    ++count;
    search.restartAt(pos);
    hit = search.next(text.data(), text.size());
  }
  out.append(text, pos, std::string::npos);
  text.swap(out);
  return count;
}

void TransferSpecialChar(std::string& text) {
  Transferchar(text, "&#44;", ",");
  Transferchar(text, "&#38;", "&");
}

void URLencode(std::string& text) {
  // The percent sign goes first, so the codes inserted later stay as they are.
  static const char* const kCodes[][2] = {
      {"%", "%25"}, {" ", "%20"}, {"\"", "%22"}, {"#", "%23"}, {"&", "%26"},  {"(", "%28"},
      {")", "%29"}, {"+", "%2B"}, {",", "%2C"},  {":", "%3A"}, {";", "%3B"},  {"<", "%3C"},
      {"=", "%3D"}, {">", "%3E"}, {"?", "%3F"},  {"@", "%40"}, {"\\", "%5C"}, {"|", "%7C"},
  };
  for (const auto& code : kCodes) {
    Transferchar(text, code[0], code[1]);
  }
}
