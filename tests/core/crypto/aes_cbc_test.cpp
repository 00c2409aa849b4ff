#include <clirt/password_crypto.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "tests/core/crypto/evp_reference.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

using clirt_test::evpEncrypt;
using clirt_test::lowerHex;
using clirt_test::pbkdf2;

const std::string kEtc = "/usr/local/etc/";

// Material with zero and high bytes, each file longer than what is used.
struct Material {
  std::string iv1 = std::string(
      "iv-pass\0\x01\xfe"
      "abcdefXYZ",
      19);
  std::string iv2 = std::string(
      "\x80iv-salt\0\0"
      "0123456789",
      20);
  std::string key1 = std::string(
      "key-password-material-\0\xff"
      "0123456789abcdef",
      40);
  std::string key2 = std::string(
      "key-salt-material\x7f\0"
      "zyxwvutsrqponmlkjihgfedcba",
      45);

  // substr also accepts a text shorter than 16 bytes and returns what is there; pbkdf2 then
  // completes it with zeros. This lets a test shorten a material and still compute its reference
  // value here.
  std::string iv() const { return pbkdf2(iv1.substr(0, 16), iv2.substr(0, 16), 16); }
  std::string key() const { return pbkdf2(key1.substr(0, 32), key2.substr(0, 32), 32); }
};

// Lays out something other than the file's content at a path.
using Layout = std::function<bool(const std::string& path)>;

// Runs body in a child whose /usr/local/etc holds exactly the given files,
// then what the layouts put in place of some, on a private root so the real
// key material is never touched. An alarm ends a child that waits on a file.
// Returns the child's report: empty when everything held.
std::string withMaterialFiles(const std::map<std::string, std::string>& files,
                              const std::function<std::string()>& body,
                              const std::map<std::string, Layout>& layouts = {}) {
  clirt_test::ChildResult child = clirt_test::runInChild([&]() -> std::string {
    alarm(20);
    const std::string err = clirt_test::enterPrivateRoot();
    if (!err.empty()) {
      return err;
    }
    if (!clirt_test::makeDirs(kEtc)) {
      return "mkdir failed";
    }
    for (const auto& file : files) {
      if (!clirt_test::writeFile(kEtc + file.first, file.second)) {
        return "write failed";
      }
    }
    for (const auto& layout : layouts) {
      const std::string path = kEtc + layout.first;
      if (::unlink(path.c_str()) != 0 || !layout.second(path)) {
        return "layout failed";
      }
    }
    return body();
  });
  if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
    return "child failed: " + child.report;
  }
  return child.report;
}

// The file names decide the role of each text: the iv pair gives the IV and the key pair gives the
// key. Within a pair, the first file is the PBKDF2 password and the second is the salt.
std::map<std::string, std::string> materialFiles(const Material& m) {
  return {{"iv_mat1.config", m.iv1},
          {"iv_mat2.config", m.iv2},
          {"key_mat1.config", m.key1},
          {"key_mat2.config", m.key2}};
}

// An empty string passes too, so callers have to check the length separately.
bool isLowerHex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(EncryptStringUseAES, MatchesEvpUnderTheDerivedKeyAndRoundTrips) {
  const Material m;
  const std::string report = withMaterialFiles(materialFiles(m), [&] {
    std::ostringstream bad;
    const std::string key = m.key();
    const std::string iv = m.iv();
    for (size_t len : {0, 1, 15, 16, 17, 31, 32, 2047}) {
      std::string plain;
      for (size_t i = 0; i < len; ++i) {
        plain += static_cast<char>('!' + (i * 7) % 90);
      }
      std::string text = plain;
      if (CAES_CBC_Encryption::encryptStringUseAES(text) != 0) {
        bad << len << ": failed\n";
        continue;
      }
      if (text.size() != 32 * (len / 16 + 1) || !isLowerHex(text)) {
        bad << len << ": bad form " << text.size() << "\n";
      }
      if (text != lowerHex(evpEncrypt(key, iv, plain))) {
        bad << len << ": differs from EVP\n";
      }
      std::string raw;
      for (size_t i = 0; i + 1 < text.size(); i += 2) {
        raw += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
      }
      std::string back = "old";
      if (!CAES_CBC_Encryption::decryptAES(
              reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()),
              reinterpret_cast<const unsigned char*>(key.data()),
              reinterpret_cast<const unsigned char*>(iv.data()), EVP_aes_256_cbc(), back) ||
          back != plain) {
        bad << len << ": no round trip\n";
      }
    }
    return bad.str();
  });
  EXPECT_EQ(report, "");
}

