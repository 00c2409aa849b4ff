// Signed decimal fixed-point numbers without a size limit, and comparisons of
// decimal texts through them.
#ifndef CLIRT_BIG_NUM_H
#define CLIRT_BIG_NUM_H

#include <openssl/types.h>

#include <string>

#pragma GCC visibility push(default)

// A decimal number held as its integer part and its fraction scaled by
// 10^precision (1.05 with precision 3 is 1 and 50). Both parts carry the
// sign of the number. Copies are deep.
class CBigNum {
 public:
  // The number 0 with precision 3.
  CBigNum();
  // The number 0 with the given precision, then set from text when text is a
  // decimal number (an optional "-", digits, at most one inner "."); any
  // other text leaves 0.
  CBigNum(std::string text, unsigned int precision);
  CBigNum(const CBigNum& other);
  CBigNum& operator=(const CBigNum& other);
  ~CBigNum();

  // Sets the number from a decimal text; fraction digits beyond precision
  // are cut off. A text without digits in a part leaves that part 0.
  void Cast(std::string text, unsigned int precision);
  // 1 when a > b, 0 when equal, -1 when a < b; both of one precision.
  static int Compare(CBigNum& a, CBigNum& b);
  // Multiplies the number by factor; the fraction carries into the integer part.
  void Mul(unsigned long long factor);
  // Decimal text with the fraction padded to precision digits when it is not
  // 0 ("12.500", "7").
  std::string ConvertToString();
  // Decimal text of the integer part: the fraction cut off toward zero.
  std::string ConvertToStringAsInt();

 private:
  void swap(CBigNum& other) noexcept;

  BIGNUM* intPart;
  BIGNUM* fracPart;
  BIGNUM* scale;
  std::string text;
  unsigned int precision;
};

// A copy of text cut to length bytes, or padded on the right with fill.
std::string EraseOrPad(std::string text, unsigned int length, char fill);

// Compares two decimal texts: operator() reads both with the given precision
// into left and right, then answers Compare(). Any failure answers false.
// The base answers true for any two texts.
class CBigNumCompare {
 public:
  virtual bool operator()(std::string a, std::string b, unsigned int precision);
  virtual bool Compare();

 protected:
  CBigNum left;
  CBigNum right;
};

class CBigNumEqual : public CBigNumCompare {
 public:
  bool Compare() override;
};

class CBigNumGreater : public CBigNumCompare {
 public:
  bool Compare() override;
};

class CBigNumGreaterEqual : public CBigNumCompare {
 public:
  bool Compare() override;
};

class CBigNumLess : public CBigNumCompare {
 public:
  bool Compare() override;
};

class CBigNumLessEqual : public CBigNumCompare {
 public:
  bool Compare() override;
};

#pragma GCC visibility pop

#endif  // CLIRT_BIG_NUM_H
