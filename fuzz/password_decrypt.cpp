// Password decryption over arbitrary inputs: hex ciphertext texts for the
// password material, raw AES ciphertexts, hex texts of any length for the
// RSA reader, and RSA blocks under a key generated once. Nothing may read or
// write outside its buffers, and an RSA encryption that succeeds must come
// back unchanged.
#include <clirt/password_crypto.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The initializer makes one RSA key and writes its modulus and private exponent as hex into
// MODULUS_2048 and PRIVATE_EXPONENT_2048, keeping the modulus here too. The first byte of an
// input, modulo 4, then picks one check, and the remaining bytes are its data. A broken
// expectation ends in abort(). The round trip depends on the initializer having run, because it
// encrypts under g_modulus and passes no key when it decrypts.
std::string g_modulus;

void copyKeyText(EVP_PKEY* pkey, const char* name, char* target) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) abort();
  char* hex = BN_bn2hex(bn);
  // A 2048-bit number is at most 256 bytes, so 512 hex digits; with the NUL, target must hold 513.
  if (strlen(hex) >= 513) abort();
  strcpy(target, hex);
  OPENSSL_free(hex);
  BN_clear_free(bn);
}

void fuzzPasswordMaterial(const std::string& text) {
  std::map<std::string, std::string> material = {
      {"PWDKEY", "0123456789abcdef0123456789abcdef"}, {"PWDIV", "fedcba9876543210"},
      {"PWDSTR", text}};
  std::string out;
  const int rc = PKBEncryption::decryptPSW(out, material.find("PWDKEY"), material.find("PWDIV"),
                                           material.find("PWDSTR"));
  // Two hex digits make one byte, so a 9-character text may yield at most 4.
  if (rc == 0 && out.size() > text.size() / 2) abort();
}

void fuzzRawAes(const uint8_t* data, size_t size) {
  static const unsigned char key[32] = {1, 2, 3};
  static const unsigned char iv[16] = {4, 5, 6};
  std::string out;
  if (CAES_CBC_Encryption::decryptAES(data, static_cast<int>(size), key, iv, EVP_aes_256_cbc(),
                                      out) &&
      out.size() > size) {
    abort();
  }
}

void fuzzHexReaders(const std::string& text) {
  // Cutting at the first NUL makes the buffer match what the reader sees through c_str().
  const std::string cText(text.c_str());
  // Rounds up for an odd digit: 3 characters get 2 bytes.
  std::vector<unsigned char> bytes((cText.size() + 1) / 2);
  CRSAEncryption::RSA_HexStr2Bytes(cText.c_str(), bytes.data());
  std::string out;
  CRSAEncryption::RSA_Decrypt2048(cText.c_str(), out);
}

void fuzzRsaRoundTrip(const uint8_t* data, size_t size) {
  std::string password(reinterpret_cast<const char*>(data), size);
  const std::string cipher = CRSAEncryption::encryptPassword2048(password, g_modulus);
  // An empty result means the encryption was refused, which is an accepted outcome.
  if (cipher.empty()) {
    return;
  }
  if (cipher.size() != 512) abort();
  std::string out;
  if (CRSAEncryption::RSA_Decrypt2048(cipher.c_str(), out) != 0) abort();
  // A password with an inner NUL must still decrypt without error, but its text is not compared.
  if (password.find('\0') == std::string::npos && out != password) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  if (pkey == nullptr) abort();
  copyKeyText(pkey, OSSL_PKEY_PARAM_RSA_N, MODULUS_2048);
  copyKeyText(pkey, OSSL_PKEY_PARAM_RSA_D, PRIVATE_EXPONENT_2048);
  EVP_PKEY_free(pkey);
  g_modulus = MODULUS_2048;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) {
    return 0;
  }
  const uint8_t mode = data[0] % 4;
  ++data;
  --size;
  const std::string text(reinterpret_cast<const char*>(data), size);
  switch (mode) {
    case 0:
      fuzzPasswordMaterial(text);
      break;
    case 1:
      fuzzRawAes(data, size);
      break;
    case 2:
      fuzzHexReaders(text);
      break;
    default:
      fuzzRsaRoundTrip(data, size);
      break;
  }
  return 0;
}
