// Capacity texts and byte counts. Units step by 1024: b, k, m, g, t, p,
// optionally followed by "B"; a decimal number ("1.5GB"); or a count of
// 512-byte blocks ("8Blocks").
#ifndef CLIRT_CAPACITY_H
#define CLIRT_CAPACITY_H

#include <clirt/table.h>

#include <string>

#pragma GCC visibility push(default)

// A number text in the unit of a table column, in bytes: the leading integer
// of text (as strtoll reads it) times the unit's factor, wrapping in 64 bits.
// Never throws; an empty text is 0.
unsigned long long sizeToByte(const std::string& text, CTableColumn::e_size_unit unit);
// The exact twin: a decimal number text times the unit's factor, fractions
// of a byte cut off; "0" for a text that is not a decimal number.
std::string sizeToByteBigNum(const std::string& text, CTableColumn::e_size_unit unit);

// A capacity text in bytes, wrapping in 64 bits. Throws std::runtime_error
// "sizeToByte unsupport unit for " + text for an unknown unit (a decimal's
// unit too, when it has two or more characters), and
// value + " is not a number." for a number part that is not an optional "-"
// with decimal digits. The number part is read with base 0, so a leading
// zero means octal.
unsigned long long sizeToByte(const std::string& text);
// The exact twin, as decimal text without a size limit. Throws only for an
// unknown unit; a number part that is not a decimal number gives "0".
std::string sizeToByteBigNum(const std::string& text);
// True when the capacity of text can be held as a 64-bit byte count; a
// number part with a sign or beyond 64 bits never can. Throws as sizeToByte
// does.
bool availablyCapacity(const std::string& text);
// Splits a capacity text into its number part (value) and its unit letter,
// lower case ('b' when there is none). Throws for a malformed two-letter unit.
char getUnitAndValue(const std::string& text, std::string& value);
// Throws value + " is not a number." unless value is an optional "-" with
// decimal digits (the empty text included).
void checkvalue(const std::string& value);
// A byte count for people: three decimals, cut rather than rounded, and the
// unit B, KB, MB, GB, TB, PB or EB ("1.500KB").
std::string humanSize(unsigned long long bytes);

// Decimal capacity texts: digits, ".", digits, then an optional unit of two
// or more characters whose first is the unit letter.
class CDecimalCapacity {
 public:
  // True when text starts with a (possibly empty) run of digits and "."; also
  // sets the unit and resets the multiplier.
  bool isDecimal(std::string text);
  // Moves pos over decimal digits.
  void ignore_num(unsigned int& pos, std::string text);
  // Takes text[pos] as the unit letter when it is one ('b' otherwise).
  bool set_unit(const std::string& text, unsigned int pos);
  // Applies the unit to the multiplier.
  void covertToByte();
  // Byte count of a decimal text, read after isDecimal; 0 when it does not
  // fit in 64 bits.
  unsigned long long getSectorCountFromDecimal(std::string text);
  // Exact byte count of a decimal text (three fraction digits count).
  std::string getSectorCountFromDecimalBigNum(std::string text);

  unsigned long long m_multiplier = 1024;
  char m_unit = 'b';
};

#pragma GCC visibility pop

#endif  // CLIRT_CAPACITY_H
