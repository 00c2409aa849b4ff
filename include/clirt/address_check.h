// Checks of address texts.
#ifndef CLIRT_ADDRESS_CHECK_H
#define CLIRT_ADDRESS_CHECK_H

#include <string>

#pragma GCC visibility push(default)

class valuerChecker {
 public:
  valuerChecker() = delete;

  // True when the whole text is a dotted-decimal IPv4 address.
  static bool isIPV4(const std::string& text);
  // True when the text is a usable IPv6 host address, bare ("fe80::1") or
  // bracketed with an optional port ("[fe80::1]:22"). The unspecified,
  // loopback and multicast addresses are refused.
  static bool isIPV6(const std::string& text);
};

#pragma GCC visibility pop

#endif  // CLIRT_ADDRESS_CHECK_H
