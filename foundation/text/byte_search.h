// Searching a text for a run of bytes in time linear in both lengths and in
// constant memory, whatever the two hold: std::string::find compares the
// whole pattern again at every start, which a long pattern that nearly
// matches everywhere makes cost the text's length times the pattern's.
#ifndef CLIRT_FOUNDATION_TEXT_BYTE_SEARCH_H
#define CLIRT_FOUNDATION_TEXT_BYTE_SEARCH_H

#include <algorithm>
#include <cstddef>
#include <string>

namespace clirt {

// The first occurrence of pattern in text at or after from, or npos; an
// empty pattern is found at from. The C library's memmem is linear (the
// two-way search for long patterns). For one search: a loop of searches
// from one place on wants TwoWaySearch, whose preparation is made once.
std::string::size_type findBytes(const std::string& text, const std::string& pattern,
                                 std::string::size_type from = 0);

// Every occurrence of a pattern in a text, overlapping ones included, in
// order, with both mapped byte by byte through fold (a case fold, say),
// which memmem cannot do: the two-way search of Crochemore and Perrin.
// Finding them all costs time linear in both lengths, and nothing but the
// object itself.
template <class Fold>
class TwoWaySearch {
 public:
  // pattern holds at least one byte and outlives the object.
  TwoWaySearch(const char* pattern, std::size_t length, Fold fold)
      : m_pattern(pattern), m_length(static_cast<std::ptrdiff_t>(length)), m_fold(fold) {
    std::ptrdiff_t period = 1;
    std::ptrdiff_t reversedPeriod = 1;
    const std::ptrdiff_t suffix = maximalSuffix(false, period);
    const std::ptrdiff_t reversedSuffix = maximalSuffix(true, reversedPeriod);
    // The critical factorization: pattern[0, m_split] and the rest.
    m_split = std::max(suffix, reversedSuffix);
    m_period = suffix > reversedSuffix ? period : reversedPeriod;
    m_periodic = samePrefix(m_period, m_split + 1);
    if (!m_periodic) {
      // No two occurrences lie closer than this.
      m_period = std::max(m_split + 1, m_length - m_split - 1) + 1;
    }
  }

  // The next call looks for occurrences that start at pos or later.
  void restartAt(std::size_t pos) {
    m_at = static_cast<std::ptrdiff_t>(pos);
    m_memory = -1;
  }

  // The start of the next occurrence in text[0, size), after the one found
  // last; npos when there is none. Every call passes the same text.
  std::size_t next(const char* text, std::size_t size) {
    const std::ptrdiff_t lastStart = static_cast<std::ptrdiff_t>(size) - m_length;
    while (m_at <= lastStart) {
      const bool found = m_periodic ? stepPeriodic(text) : stepAperiodic(text);
      if (found) {
        return static_cast<std::size_t>(m_found);
      }
    }
    return std::string::npos;
  }

 private:
  unsigned char at(std::ptrdiff_t i) const {
    return static_cast<unsigned char>(m_fold(static_cast<unsigned char>(m_pattern[i])));
  }
  bool same(std::ptrdiff_t i, const char* text) const {
    return at(i) == static_cast<unsigned char>(m_fold(static_cast<unsigned char>(text[m_at + i])));
  }
  bool samePrefix(std::ptrdiff_t shift, std::ptrdiff_t count) const {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      if (at(i) != at(i + shift)) {
        return false;
      }
    }
    return true;
  }

  // The start (minus one) of the largest suffix of the pattern in the
  // byte order, or in its reverse, and that suffix's period.
  std::ptrdiff_t maximalSuffix(bool reversed, std::ptrdiff_t& period) const {
    std::ptrdiff_t start = -1;
    std::ptrdiff_t j = 0;
    std::ptrdiff_t k = 1;
    period = 1;
    while (j + k < m_length) {
      const unsigned char a = at(j + k);
      const unsigned char b = at(start + k);
      if (reversed ? a > b : a < b) {
        j += k;
        k = 1;
        period = j - start;
      } else if (a == b) {
        if (k != period) {
          ++k;
        } else {
          j += period;
          k = 1;
        }
      } else {
        start = j;
        j = start + 1;
        k = 1;
        period = 1;
      }
    }
    return start;
  }

  // One window of a pattern whose left part repeats with the period: the
  // bytes known to match after a shift by the period are not read again.
  bool stepPeriodic(const char* text) {
    std::ptrdiff_t i = std::max(m_split, m_memory) + 1;
    while (i < m_length && same(i, text)) {
      ++i;
    }
    if (i < m_length) {
      m_at += i - m_split;
      m_memory = -1;
      return false;
    }
    i = m_split;
    while (i > m_memory && same(i, text)) {
      --i;
    }
    const bool found = i <= m_memory;
    m_found = m_at;
    m_at += m_period;
    m_memory = m_length - m_period - 1;
    return found;
  }

  bool stepAperiodic(const char* text) {
    std::ptrdiff_t i = m_split + 1;
    while (i < m_length && same(i, text)) {
      ++i;
    }
    if (i < m_length) {
      m_at += i - m_split;
      return false;
    }
    i = m_split;
    while (i >= 0 && same(i, text)) {
      --i;
    }
    m_found = m_at;
    m_at += m_period;
    return i < 0;
  }

  const char* m_pattern;
  std::ptrdiff_t m_length;
  Fold m_fold;
  std::ptrdiff_t m_split = -1;
  std::ptrdiff_t m_period = 1;
  bool m_periodic = true;
  std::ptrdiff_t m_at = 0;       // where the current window starts in the text
  std::ptrdiff_t m_memory = -1;  // the end of the prefix known to match there
  std::ptrdiff_t m_found = 0;
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_TEXT_BYTE_SEARCH_H
