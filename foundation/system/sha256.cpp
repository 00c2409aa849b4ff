// SHA256_* are deprecated in OpenSSL 3 but are the interface this digest
// is defined over; the compatibility level silences that for this file only.
#define OPENSSL_API_COMPAT 0x10101000L
#include <openssl/sha.h>

#include <clirt/sha256.h>

std::string CCLI_SHA256::DigestSHA256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, text.data(), text.size());
  SHA256_Final(digest, &ctx);

  static const char kHex[] = "0123456789abcdef";
  std::string hex(2 * SHA256_DIGEST_LENGTH, '0');
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0f];
  }
  return hex;
}
