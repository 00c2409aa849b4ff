#include <clirt/sec_fun.h>
#include <clirt/sha256.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(DigestSHA256, KnownDigests) {
  EXPECT_EQ(CCLI_SHA256::DigestSHA256(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(CCLI_SHA256::DigestSHA256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Zero bytes are digested, not taken as the end of the text.
  EXPECT_EQ(CCLI_SHA256::DigestSHA256(std::string(1, '\0')),
            "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
  EXPECT_NE(CCLI_SHA256::DigestSHA256(std::string("a\0b", 3)), CCLI_SHA256::DigestSHA256("a"));
}

TEST(SecFun, CopyAndFillWithinBounds) {
  char dest[8];
  std::memset(dest, 'x', sizeof dest);
  SecFun::memcpy_s(dest, sizeof dest, "abc", 3);
  EXPECT_EQ(std::string(dest, 4), "abcx");
  SecFun::memset_s(dest, sizeof dest, 'A', 2);
  EXPECT_EQ(std::string(dest, 4), "AAcx");
}

TEST(SecFun, RefusedCallsReturnWithoutWritingPastTheBuffer) {
  char area[16];
  std::memset(area, 'x', sizeof area);
  // Destination is the first 4 bytes; the bytes after it must stay untouched.
  SecFun::memcpy_s(area, 4, "abcdefgh", 8);
  EXPECT_EQ(std::string(area + 4, 12), std::string(12, 'x'));
  SecFun::memset_s(area, 4, 'y', 8);
  EXPECT_EQ(std::string(area + 4, 12), std::string(12, 'x'));
  SecFun::memcpy_s(nullptr, 4, "ab", 2);
}

}  // namespace
