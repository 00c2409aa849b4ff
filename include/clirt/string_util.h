// Text utilities shared by the library, the host and the plug-ins: an
// escape-aware tokenizer, backslash escaping, percent-encoding, stripping and
// trimming, number-text checks, equality predicates with case-insensitive
// variants, prefix and substring searches, joining, hexadecimal text, a
// strtok_r tokenizer and joining a directory and a file name.
//
// Texts are byte strings; a character is one byte. The backslash is the only
// escape character.
#ifndef CLIRT_STRING_UTIL_H
#define CLIRT_STRING_UTIL_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

// ---------------------------------------------------------------------------
// Equality predicates.

// Polymorphic equality over one element type: exact equality.
template <class T>
class vequal_to {
 public:
  virtual bool operator()(const T& a, const T& b) const;
  virtual ~vequal_to() {}
};

extern template class vequal_to<char>;
extern template class vequal_to<std::string>;

// Texts equal ignoring case (strcasecmp; stops at an embedded NUL).
class EqualCaseStr : public vequal_to<std::string> {
 public:
  bool operator()(const std::string& a, const std::string& b) const override;
};

// Bytes equal ignoring case (tolower of both).
class EqualCaseChar : public vequal_to<char> {
 public:
  bool operator()(const char& a, const char& b) const override;
};

// A text predicate and the matching character predicate.
struct CStrEqualPred {
  const vequal_to<std::string>* strEqu;
  const vequal_to<char>* charEqu;

  const vequal_to<std::string>* getStrEqu() const { return strEqu; }
  const vequal_to<char>* getCharEqu() const { return charEqu; }
};

extern const vequal_to<std::string> STR_EQUAL;
extern const vequal_to<char> CHAR_EQUAL;
extern const EqualCaseStr STR_CASE_EQUAL;
extern const EqualCaseChar CHAR_CASE_EQUAL;
extern const CStrEqualPred STR_EQUAL_PRE;       // exact
extern const CStrEqualPred STR_CASE_EQUAL_PRE;  // ignoring case

// ---------------------------------------------------------------------------
// Splitting and escapes.

// Splits text at any byte of separators (a NUL byte in text always splits);
// a backslash protects the next byte and stays in the token. Appends each
// token and its (start, length) to the vectors. With skipEmpty, empty tokens
// are dropped. An empty text gives nothing.
void splitString_Escape(const std::string& text, std::vector<std::string>& tokens,
                        std::vector<std::pair<unsigned int, unsigned int>>& positions,
                        const std::string& separators, bool skipEmpty);
// As above without positions.
void splitString_Escape(const std::string& text, std::vector<std::string>& tokens,
                        const std::string& separators, bool skipEmpty);
// List form: items separated by "," (empty ones dropped); an item "a-b"
// expands to the decimal numbers a..b (strtoull, base 0). A range running
// backwards, or one that would take the list past 1,000,000 range numbers,
// stops the expansion there; values appended before it stay.
void splitString_Escape(const std::string& text, std::vector<std::string>& values);

// Replaces each backslash escape: "\" + fromSet[k] becomes toSet[k], a doubled
// backslash one backslash. An unknown escape is kept when keepUnknown, else an
// error. Returns 0; on error leaves text unchanged and returns the index of
// the bad escape's backslash (-1 when that index is 0).
int parseEscape(std::string& text, const std::string& fromSet, const std::string& toSet,
                bool keepUnknown);
// Replaces each byte fromSet[k], and each backslash, by a backslash and
// toSet[k] (a backslash for a backslash). Undone by parseEscape(t, toSet, fromSet).
void addEscape(std::string& text, const std::string& fromSet, const std::string& toSet);
// Length of the first n bytes of text (n = -1: all of it) once every
// backslash and every byte of chars is escaped.
int getLenWithEscape(const std::string& text, const std::string& chars, int n);

// Replaces every occurrence of from by to, left to right, never searching the
// inserted text again. Returns the number of replacements.
unsigned int Transferchar(std::string& text, const std::string& from, const std::string& to);
// "&#44;" becomes "," and then "&#38;" becomes "&".
void TransferSpecialChar(std::string& text);
// Percent-encodes "%" and then blank " # & ( ) + , : ; < = > ? @ \ | in place;
// every other byte, "/" included, stays.
void URLencode(std::string& text);

// ---------------------------------------------------------------------------
// Stripping, checks and small conversions.

// Copy of text from its first byte not in set.
std::string lStrStrip(const char* text, const char* set);
// Copy of text up to and including its last byte not in set.
std::string rStrStrip(const char* text, const char* set);
void trimLeft(std::string& text);
void trimRight(std::string& text);
// Copy without leading and trailing white space.
std::string trim(const std::string& text);

// Whether the bytes before the first end are an optional "-" and decimal
// digits only (an empty run counts; "-" alone does not).
bool isNum(const char* text, char end = '\0');
// As isNum, allowing one "." that is neither first nor last.
bool isPointNum(const char* text, char end = '\0');

// First index at which part matches text under pred; npos when none.
std::string::size_type findCase(const std::string& text, const std::string& part,
                                const CStrEqualPred& pred);
// Number of leading positions at which a and b match under pred.
unsigned int comPrefixLen(const std::string& a, const std::string& b, const CStrEqualPred& pred);
std::string findPrefix(const std::string& a, const std::string& b, const CStrEqualPred& pred);
// Longest prefix of texts[0] shared by all texts.
std::string findPrefix(std::vector<std::string>& texts, const CStrEqualPred& pred);

// out = the first n parts (all when n is 0 or not below their number)
// joined with separator.
void joinString(const std::vector<std::string>& parts, std::string& out,
                const std::string& separator, unsigned int n);
std::string ToLowerCase(std::string text);
// "0x" and the value in lower-case hexadecimal (two's complement if negative).
std::string ToHexString(long long value);

bool isAbsolutePath(const std::string& path);
// name when absolute; else dir + name when dir ends in a backslash; else
// dir + "/" + name.
std::string getFullPath(const std::string& dir, const std::string& name);

// ---------------------------------------------------------------------------
// strtok_r tokenizer over a C string: runs of delimiters count as one, no
// escapes, no empty tokens. The text and delimiters are not copied and must
// outlive the object; a null argument yields no tokens.
class CStrSplit {
 public:
  CStrSplit(const char* text, const char* delimiters);
  ~CStrSplit();
  CStrSplit(const CStrSplit&) = delete;
  CStrSplit& operator=(const CStrSplit&) = delete;

  // Restarts from the source text; the first token or null.
  char* begin();
  // The next token, null at the end.
  char* nextToken();
  // Appends every token (from a fresh pass) to out.
  void getTokens(std::vector<std::string>& out);

 private:
  const char* m_str;
  unsigned int m_size;
  std::unique_ptr<char[]> m_buffer;
  char* m_savePtr;
  const char* m_delim;
};

#pragma GCC visibility pop

#endif  // CLIRT_STRING_UTIL_H
