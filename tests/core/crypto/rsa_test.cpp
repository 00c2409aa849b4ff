#include <clirt/password_crypto.h>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>
#include <string>

namespace {

// Returns upper-case hex, or "" when the key lacks the parameter. Starting with a null bn makes
// OpenSSL allocate the number, which this function then has to free.
std::string hexOf(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) {
    return "";
  }
  char* hex = BN_bn2hex(bn);
  // Copied before the C string is released. The number is wiped as well as freed because it may be
  // the private exponent.
  std::string text = hex;
  OPENSSL_free(hex);
  BN_clear_free(bn);
  return text;
}

// A freshly generated 2048-bit key whose texts the host would write into
// the exported arrays.
class RsaTest : public testing::Test {
 protected:
  void SetUp() override {
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    ASSERT_NE(pkey, nullptr);
    modulus_ = hexOf(pkey, OSSL_PKEY_PARAM_RSA_N);
    exponent_ = hexOf(pkey, OSSL_PKEY_PARAM_RSA_D);
    EVP_PKEY_free(pkey);
    // The top bit of a 2048-bit modulus is set, so it fills 256 bytes or 512 digits. The private
    // exponent can be shorter, hence the weaker check on it.
    ASSERT_EQ(modulus_.size(), 512u);
    ASSERT_FALSE(exponent_.empty());
  }
  // The arrays are global to the process. Without this, a key would remain for the next test, and
  // the one that expects decryption to fail before any key is written would break.
  void TearDown() override {
    memset(MODULUS_2048, 0, sizeof MODULUS_2048);
    memset(PRIVATE_EXPONENT_2048, 0, sizeof PRIVATE_EXPONENT_2048);
  }

  // A text as long as the array fills it without a terminating NUL.
  void installKey(const std::string& modulus, const std::string& exponent) {
    ASSERT_LE(modulus.size(), sizeof MODULUS_2048);
    ASSERT_LE(exponent.size(), sizeof PRIVATE_EXPONENT_2048);
    memset(MODULUS_2048, 0, sizeof MODULUS_2048);
    memset(PRIVATE_EXPONENT_2048, 0, sizeof PRIVATE_EXPONENT_2048);
    memcpy(MODULUS_2048, modulus.data(), modulus.size());
    memcpy(PRIVATE_EXPONENT_2048, exponent.data(), exponent.size());
  }
  void installKey() { installKey(modulus_, exponent_); }

  // Uses the fixture's modulus and not the installed array, so it works before installKey is
  // called.
  std::string encrypt(std::string password) {
    return CRSAEncryption::encryptPassword2048(password, modulus_);
  }

  std::string modulus_;
  std::string exponent_;
};

TEST_F(RsaTest, PasswordsRoundTripThroughUpperCaseCiphertexts) {
  installKey();
  // 256 bytes fill the block completely. 'y' is 0x79 with its top bit clear, so that block is
  // still below the modulus, whose top bit is set.
  for (const std::string& password :
       {std::string(), std::string("a"), std::string("Admin@123"), std::string(255, 'z'),
        std::string(256, 'y')}) {
    const std::string cipher = encrypt(password);
    ASSERT_EQ(cipher.size(), 512u) << password.size();
    EXPECT_EQ(cipher.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::string out = "previous";
    EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(cipher.c_str(), out), 0) << password.size();
    EXPECT_EQ(out, password);
  }
  // The empty password forms the number zero, and zero raised to any positive exponent stays zero.
  EXPECT_EQ(encrypt(""), std::string(512, '0'));
}

TEST_F(RsaTest, AcceptsLowerCaseKeyTextsAndCiphertexts) {
  std::string cipher = encrypt("secret");
  for (char& c : cipher) {
    c = static_cast<char>(tolower(c));
  }
  std::string lowerModulus = modulus_;
  std::string lowerExponent = exponent_;
  for (char& c : lowerModulus) {
    c = static_cast<char>(tolower(c));
  }
  for (char& c : lowerExponent) {
    c = static_cast<char>(tolower(c));
  }
  installKey(lowerModulus, lowerExponent);
  std::string out;
  EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(cipher.c_str(), out), 0);
  EXPECT_EQ(out, "secret");
  std::string password = "secret";
  // The two ciphertexts can be compared because equal passwords under one modulus give equal
  // texts.
  EXPECT_EQ(CRSAEncryption::encryptPassword2048(password, lowerModulus), encrypt("secret"));
}

