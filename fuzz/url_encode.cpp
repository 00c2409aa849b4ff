// Percent-encoding: the result holds none of the encoded characters and
// decodes back to the input.
#include <clirt/string_util.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string encoded = input;
  URLencode(encoded);

  std::string decoded;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c != '%' && c != '\0' && std::strchr(" \"#&()+,:;<=>?@\\|", c) != nullptr) std::abort();
    if (c != '%') {
      decoded += c;
      continue;
    }
    if (i + 2 >= encoded.size()) std::abort();  // a code always has two digits
    const int high = hexValue(encoded[i + 1]);
    const int low = hexValue(encoded[i + 2]);
    if (high < 0 || low < 0) std::abort();
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (decoded != input) std::abort();
  return 0;
}
