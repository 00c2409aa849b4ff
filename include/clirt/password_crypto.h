// Password protection: AES-256-CBC under a key and IV derived from the
// key-material files installed with the system, recovery of a command's
// password from its password material, and raw RSA-2048 under key texts the
// host supplies. All operations are static and keep no state.
#ifndef CLIRT_PASSWORD_CRYPTO_H
#define CLIRT_PASSWORD_CRYPTO_H

#include <openssl/evp.h>

#include <map>
#include <string>

#pragma GCC visibility push(default)

// The RSA-2048 modulus and private exponent as hex texts, each read up to
// its first character that is not a hex digit (a NUL or a line break, which
// may take the last place). Empty when the library loads; the host writes
// both before the first RSA_Decrypt2048 and not while one runs.
extern char MODULUS_2048[513];
extern char PRIVATE_EXPONENT_2048[513];

class CAES_CBC_Encryption {
 public:
  // Encrypts text up to its first NUL. out must hold 16 * (strlen / 16 + 1)
  // bytes; outLen receives the ciphertext length. False, outLen untouched,
  // when a key-material file is missing or empty or OpenSSL fails.
  static bool encryptAES(const char* text, unsigned char* out, unsigned int& outLen);

  // Decrypts inLen bytes of in; out is replaced by the plaintext on success
  // and untouched on failure (null input or key, inLen < 1, bad padding).
  static bool decryptAES(const unsigned char* in, int inLen, const unsigned char* key,
                         const unsigned char* iv, const EVP_CIPHER* cipher, std::string& out);

  // Reads up to count bytes of the file at path into buffer (which is
  // written despite its type). 0 when exactly count bytes were read, -1 when
  // the file cannot be opened or is shorter.
  static int getKI_Material(const char* path, const char* buffer, unsigned int count);

  // out = two lower-case hex digits per byte. Always 0.
  static int ConvertBytesToHexStr(const unsigned char* bytes, unsigned int count, std::string& out);

  // Replaces text by the lower-case hex form of its ciphertext and returns 0;
  // -1 with text unchanged on failure or for a text over 2047 bytes.
  static int encryptStringUseAES(std::string& text);
};

class PKBEncryption {
 public:
  using PwdIter = std::map<std::string, std::string>::iterator;

  // Recovers the password from the "PWDKEY", "PWDIV" and "PWDSTR" entries
  // (as CContext::getIvKey finds them) into out; a last single character of
  // the ciphertext text is left out. 0 on success; -1, out untouched, for a
  // key over 32 or IV over 16 bytes, a pair that is not two hex digits, or a
  // failed decryption.
  static int decryptPSW(std::string& out, PwdIter key, PwdIter iv, PwdIter str);
};

class CRSAEncryption {
 public:
  // Raw RSA (no padding, exponent 65537) of the password, zero-filled to 256
  // bytes, under a 2048-bit modulus given as hex (read as the key arrays
  // are): 512 upper-case hex digits.
  // The empty text for a password over 256 bytes, a modulus that is not
  // 2048-bit hex text, or a block not below the modulus.
  static std::string encryptPassword2048(std::string& password, std::string& modulusHex);

  // Decrypts 512 hex digits with MODULUS_2048 and PRIVATE_EXPONENT_2048; out
  // receives the block up to its first zero byte. 0 on success; -1, out
  // untouched, for malformed input or key texts or a failed operation.
  static int RSA_Decrypt2048(const char* cipherHex, std::string& out);

  // Converts each pair of characters of hex (a last single one alone) to one
  // byte of out, which holds half the length rounded up.
  static void RSA_HexStr2Bytes(const char* hex, unsigned char* out);

  // Two upper-case hex digits per byte; empty for count <= 0.
  static std::string RSA_Bytes2HexStr(unsigned char* bytes, int count);
};

#pragma GCC visibility pop

#endif  // CLIRT_PASSWORD_CRYPTO_H