// Key texts are read up to their first character that is not a hex digit,
// so a text read from a file keeps working with its line break.
TEST_F(RsaTest, KeyTextsEndAtTheirFirstNonHexCharacter) {
  const std::string expected = encrypt("secret");
  for (const char* end : {"\n", "\r\n", " ", "\n\n"}) {
    std::string modulus = modulus_ + end;
    std::string password = "secret";
    EXPECT_EQ(CRSAEncryption::encryptPassword2048(password, modulus), expected) << strlen(end);
  }
  // 512 digits and the line break fill the whole array, with no room for a NUL.
  installKey(modulus_ + "\n", exponent_ + "\n");
  std::string out;
  EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(expected.c_str(), out), 0);
  EXPECT_EQ(out, "secret");
}

TEST_F(RsaTest, DecryptionFailuresLeaveOutUnchanged) {
  const std::string cipher = encrypt("secret");
  std::string out = "unchanged";
  EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(cipher.c_str(), out), -1) << "no key written yet";

  installKey();
  struct Case {
    const char* what;
    std::string text;
  };
  // The bad digit replaces the last one, which keeps the length at 512. 512 digits F are 2^2048 -
  // 1, which no 2048-bit RSA modulus exceeds.
  const Case cases[] = {
      {"511 digits", cipher.substr(1)},
      {"513 digits", cipher + "0"},
      {"a non-hex digit", cipher.substr(0, 511) + "G"},
      {"a block not below the modulus", std::string(512, 'F')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(c.text.c_str(), out), -1) << c.what;
  }
  EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(nullptr, out), -1);
  EXPECT_EQ(out, "unchanged");
}

TEST_F(RsaTest, MalformedKeyTextsAreRefused) {
  const std::string cipher = encrypt("secret");
  struct Case {
    const char* what;
    std::string modulus;
    std::string exponent;
  };
  const Case cases[] = {
      {"empty modulus", "", exponent_},
      {"empty exponent", modulus_, ""},
      {"non-hex modulus", modulus_.substr(0, 100) + "XYZ" + modulus_.substr(103), exponent_},
      {"signed exponent", modulus_, "-" + exponent_.substr(1)},
      {"1024-bit modulus", modulus_.substr(0, 256), exponent_.substr(0, 250)},
      {"line break before the modulus", "\n" + modulus_.substr(1), exponent_},
      {"modulus cut by a non-hex digit", modulus_.substr(0, 100) + "\n" + modulus_.substr(101),
       exponent_},
  };
  for (const Case& c : cases) {
    installKey(c.modulus, c.exponent);
    std::string out = "unchanged";
    EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(cipher.c_str(), out), -1) << c.what;
    EXPECT_EQ(out, "unchanged") << c.what;
  }
  // Hex digits filling the whole array: nothing ends the text.
  installKey(std::string(sizeof MODULUS_2048, 'A'), exponent_);
  std::string out;
  EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(cipher.c_str(), out), -1);
  installKey(modulus_, std::string(sizeof PRIVATE_EXPONENT_2048, 'A'));
  EXPECT_EQ(CRSAEncryption::RSA_Decrypt2048(cipher.c_str(), out), -1);
}

TEST_F(RsaTest, EncryptionRefusesWhatCannotFormAValidBlock) {
  struct Case {
    const char* what;
    std::string password;
    std::string modulus;
  };
  // 257 bytes are one more than the block holds. 256 bytes of 0xff have an acceptable length but
  // form a number that is too large.
  const Case cases[] = {
      {"password over 256 bytes", std::string(257, 'a'), modulus_},
      {"block not below the modulus", std::string(256, '\xff'), modulus_},
      {"empty modulus", "pw", ""},
      {"non-hex modulus", "pw", "12G4"},
      {"1024-bit modulus", "pw", modulus_.substr(0, 256)},
      {"4096-bit modulus", "pw", modulus_ + modulus_},
  };
  for (Case c : cases) {
    EXPECT_EQ(CRSAEncryption::encryptPassword2048(c.password, c.modulus), "") << c.what;
  }
}

TEST(RsaHexStr2Bytes, ConvertsPairsAndALastSingleDigit) {
  struct Case {
    const char* hex;
    std::string bytes;
  };
  // Pairs are taken from the left, so in "0A1" the leftover digit becomes 0x01 and not 0x10.
  const Case cases[] = {
      {"0A1", std::string("\x0a\x01", 2)},
      {"ffAb00", std::string("\xff\xab\x00", 3)},
      {"", std::string()},
  };
  for (const Case& c : cases) {
    // The filler makes a write behind the last expected byte visible; a terminating NUL would
    // count as one too.
    unsigned char out[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    CRSAEncryption::RSA_HexStr2Bytes(c.hex, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.bytes.size()), c.bytes) << c.hex;
    EXPECT_EQ(out[c.bytes.size()], 0x77) << c.hex << ": wrote past its half";
  }
}

}  // namespace
