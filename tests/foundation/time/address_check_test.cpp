/*
 * Feeds tables of strings to the IPv4 and IPv6 text checks and compares the yes or no answers. An
 * IPv6 address may stand bare or in brackets with an optional port. The failing text is streamed
 * so that a broken case can be told from its neighbours.
 */
#include <clirt/address_check.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AddressCheck, IPv4NeedsTheWholeDottedForm) {
  const std::pair<std::string, bool> cases[] = {
      {"192.168.1.1", true}, {"0.0.0.0", true},    {"192.168.1", false},
      {"256.1.1.1", false},  {"1.2.3.4 ", false},  {"", false},
      {"fe80::1", false},    {std::string("1.2.3.4\0x", 9), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valuerChecker::isIPV4(c.first), c.second) << c.first;
}

TEST(AddressCheck, IPv6AcceptsUsableHostAddresses) {
  // Loopback, the unspecified address and ff00::/8 multicast are well formed but must be refused,
  // as must a zone suffix.
  const std::pair<std::string, bool> cases[] = {
      {"fe80::1", true},          {"[fe80::1]:22", true},    {"[fe80::1]", true},
      {"2001:db8::1", true},      {"::ffff:192.0.2.1", true}, {"[2001:db8::1]:65535", true},
      {"::", false},              {"::1", false},            {"[::1]", false},
      {"ff02::1", false},         {"ff00::", false},         {"fe80::1%eth0", false},
      {"192.168.1.1", false},     {"", false},               {"[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valuerChecker::isIPV6(c.first), c.second) << c.first;
}

TEST(AddressCheck, IPv6RefusesAnythingAroundTheBrackets) {
  const char* const cases[] = {
      "evil.example/[fe80::1]", "x[fe80::1]",      "[fe80::1]x",       "[fe80::1]:",
      "[fe80::1]:22/path",      "[fe80::1]:65536", "[fe80::1]:123456", "[fe80::1",
      "[[fe80::1]]",            "[fe80::1]]",      "fe80::1]",         "[fe80::1]:-1",
  };
  for (const char* text : cases) EXPECT_FALSE(valuerChecker::isIPV6(text)) << text;
  // The explicit length 12 keeps the NUL and the four characters after it; a plain literal would
  // end at fe80::1.
  EXPECT_FALSE(valuerChecker::isIPV6(std::string("fe80::1\0evil", 12)));
}

}  // namespace
