/*
 * Keeps decimal numbers of any size in OpenSSL BIGNUMs and compares decimal texts. A number is a
 * whole part plus a fraction counted in units of 10^-precision, so 1.5 at precision 3 is held as 1
 * and 500. Cast fills both parts from text, Mul scales them and carries the fraction's overflow
 * into the whole part, and the conversions print them again. The comparison objects cast both
 * operands to one precision before comparing part by part.
 */
#include <clirt/big_num.h>

#include <clirt/string_util.h>

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// BN_CTX_end has to pair with a BN_CTX_start, so a context held with this deleter must be started
// before its holder goes out of scope.
struct BnCtxEnd {
  void operator()(BN_CTX* ctx) const {
    BN_CTX_end(ctx);
    BN_CTX_free(ctx);
  }
};

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};

using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

std::string decimalText(const BIGNUM* bn) {
  // BN_bn2dec allocates the text through OpenSSL, so it is copied out and released with
  // OPENSSL_free.
  char* dec = BN_bn2dec(bn);
  if (dec == nullptr) return "0";
  std::string out(dec);
  OPENSSL_free(dec);
  return out;
}

BIGNUM* dupOrNull(const BIGNUM* bn) { return bn == nullptr ? nullptr : BN_dup(bn); }

}  // namespace

CBigNum::CBigNum() : intPart(BN_new()), fracPart(BN_new()), scale(nullptr), text(), precision(3) {}

// The delegated constructor leaves both parts zero, and they stay zero when the text fails
// isPointNum.
CBigNum::CBigNum(std::string value, unsigned int prec) : CBigNum() {
  precision = prec;
  if (intPart == nullptr || fracPart == nullptr) return;
  if (isPointNum(value.c_str(), '\0')) Cast(value, prec);
}

CBigNum::CBigNum(const CBigNum& other)
    : intPart(dupOrNull(other.intPart)),
      fracPart(dupOrNull(other.fracPart)),
      scale(dupOrNull(other.scale)),
      text(other.text),
      precision(other.precision) {}

CBigNum& CBigNum::operator=(const CBigNum& other) {
  if (this != &other) {
    // The copy owns its own BIGNUMs; after the swap its destructor frees the ones this object
    // held.
    CBigNum copy(other);
    swap(copy);
  }
  return *this;
}

CBigNum::~CBigNum() {
  BN_free(intPart);
  BN_free(fracPart);
  BN_free(scale);
}

void CBigNum::swap(CBigNum& other) noexcept {
  std::swap(intPart, other.intPart);
  std::swap(fracPart, other.fracPart);
  std::swap(scale, other.scale);
  text.swap(other.text);
  std::swap(precision, other.precision);
}

void CBigNum::Cast(std::string value, unsigned int prec) {
  if (intPart == nullptr || fracPart == nullptr) return;
  text = value;
  // A scale made for another precision would carry at the wrong place.
  if (scale != nullptr && prec != precision) {
    BN_free(scale);
    scale = nullptr;
  }
  precision = prec;
  // Clear first: a part without digits leaves the big number untouched.
  BN_zero(intPart);
  BN_zero(fracPart);

  std::vector<std::string> tokens;
  CStrSplit(text.c_str(), ".").getTokens(tokens);
  const std::string intText = tokens.size() > 0 ? tokens[0] : std::string();
  // Fixed-width digits make the fraction a count of its smallest unit: at precision 3, "5" is
  // padded to "500" and "23456" is cut, not rounded, to "234".
  const std::string fracText =
      EraseOrPad(tokens.size() > 1 ? tokens[1] : std::string(), precision, '0');
  if (!intText.empty()) BN_dec2bn(&intPart, intText.c_str());
  if (!fracText.empty()) BN_dec2bn(&fracPart, fracText.c_str());
  // "-0.5": the integer part reads as an unsigned zero, so the sign comes
  // from the text itself.
  const bool negative =
      BN_is_negative(intPart) || (BN_is_zero(intPart) && !intText.empty() && intText[0] == '-');
  // With the sign on the fraction too, -1.5 compares below -1.2 and Mul carries in the right
  // direction.
  BN_set_negative(fracPart, negative ? 1 : 0);
}

