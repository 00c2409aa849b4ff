// The peer speaks raw RSA (no padding), which OpenSSL 3 keeps only in its
// deprecated RSA_* interface.
#define OPENSSL_API_COMPAT 0x10101000L

#include <clirt/password_crypto.h>
#include <clirt/sec_fun.h>

#include "core/crypto/hex_text.h"
#include "core/crypto/secret_bytes.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

char MODULUS_2048[513] = {};
char PRIVATE_EXPONENT_2048[513] = {};

namespace {

constexpr int kBlockSize = 256;
constexpr size_t kCipherDigits = 2 * kBlockSize;
constexpr size_t kKeyTextSize = sizeof MODULUS_2048;
// Far beyond any 2048-bit number, even with leading zeros.
constexpr size_t kMaxKeyDigits = 8192;
constexpr unsigned long kPublicExponent = 65537;

struct BignumFree {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;
struct RsaFree {
  void operator()(RSA* rsa) const { RSA_free(rsa); }
};
using RsaKey = std::unique_ptr<RSA, RsaFree>;

// The number written by the hex digits text starts with, read as BN_hex2bn
// reads a key text: a text from a file ends at its line break. text[0] to
// text[room - 1] may be read, and a character that is not a hex digit must
// end the digits there. Null for no digits, too many, or digits filling the
// whole room.
Bignum parseHex(const char* text, size_t room) {
  const size_t len = clirt::hexRunLength(text, std::min(room, kMaxKeyDigits + 1));
  if (len == 0 || len > kMaxKeyDigits || len == room) {
    return nullptr;
  }
  BIGNUM* bn = nullptr;
  if (BN_hex2bn(&bn, text) != static_cast<int>(len)) {
    BN_clear_free(bn);
    return nullptr;
  }
  return Bignum(bn);
}

// A key text in one of the exported arrays, which need not hold a NUL when
// something else ends the digits.
Bignum parseKeyArray(const char* array) { return parseHex(array, kKeyTextSize); }

// A key over a 2048-bit modulus with exponent 65537; d may be null for a
// public key. Null for any other modulus size, so no block can overrun.
RsaKey buildKey(Bignum n, Bignum d) {
  Bignum e(BN_new());
  RsaKey rsa(RSA_new());
  if (!n || !e || !rsa || BN_set_word(e.get(), kPublicExponent) != 1 ||
      RSA_set0_key(rsa.get(), n.get(), e.get(), d.get()) != 1) {
    return nullptr;
  }
  n.release();
  e.release();
  d.release();
  if (RSA_size(rsa.get()) != kBlockSize) {
    return nullptr;
  }
  return rsa;
}

std::string encryptBlock(const std::string& password, const std::string& modulusHex) {
  if (password.size() > static_cast<size_t>(kBlockSize)) {
    return std::string();
  }
  // The NUL after the last character ends the digits at the latest.
  RsaKey rsa = buildKey(parseHex(modulusHex.c_str(), modulusHex.size() + 1), nullptr);
  if (!rsa) {
    return std::string();
  }
  clirt::SecretArray<kBlockSize> block;
  SecFun::memset_s(block.data, block.size(), 0, block.size());
  if (!password.empty()) {
    SecFun::memcpy_s(block.data, block.size(), password.data(), password.size());
  }
  unsigned char result[kBlockSize] = {};
  if (RSA_public_encrypt(RSA_size(rsa.get()), block.data, result, rsa.get(), RSA_NO_PADDING) !=
      kBlockSize) {
    return std::string();
  }
  return CRSAEncryption::RSA_Bytes2HexStr(result, kBlockSize);
}

int decryptBlock(const char* cipherHex, std::string& out) {
  if (cipherHex == nullptr || strnlen(cipherHex, kCipherDigits + 1) != kCipherDigits ||
      !clirt::allHexDigits(cipherHex, kCipherDigits)) {
    return -1;
  }
  Bignum d = parseKeyArray(PRIVATE_EXPONENT_2048);
  if (!d) {
    return -1;
  }
  RsaKey rsa = buildKey(parseKeyArray(MODULUS_2048), std::move(d));
  if (!rsa) {
    return -1;
  }
  unsigned char input[kBlockSize] = {};
  CRSAEncryption::RSA_HexStr2Bytes(cipherHex, input);
  clirt::SecretArray<kBlockSize> plain;
  if (RSA_private_decrypt(kBlockSize, input, plain.data, rsa.get(), RSA_NO_PADDING) != kBlockSize) {
    return -1;
  }
  // A block without a zero byte is a password of the full 256 bytes.
  const void* nul = memchr(plain.data, '\0', plain.size());
  const size_t len = nul == nullptr
                         ? plain.size()
                         : static_cast<size_t>(static_cast<const unsigned char*>(nul) - plain.data);
  std::string text(reinterpret_cast<const char*>(plain.data), len);
  clirt::replaceWiped(out, text);
  return 0;
}

}  // namespace

std::string CRSAEncryption::encryptPassword2048(std::string& password, std::string& modulusHex) {
  std::string cipher = encryptBlock(password, modulusHex);
  if (cipher.empty()) {
    ERR_clear_error();
  }
  return cipher;
}

int CRSAEncryption::RSA_Decrypt2048(const char* cipherHex, std::string& out) {
  const int rc = decryptBlock(cipherHex, out);
  if (rc != 0) {
    ERR_clear_error();
  }
  return rc;
}

void CRSAEncryption::RSA_HexStr2Bytes(const char* hex, unsigned char* out) {
  if (hex == nullptr || out == nullptr) {
    return;
  }
  const size_t len = strlen(hex);
  for (size_t k = 0; 2 * k < len; ++k) {
    const char pair[3] = {hex[2 * k], 2 * k + 1 < len ? hex[2 * k + 1] : '\0', '\0'};
    out[k] = static_cast<unsigned char>(strtol(pair, nullptr, 16));
  }
}

std::string CRSAEncryption::RSA_Bytes2HexStr(unsigned char* bytes, int count) {
  if (count <= 0) {
    return std::string();
  }
  return clirt::bytesToHex(bytes, static_cast<size_t>(count), true);
}
