/*
 * Decides whether a text is a numeric IPv4 or IPv6 address, leaving the address syntax to
 * inet_pton. An IPv6 text containing "[" is unwrapped first, and its port, if present, is checked
 * separately. No state is kept between calls.
 */
#include <clirt/address_check.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

bool isPort(const std::string& text) {
  // Five digits keep value below 100000, so it cannot overflow before the range check.
  if (text.empty() || text.size() > 5) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value <= 65535;
}

// The address inside "[address]" or "[address]:port"; false for anything
// around it, so that no host or path can ride along with the address.
bool bracketedAddress(const std::string& text, std::string& address) {
  if (text[0] != '[') return false;
  const std::string::size_type close = text.find(']');
  if (close == std::string::npos) return false;
  const std::string rest = text.substr(close + 1);
  if (!rest.empty() && (rest[0] != ':' || !isPort(rest.substr(1)))) return false;
  // In "[::2]:80" close is 4, so three characters, "::2", are taken.
  address = text.substr(1, close - 1);
  return true;
}

}  // namespace

bool valuerChecker::isIPV4(const std::string& text) {
  // c_str() would hide whatever follows a NUL from inet_pton.
  if (text.find('\0') != std::string::npos) return false;
  in_addr address;
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool valuerChecker::isIPV6(const std::string& text) {
  if (text.empty() || text.find('\0') != std::string::npos) return false;
  std::string address = text;
  if (text.find('[') != std::string::npos && !bracketedAddress(text, address)) return false;
  in6_addr parsed;
  if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
  return !IN6_IS_ADDR_UNSPECIFIED(&parsed) && !IN6_IS_ADDR_LOOPBACK(&parsed) &&
         !IN6_IS_ADDR_MULTICAST(&parsed);
}
