// Reference AES-256-CBC and PBKDF2 computed straight through OpenSSL's EVP,
// for checking the library's results independently.
#ifndef CLIRT_TESTS_CORE_CRYPTO_EVP_REFERENCE_H
#define CLIRT_TESTS_CORE_CRYPTO_EVP_REFERENCE_H

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace clirt_test {

// The key must have 32 bytes and the IV 16, since EVP reads them through pointers without a
// length.
inline std::string evpEncrypt(const std::string& key32, const std::string& iv16,
                              const std::string& plain) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // Padding adds at most 16 bytes, so 32 spare bytes are enough for both writes.
  std::string out(plain.size() + 32, '\0');
  int body = 0;
  int tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(&out[0]);
  // The steps run in this order and stop at the first failure. The final block goes behind what
  // the update wrote: for 17 bytes body is 16 and tail is 16, 32 in total.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key32.data()),
                         reinterpret_cast<const unsigned char*>(iv16.data())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), o, &body, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), o + body, &tail) != 1) {
    // Cannot be mistaken for a ciphertext, which has at least one block.
    return "";
  }
  out.resize(static_cast<size_t>(body + tail));
  return out;
}

// PBKDF2-HMAC-SHA256, 50000 rounds, over the first len bytes of the two
// material texts, each completed with zero bytes.
inline std::string pbkdf2(std::string password, std::string salt, size_t len) {
  // Both texts are copies, so resizing them leaves the caller's material as it was.
  password.resize(len, '\0');
  salt.resize(len, '\0');
  std::string out(len, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(len),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(len),
                    50000, EVP_sha256(), static_cast<int>(len),
                    reinterpret_cast<unsigned char*>(&out[0]));
  return out;
}

inline std::string lowerHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // With a signed char, a byte such as 0xAB would be negative and index before the table;
  // unsigned, it gives "ab".
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 0x0F];
  }
  return hex;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_CORE_CRYPTO_EVP_REFERENCE_H
