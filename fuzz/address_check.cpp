// Address checks over arbitrary texts: an accepted IPv6 text holds nothing
// but the address, optionally bracketed with a numeric port.
#include <clirt/address_check.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  valuerChecker::isIPV4(text);
  if (valuerChecker::isIPV6(text)) {
    for (char c : text) {
      if (std::strchr("0123456789abcdefABCDEF:.[]", c) == nullptr || c == '\0') abort();
    }
    if (text.find('[') != std::string::npos && text[0] != '[') abort();
    if (text.find('[', 1) != std::string::npos) abort();
  }
  return 0;
}