// Fractions decide only between equal whole parts. Both numbers need the same precision: a
// fraction of 5 means 0.5 at precision 1 but 0.005 at precision 3.
int CBigNum::Compare(CBigNum& a, CBigNum& b) {
  int r = BN_cmp(a.intPart, b.intPart);
  if (r == 0) r = BN_cmp(a.fracPart, b.fracPart);
  return r > 0 ? 1 : (r < 0 ? -1 : 0);
}

// For 1.5 at precision 3 times 1024, the parts 1 and 500 become 1024 and 512000; dividing the
// latter by 1000 carries 512 and leaves 0, which gives 1536.
void CBigNum::Mul(unsigned long long factor) {
  if (intPart == nullptr || fracPart == nullptr) return;
  BN_mul_word(intPart, factor);
  BN_mul_word(fracPart, factor);
  if (scale == nullptr) {
    // 10^precision is built on first use and kept until Cast changes the precision.
    scale = BN_new();
    if (scale == nullptr) return;
    BN_one(scale);
    for (unsigned int i = 0; i < precision; ++i) BN_mul_word(scale, 10);
  }
  std::unique_ptr<BN_CTX, BnCtxEnd> ctx(BN_CTX_new());
  if (!ctx) return;
  BN_CTX_start(ctx.get());
  BnPtr quotient(BN_new());
  BnPtr remainder(BN_new());
  if (!quotient || !remainder) return;
  // Truncates toward zero; the remainder keeps the sign of the fraction.
  if (BN_div(quotient.get(), remainder.get(), fracPart, scale, ctx.get()) != 1) return;
  BN_add(intPart, intPart, quotient.get());
  BN_copy(fracPart, remainder.get());
}

std::string CBigNum::ConvertToString() {
  if (intPart == nullptr || fracPart == nullptr) return "0";
  std::string out = decimalText(intPart);
  if (BN_is_zero(fracPart)) return out;
  const int negative = BN_is_negative(fracPart);
  // The sign is taken off while the digits are printed, or a minus would follow the point, and is
  // put back afterwards.
  BN_set_negative(fracPart, 0);
  std::string frac = decimalText(fracPart);
  BN_set_negative(fracPart, negative);
  // Leading zeros are lost in the number: 5 at precision 3 must print as "005", or 1.005 would
  // read as 1.5.
  if (frac.size() < precision) frac.insert(0, precision - frac.size(), '0');
  if (negative && BN_is_zero(intPart)) out.insert(0, "-");
  return out + "." + frac;
}

std::string CBigNum::ConvertToStringAsInt() {
  if (intPart == nullptr || fracPart == nullptr) return "0";
  return decimalText(intPart);
}

std::string EraseOrPad(std::string text, unsigned int length, char fill) {
  text.resize(length, fill);
  return text;
}

// Digits beyond prec are cut, so 1.2345 and 1.2349 are equal at precision 3. Each call overwrites
// left and right, so threads must not use one object at the same time.
bool CBigNumCompare::operator()(std::string a, std::string b, unsigned int prec) {
  try {
    left.Cast(a, prec);
    right.Cast(b, prec);
    return Compare();
  } catch (...) {
    return false;
  }
}

bool CBigNumCompare::Compare() { return true; }

bool CBigNumEqual::Compare() { return CBigNum::Compare(left, right) == 0; }
bool CBigNumGreater::Compare() { return CBigNum::Compare(left, right) > 0; }
bool CBigNumGreaterEqual::Compare() { return CBigNum::Compare(left, right) >= 0; }
bool CBigNumLess::Compare() { return CBigNum::Compare(left, right) < 0; }
bool CBigNumLessEqual::Compare() { return CBigNum::Compare(left, right) <= 0; }
