// Hex forms of byte blocks shared by the AES and RSA operations.
#ifndef CLIRT_CORE_CRYPTO_HEX_TEXT_H
#define CLIRT_CORE_CRYPTO_HEX_TEXT_H

#include <cstddef>
#include <string>

namespace clirt {

// Two digits per byte, zero-filled, in the chosen case.
std::string bytesToHex(const unsigned char* bytes, size_t count, bool upperCase);

// Whether the first len characters of text are all hex digits (either case).
bool allHexDigits(const char* text, size_t len);

// The number of hex digits that text starts with, counting at most max.
size_t hexRunLength(const char* text, size_t max);

}  // namespace clirt

#endif  // CLIRT_CORE_CRYPTO_HEX_TEXT_H
