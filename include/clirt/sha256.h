// SHA-256 digest of a text as hexadecimal text.
#ifndef CLIRT_SHA256_H
#define CLIRT_SHA256_H

#include <string>

#pragma GCC visibility push(default)

class CCLI_SHA256 {
 public:
  // The digest of every byte of text (zero bytes included) as 64 lower-case
  // hexadecimal characters.
  static std::string DigestSHA256(const std::string& text);
};

#pragma GCC visibility pop

#endif  // CLIRT_SHA256_H
