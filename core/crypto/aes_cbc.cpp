#include <clirt/debug_kit.h>
#include <clirt/password_crypto.h>

#include "core/crypto/hex_text.h"
#include "core/crypto/secret_bytes.h"
#include "foundation/system/file_descriptor.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

using clirt::SecretArray;
using clirt::SecretBytes;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const char kIvMaterial1[] = "/usr/local/etc/iv_mat1.config";
const char kIvMaterial2[] = "/usr/local/etc/iv_mat2.config";
const char kKeyMaterial1[] = "/usr/local/etc/key_mat1.config";
const char kKeyMaterial2[] = "/usr/local/etc/key_mat2.config";
constexpr int kDerivationRounds = 50000;
constexpr size_t kAesBlock = 16;
// Limits encryptStringUseAES to 2047 bytes of text: 16 * (2047 / 16 + 1) is exactly 2048, while
// 2048 bytes would need 2064.
constexpr size_t kEncryptBufferSize = 2048;

// Bytes read into buf (at most count), or -1 when the file cannot be opened.
// Only a regular file is material: a FIFO or a device at the path is neither
// waited on nor read. Only the prefix needed is read, whatever the file's
// size. Plain read(2): no stdio buffer keeps a copy of the material.
long readMaterial(const char* path, unsigned char* buf, size_t count) {
  const clirt::FileDescriptor fd = clirt::openRegularFile(path);
  if (!fd.valid()) {
    return -1;
  }
  return static_cast<long>(clirt::readFull(fd.get(), buf, count));
}

// A short file is usable (the rest stays zero); a missing or empty one is not.
template <size_t N>
bool loadMaterial(const char* path, SecretArray<N>& buf) {
  return readMaterial(path, buf.data, N) > 0;
}

// Runs PBKDF2 with one file as password and the other as salt, producing N bytes. Up to M bytes
// are loaded but exactly N are passed on, so content after byte N has no effect. A 5-byte file
// with N = 16 counts as its 5 bytes followed by 11 zeros.
template <size_t M, size_t N>
bool derive(const char* passwordPath, const char* saltPath, SecretArray<N>& out) {
  static_assert(M > N, "material files are read one byte beyond what is used");
  SecretArray<M> password;
  SecretArray<M> salt;
  if (!loadMaterial(passwordPath, password) || !loadMaterial(saltPath, salt)) {
    return false;
  }
  return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data), static_cast<int>(N),
                           salt.data, static_cast<int>(N), kDerivationRounds, EVP_sha256(),
                           static_cast<int>(N), out.data) == 1;
}

// The caller must have checked that out holds the padded ciphertext; nothing here knows its size.
// outLen is set only on success.
bool encryptWithMaterial(const char* text, size_t len, unsigned char* out, unsigned int& outLen) {
  SecretArray<16> iv;
  if (!derive<17>(kIvMaterial1, kIvMaterial2, iv)) {
    return false;
  }
  SecretArray<32> key;
  if (!derive<33>(kKeyMaterial1, kKeyMaterial2, key)) {
    return false;
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data, iv.data) != 1) {
    return false;
  }
  int body = 0;
  int tail = 0;
  // Update writes whole blocks and Final adds the padded last one, so the length is the sum of
  // both. A 5-byte text gives 0 + 16, a 16-byte text 16 + 16.
  if (EVP_EncryptUpdate(ctx.get(), out, &body, reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(len)) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + body, &tail) != 1) {
    return false;
  }
  outLen = static_cast<unsigned int>(body + tail);
  return true;
}

// encryptAES with the room of out known: a text whose ciphertext would not
// fit is refused before anything is written.
bool encryptBounded(const char* text, unsigned char* out, size_t outMax, unsigned int& outLen) {
  CZURDebugKitGuard trace(0, "encryptAES");
  if (text == nullptr || out == nullptr) {
    return false;
  }
  const size_t len = strlen(text);
  // The first test keeps the later cast to int and the sum of the two output lengths within range.
  // The second computes the padded size, which is always at least one byte more than the text.
  if (len > static_cast<size_t>(INT_MAX) - 2 * kAesBlock ||
      kAesBlock * (len / kAesBlock + 1) > outMax) {
    return false;
  }
  if (!encryptWithMaterial(text, len, out, outLen)) {
    // The OpenSSL error queue belongs to the thread, and entries left in it could be mistaken for
    // the failure of a later call.
    ERR_clear_error();
    return false;
  }
  return true;
}