TEST(EncryptAES, EncryptsUpToTheFirstNulAndReportsTheLength) {
  const Material m;
  const std::string report = withMaterialFiles(materialFiles(m), [&] {
    unsigned char out[64] = {};
    // Neither 0 nor the expected 16, so the right value can only come from the call.
    unsigned int outLen = 7;
    if (!CAES_CBC_Encryption::encryptAES("secret\0ignored", out, outLen)) {
      return std::string("failed");
    }
    // Six bytes are padded to one block, which is why the length has to be 16 and not the size of
    // the literal.
    const std::string expected = evpEncrypt(m.key(), m.iv(), "secret");
    if (outLen != 16 || std::string(reinterpret_cast<char*>(out), outLen) != expected) {
      return "wrong ciphertext, length " + std::to_string(outLen);
    }
    return std::string();
  });
  EXPECT_EQ(report, "");
}

// Only the first 16 (IV) and 32 (key) bytes of each file count; a short
// file is completed with zero bytes.
TEST(EncryptStringUseAES, UsesOnlyTheLeadingMaterialBytes) {
  const Material base;
  Material longer = base;
  longer.iv1 = base.iv1.substr(0, 16) + "something else";
  longer.key2 = base.key2.substr(0, 32) + std::string(100, 'q');
  Material shortKey = base;
  shortKey.key1 = "short";
  // Each result comes from its own child; they are compared here.
  const auto encryptHello = [](const Material& m) {
    return withMaterialFiles(materialFiles(m), [] {
      std::string text = "hello";
      return CAES_CBC_Encryption::encryptStringUseAES(text) == 0 ? text : std::string("failed");
    });
  };
  const std::string first = encryptHello(base);
  EXPECT_EQ(first, lowerHex(evpEncrypt(base.key(), base.iv(), "hello")));
  EXPECT_EQ(encryptHello(longer), first);
  // Of a file of a GiB only the bytes used are read.
  const std::string huge = withMaterialFiles(
      materialFiles(base),
      [] {
        std::string text = "hello";
        return CAES_CBC_Encryption::encryptStringUseAES(text) == 0 ? text : std::string("failed");
      },
      {{"key_mat2.config", [&](const std::string& path) {
          return clirt_test::makeFileOfSize(path, base.key2, off_t{1} << 30);
        }}});
  EXPECT_EQ(huge, first);
  EXPECT_EQ(encryptHello(shortKey), lowerHex(evpEncrypt(shortKey.key(), shortKey.iv(), "hello")));
}

// A missing or empty file, or one that is no regular file (never waited on
// nor read), is no material.
TEST(EncryptStringUseAES, FailsWithoutUsableMaterialAndKeepsTheText) {
  const Material m;
  struct Kind {
    const char* name;
    Layout make;
  };
  const Kind kinds[] = {
      {"missing", [](const std::string&) { return true; }},
      {"empty", [](const std::string& path) { return clirt_test::writeFile(path, ""); }},
      {"fifo", clirt_test::makeFifo},
      {"zero device",
       [](const std::string& path) {
         return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
       }},
  };
  for (const char* name :
       {"iv_mat1.config", "iv_mat2.config", "key_mat1.config", "key_mat2.config"}) {
    for (const Kind& kind : kinds) {
      const std::string report = withMaterialFiles(
          materialFiles(m),
          [] {
            std::string text = "password";
            unsigned char out[32];
            unsigned int outLen = 99;
            if (CAES_CBC_Encryption::encryptStringUseAES(text) != -1 || text != "password") {
              return std::string("string encryption did not fail cleanly");
            }
            if (CAES_CBC_Encryption::encryptAES("password", out, outLen) || outLen != 99) {
              return std::string("encryptAES did not fail cleanly");
            }
            return std::string();
          },
          {{name, kind.make}});
      EXPECT_EQ(report, "") << name << " " << kind.name;
    }
  }
}

TEST(EncryptStringUseAES, RefusesATextTooLongForItsBuffer) {
  const Material m;
  const std::string report = withMaterialFiles(materialFiles(m), [] {
    std::string text(2048, 'x');
    const std::string before = text;
    return CAES_CBC_Encryption::encryptStringUseAES(text) == -1 && text == before
               ? std::string()
               : std::string("accepted");
  });
  EXPECT_EQ(report, "");
}

class DecryptAES : public testing::Test {
 protected:
  const std::string key_ = std::string(
      "\x60\x3d\xeb\x10\x15\xca\x71\xbe\x2b\x73\xae\xf0\x85\x7d\x77\x81"
      "\x1f\x35\x2c\x07\x3b\x61\x08\xd7\x2d\x98\x10\xa3\x09\x14\xdf\xf4",
      32);
  const std::string iv_ = "0123456789abcdef";

