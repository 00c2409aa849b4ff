#include <clirt/context.h>
#include <clirt/password_crypto.h>

#include "support/log_capture.h"
#include "tests/core/crypto/evp_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using clirt_test::evpEncrypt;
using clirt_test::lowerHex;

std::string upper(std::string s) {
  // Taking the character as unsigned char matters because toupper is undefined for negative values
  // other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// A command's password material as the host leaves it in the context.
class DecryptPSW : public testing::Test {
 protected:
  const std::string key_ = std::string("0123456789abcdef\0\x01\x02\xff" "ghijklmnopqr", 32);
  // The literal is split because \x80 would otherwise take the following hex digits into the
  // escape.
  const std::string iv_ = std::string("iv\0\x80" "456789abcdef", 16);

  // Calling this again overwrites the previous values, so one context can serve several cases in a
  // row.
  void fill(const std::string& key, const std::string& iv, const std::string& hex) {
    context_.m_pwdMap["PWDKEY"] = key;
    context_.m_pwdMap["PWDIV"] = iv;
    std::string value = hex;
    context_.set_PWDSTR(value);
  }

  int decrypt(std::string& out) {
    CContext::PwdMap::iterator key;
    CContext::PwdMap::iterator iv;
    CContext::PwdMap::iterator str;
    if (context_.getIvKey(key, iv, str) != 0) {
      // Differs from both 0 and -1, so a failed lookup cannot pass for a decryptPSW result.
      return -99;
    }
    return PKBEncryption::decryptPSW(out, key, iv, str);
  }

  // Must stay above context_, which is constructed from it: members are built in declaration order
  // and destroyed in reverse.
  CContextRep rep_;
  CContext context_{rep_};
};

TEST_F(DecryptPSW, RecoversThePasswordFromHexOfEitherCase) {
  const std::string hex = lowerHex(evpEncrypt(key_, iv_, "Admin@Storage#1"));
  for (const std::string& text : {hex, upper(hex)}) {
    fill(key_, iv_, text);
    std::string out = "old";
    EXPECT_EQ(decrypt(out), 0) << text;
    EXPECT_EQ(out, "Admin@Storage#1");
  }
}

// A last single character is no byte and is left out, whatever it is.
TEST_F(DecryptPSW, ReadsAnOddLengthTextWithoutItsLastCharacter) {
  const std::string hex = lowerHex(evpEncrypt(key_, iv_, "odd"));
  for (const std::string& text : {hex + "a", upper(hex) + "F", hex + "0", hex + "z", hex + "\n"}) {
    fill(key_, iv_, text);
    std::string out = "old";
    EXPECT_EQ(decrypt(out), 0) << text;
    EXPECT_EQ(out, "odd") << text;
  }
}

TEST_F(DecryptPSW, CompletesShortKeyAndIvWithZeroBytes) {
  const std::string shortKey = "only-twenty-bytes!!!";
  const std::string shortIv = "eight-iv";
  // The reference gets the zeros written out, 20 + 12 = 32 key bytes and 8 + 8 = 16 IV bytes,
  // while the context receives the short texts.
  const std::string cipher = evpEncrypt(shortKey + std::string(12, '\0'),
                                        shortIv + std::string(8, '\0'), "pw");
  fill(shortKey, shortIv, lowerHex(cipher));
  std::string out;
  EXPECT_EQ(decrypt(out), 0);
  EXPECT_EQ(out, "pw");
}

TEST_F(DecryptPSW, FailuresReturnMinusOneAndKeepOut) {
  const std::string good = lowerHex(evpEncrypt(key_, iv_, "password"));
  std::string wrongIv = iv_;
  wrongIv[15] ^= 0x55;
  struct Case {
    const char* what;
    std::string key;
    std::string iv;
    std::string hex;
  };
  const Case cases[] = {
      {"not whole blocks", key_, iv_, good.substr(0, 20)},
      {"empty text", key_, iv_, ""},
      {"non-hex digit", key_, iv_, good.substr(0, 30) + "g0"},
      {"key too long", key_ + "x", iv_, good},
      {"IV too long", key_, iv_ + "x", good},
      {"wrong key", std::string(32, 'k'), iv_, good},
      {"wrong IV breaks the padding", key_, wrongIv, good.substr(0, 32)},
  };
  for (const Case& c : cases) {
    fill(c.key, c.iv, c.hex);
    std::string out = "unchanged";
    EXPECT_EQ(decrypt(out), -1) << c.what;
    EXPECT_EQ(out, "unchanged") << c.what;
  }
}

// The trace names the operation and its outcome; no secret reaches the log.
TEST_F(DecryptPSW, TracesWithoutLoggingSecrets) {
  clirt_test::logToStdout(20);
  const std::string password = "Very$ecretPassw0rd";
  const std::string hex = lowerHex(evpEncrypt(key_, iv_, password));
  std::string out;
  clirt_test::LogCapture capture;
  fill(key_, iv_, hex);
  EXPECT_EQ(decrypt(out), 0);
  fill(key_ + "x", iv_, hex);
  EXPECT_EQ(decrypt(out), -1);
  const std::string log = capture.text();
  EXPECT_NE(log.find("enter decryptPSW..."), std::string::npos) << log;
  EXPECT_NE(log.find("leave decryptPSW: OK"), std::string::npos) << log;
  EXPECT_NE(log.find("leave decryptPSW: NOK"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  EXPECT_EQ(log.find("0123456789abcdef"), std::string::npos) << log;
  EXPECT_EQ(log.find(upper(lowerHex(key_)).substr(0, 16)), std::string::npos) << log;
  EXPECT_EQ(log.find(lowerHex(key_).substr(0, 16)), std::string::npos) << log;
}

}  // namespace