// Feeds in to the cipher one block at a time; plain has room for all output,
// so it never reallocates and leaves no plaintext behind.
bool decryptPieces(EVP_CIPHER_CTX* ctx, const unsigned char* in, int inLen, std::string& plain) {
  const int block = EVP_CIPHER_CTX_block_size(ctx);
  if (block < 0) {
    return false;
  }
  // A step of at least 1 guarantees that the loop advances.
  const int step = block > 0 ? block : 1;
  // One update can return a held-back block along with the new one, hence room for two of the
  // largest blocks.
  SecretArray<2 * EVP_MAX_BLOCK_LENGTH> piece;
  plain.reserve(static_cast<size_t>(inLen) + piece.size());
  for (int offset = 0; offset < inLen; offset += step) {
    const int len = inLen - offset < step ? inLen - offset : step;
    int produced = 0;
    if (EVP_DecryptUpdate(ctx, piece.data, &produced, in + offset, len) != 1) {
      return false;
    }
    plain.append(reinterpret_cast<const char*>(piece.data), static_cast<size_t>(produced));
  }
  int produced = 0;
  // With padding on, the last block is held back until here. Final fails if the padding is
  // malformed or the input was not a whole number of blocks, which is how a wrong key usually
  // shows.
  if (EVP_DecryptFinal_ex(ctx, piece.data, &produced) != 1) {
    return false;
  }
  plain.append(reinterpret_cast<const char*>(piece.data), static_cast<size_t>(produced));
  return true;
}

}  // namespace

// Passes the largest size_t as room, so the capacity test cannot refuse: the caller must provide
// 16 * (strlen(text) / 16 + 1) bytes.
bool CAES_CBC_Encryption::encryptAES(const char* text, unsigned char* out, unsigned int& outLen) {
  return encryptBounded(text, out, static_cast<size_t>(-1), outLen);
}

bool CAES_CBC_Encryption::decryptAES(const unsigned char* in, int inLen, const unsigned char* key,
                                     const unsigned char* iv, const EVP_CIPHER* cipher,
                                     std::string& out) {
  if (in == nullptr || key == nullptr || inLen < 1 || cipher == nullptr) {
    return false;
  }
  // A null IV is accepted only for ciphers that take none, such as those in ECB mode.
  if (iv == nullptr && EVP_CIPHER_get_iv_length(cipher) > 0) {
    return false;
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string plain;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1 ||
      !decryptPieces(ctx.get(), in, inLen, plain)) {
    // Blocks decrypted before the failure may already be in plain. The caller's out has not been
    // touched at this point.
    clirt::wipe(plain);
    ERR_clear_error();
    return false;
  }
  clirt::replaceWiped(out, plain);
  return true;
}

int CAES_CBC_Encryption::getKI_Material(const char* path, const char* buffer, unsigned int count) {
  if (path == nullptr || buffer == nullptr) {
    return -1;
  }
  // The buffer is the caller's writable storage despite its declared type.
  unsigned char* target = reinterpret_cast<unsigned char*>(const_cast<char*>(buffer));
  const long got = readMaterial(path, target, count);
  // Unlike loadMaterial, this demands exactly count bytes; after a short read the bytes that did
  // arrive stay in the buffer.
  return got == static_cast<long>(count) ? 0 : -1;
}

int CAES_CBC_Encryption::ConvertBytesToHexStr(const unsigned char* bytes, unsigned int count,
                                              std::string& out) {
  out = clirt::bytesToHex(bytes, count, false);
  return 0;
}

// Replaces text by its ciphertext in lowercase hex, so "hello" becomes 32 digits. Encryption stops
// at the first NUL in text, and on failure text keeps its old value.
int CAES_CBC_Encryption::encryptStringUseAES(std::string& text) {
  SecretBytes buffer(kEncryptBufferSize);
  if (!buffer.ok()) {
    return -1;
  }
  unsigned int len = 0;
  if (!encryptBounded(text.c_str(), buffer.data(), buffer.size(), len)) {
    return -1;
  }
  std::string hex;
  ConvertBytesToHexStr(buffer.data(), len, hex);
  clirt::replaceWiped(text, hex);
  return 0;
}