  bool decrypt(const std::string& in, const std::string& key, std::string& out) {
    return CAES_CBC_Encryption::decryptAES(
        reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()),
        reinterpret_cast<const unsigned char*>(key.data()),
        reinterpret_cast<const unsigned char*>(iv_.data()), EVP_aes_256_cbc(), out);
  }
};

TEST_F(DecryptAES, RecoversEvpCiphertextsAndReplacesOut) {
  for (const std::string& plain : {std::string(), std::string("a"), std::string(16, 'b'),
                                   std::string("with\0nul", 8), std::string(100, 'c')}) {
    std::string out = "previous content";
    ASSERT_TRUE(decrypt(evpEncrypt(key_, iv_, plain), key_, out)) << plain.size();
    EXPECT_EQ(out, plain);
  }
}

TEST_F(DecryptAES, FailuresLeaveOutUnchanged) {
  const std::string cipher = evpEncrypt(key_, iv_, "password");
  std::string wrongKey = key_;
  wrongKey[0] ^= 1;
  std::string out = "kept";
  const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
  const auto* key = reinterpret_cast<const unsigned char*>(key_.data());
  const auto* iv = reinterpret_cast<const unsigned char*>(iv_.data());
  EXPECT_FALSE(CAES_CBC_Encryption::decryptAES(nullptr, 16, key, iv, EVP_aes_256_cbc(), out));
  EXPECT_FALSE(CAES_CBC_Encryption::decryptAES(in, 16, nullptr, iv, EVP_aes_256_cbc(), out));
  EXPECT_FALSE(CAES_CBC_Encryption::decryptAES(in, 0, key, iv, EVP_aes_256_cbc(), out));
  EXPECT_FALSE(CAES_CBC_Encryption::decryptAES(in, -1, key, iv, EVP_aes_256_cbc(), out));
  EXPECT_FALSE(CAES_CBC_Encryption::decryptAES(in, 16, key, iv, nullptr, out));
  EXPECT_FALSE(decrypt(cipher, wrongKey, out));            // padding check fails
  EXPECT_FALSE(decrypt(cipher.substr(0, 10), key_, out));  // not whole blocks
  EXPECT_EQ(out, "kept");
}

TEST(GetKIMaterial, ZeroOnlyForExactlyCountBytes) {
  clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.file("mat");
  ASSERT_TRUE(clirt_test::writeFile(path, "0123456789"));
  struct Case {
    unsigned int count;
    int rc;
  };
  for (const Case& c : {Case{10, 0}, Case{4, 0}, Case{11, -1}}) {
    char buffer[16] = {};
    EXPECT_EQ(CAES_CBC_Encryption::getKI_Material(path.c_str(), buffer, c.count), c.rc) << c.count;
    EXPECT_EQ(std::string(buffer), std::string("0123456789").substr(0, c.count)) << c.count;
  }
  char buffer[4] = {};
  EXPECT_EQ(CAES_CBC_Encryption::getKI_Material((path + "-absent").c_str(), buffer, 4), -1);
  EXPECT_EQ(CAES_CBC_Encryption::getKI_Material(nullptr, buffer, 4), -1);
  // Neither waited on nor read: anything but a regular file.
  const std::string fifo = dir.file("fifo");
  ASSERT_TRUE(clirt_test::makeFifo(fifo));
  for (const std::string& odd : {fifo, std::string("/dev/zero"), dir.path()}) {
    const std::string report = clirt_test::runBounded([&] {
      char into[4] = {'k', 'e', 'p', 't'};
      const int rc = CAES_CBC_Encryption::getKI_Material(odd.c_str(), into, 4);
      return std::to_string(rc) + " " + std::string(into, 4);
    });
    EXPECT_EQ(report, "-1 kept") << odd;
  }
}

TEST(HexForms, AesLowerCaseRsaUpperCase) {
  unsigned char bytes[] = {0x00, 0xAB, 0x5F};
  std::string hex = "old";
  // A count of 2 leaves out the third byte, and the old content of hex is replaced, not appended
  // to.
  EXPECT_EQ(CAES_CBC_Encryption::ConvertBytesToHexStr(bytes, 2, hex), 0);
  EXPECT_EQ(hex, "00ab");
  EXPECT_EQ(CAES_CBC_Encryption::ConvertBytesToHexStr(bytes, 0, hex), 0);
  EXPECT_EQ(hex, "");
  EXPECT_EQ(CRSAEncryption::RSA_Bytes2HexStr(bytes, 3), "00AB5F");
  EXPECT_EQ(CRSAEncryption::RSA_Bytes2HexStr(bytes, 0), "");
  EXPECT_EQ(CRSAEncryption::RSA_Bytes2HexStr(bytes, -2), "");
}

}  // namespace
