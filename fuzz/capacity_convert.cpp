// Capacity conversions over arbitrary texts: only the two failure texts may
// be thrown, the column forms never throw, and on plain digit texts the
// 64-bit and exact forms agree wherever the value fits.
#include <clirt/big_num.h>
#include <clirt/capacity.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

const char kUnsupported[] = "sizeToByte unsupport unit for ";
const char kNotNumber[] = " is not a number.";

// what() ends at an embedded NUL of the text, so only texts without one
// show the whole message.
void checkFailure(const std::runtime_error& e, const std::string& text) {
  if (text.find('\0') != std::string::npos) return;
  const std::string what = e.what();
  const bool unsupported = what.compare(0, sizeof kUnsupported - 1, kUnsupported) == 0;
  const std::string tail = kNotNumber;
  const bool notNumber = what.size() >= tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0;
  if (!unsupported && !notNumber) abort();
}

bool fitsIn64(const std::string& decimal) {
  const std::string max = "18446744073709551615";
  if (decimal.empty() || decimal[0] == '-') return false;
  return decimal.size() < max.size() || (decimal.size() == max.size() && decimal <= max);
}

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Digits with an optional unit letter and no leading zero, so that base 0
// reads them as decimal too.
bool plainCapacity(const std::string& text, std::string& digits) {
  digits = text;
  if (!digits.empty() && std::strchr("bkmgtpBKMGTP", digits.back()) != nullptr) digits.pop_back();
  if (!allDigits(digits)) return false;
  return digits == "0" || digits[0] != '0';
}

void checkTextForms(const std::string& text) {
  unsigned long long bytes = 0;
  bool converted = false;
  try {
    bytes = sizeToByte(text);
    converted = true;
  } catch (const std::runtime_error& e) {
    checkFailure(e, text);
  }
  std::string exact;
  try {
    exact = sizeToByteBigNum(text);
  } catch (const std::runtime_error& e) {
    checkFailure(e, text);
  }
  try {
    availablyCapacity(text);
  } catch (const std::runtime_error& e) {
    checkFailure(e, text);
  }
  std::string digits;
  if (converted && plainCapacity(text, digits) && fitsIn64(exact)) {
    if (std::to_string(bytes) != exact) abort();
  }
}

void checkColumnForms(const std::string& text, int unitCode) {
  const auto unit = static_cast<CTableColumn::e_size_unit>(unitCode);
  const unsigned long long bytes = sizeToByte(text, unit);
  const std::string exact = sizeToByteBigNum(text, unit);
  // strtoll saturates beyond 2^63 - 1, so compare only below that.
  if (allDigits(text) && text.size() <= 18 && fitsIn64(exact)) {
    if (std::to_string(bytes) != exact) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int unitCode = data[0] % 7;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  checkTextForms(text);
  checkColumnForms(text, unitCode);

  CBigNum number(text, data[0] % 8);
  number.Mul(1024);
  number.ConvertToString();
  number.ConvertToStringAsInt();
  CBigNumLess less;
  less(text, "1.5", 3);

  unsigned long long raw = 0;
  std::memcpy(&raw, data, size < sizeof raw ? size : sizeof raw);
  humanSize(raw);
  return 0;
}
