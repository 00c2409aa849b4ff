#include <clirt/debug_kit.h>
#include <clirt/password_crypto.h>
#include <clirt/sec_fun.h>
#include <clirt/utility.h>

#include "core/crypto/hex_text.h"
#include "core/crypto/secret_bytes.h"

#include <openssl/evp.h>

#include <climits>

namespace {

const char kDecryptPswWhere[] =
    "static int PKBEncryption::decryptPSW(std::string&, "
    "std::map<std::basic_string<char>, std::basic_string<char> >::iterator, "
    "std::map<std::basic_string<char>, std::basic_string<char> >::iterator, "
    "std::map<std::basic_string<char>, std::basic_string<char> >::iterator)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kNoMemory = 362;
}  // namespace fixed_line

constexpr size_t kKeySize = 32;
constexpr size_t kIvSize = 16;

// Shorter material is completed with zero bytes by the zeroed buffer.
void copyMaterial(const std::string& value, unsigned char* buffer, size_t size) {
  if (!value.empty()) {
    SecFun::memcpy_s(buffer, size, value.data(), value.size());
  }
}

// Byte i of the ciphertext from the digits 2i and 2i + 1 of hex.
unsigned char hexByte(const std::string& hex, size_t i) {
  const char number[] = {'0', 'x', hex[2 * i], hex[2 * i + 1], '\0'};
  return static_cast<unsigned char>(VEMO_StrToU64(number) & 0xFF);
}

}  // namespace

int PKBEncryption::decryptPSW(std::string& out, PwdIter key, PwdIter iv, PwdIter str) {
  CZURDebugKitGuard trace(2, "decryptPSW");
  // Material longer than its buffer would be cut or zeroed by the bounded
  // copy; decrypting under such a key can only give a wrong password.
  if (key->second.size() > kKeySize || iv->second.size() > kIvSize) {
    trace.error(0, kDecryptPswWhere, __LINE__, "%s", "password key or IV too long.");
    return -1;
  }
  // A last single character forms no byte and is left out.
  const std::string& hex = str->second;
  const size_t n = hex.size() / 2;
  if (!clirt::allHexDigits(hex.data(), 2 * n)) {
    trace.error(0, kDecryptPswWhere, __LINE__, "%s", "password text is not hex.");
    return -1;
  }
  clirt::SecretArray<kKeySize> keyBuf;
  clirt::SecretArray<kIvSize> ivBuf;
  copyMaterial(key->second, keyBuf.data, keyBuf.size());
  copyMaterial(iv->second, ivBuf.data, ivBuf.size());

  clirt::SecretBytes cipher(n + 1);
  if (!cipher.ok()) {
    trace.error(0, kDecryptPswWhere, fixed_line::kNoMemory, "%s", "malloc fail.");
    return -1;
  }
  SecFun::memset_s(cipher.data(), cipher.size(), 0, cipher.size());
  for (size_t i = 0; i < n; ++i) {
    cipher.data()[i] = hexByte(hex, i);
  }
  const bool ok = n <= static_cast<size_t>(INT_MAX) &&
                  CAES_CBC_Encryption::decryptAES(cipher.data(), static_cast<int>(n), keyBuf.data,
                                                  ivBuf.data, EVP_aes_256_cbc(), out);
  SecFun::memset_s(cipher.data(), cipher.size(), 0, cipher.size());
  return ok ? 0 : -1;
}
