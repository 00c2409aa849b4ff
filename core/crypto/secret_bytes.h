// Buffers for secret bytes (keys, IVs, key material, plaintext) that are
// zeroed when made and wiped before their memory goes back to the heap.
#ifndef CLIRT_CORE_CRYPTO_SECRET_BYTES_H
#define CLIRT_CORE_CRYPTO_SECRET_BYTES_H

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace clirt {

// A fixed-size array on the stack.
template <size_t N>
struct SecretArray {
  unsigned char data[N] = {};
  SecretArray() = default;
  SecretArray(const SecretArray&) = delete;
  SecretArray& operator=(const SecretArray&) = delete;
  ~SecretArray() { OPENSSL_cleanse(data, N); }
  static constexpr size_t size() { return N; }
};

// A heap block whose allocation may fail: check ok() before use.
class SecretBytes {
 public:
  explicit SecretBytes(size_t size)
      : m_data(static_cast<unsigned char*>(std::calloc(size == 0 ? 1 : size, 1))), m_size(size) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() {
    if (m_data != nullptr) {
      OPENSSL_cleanse(m_data, m_size);
      std::free(m_data);
    }
  }
  bool ok() const { return m_data != nullptr; }
  unsigned char* data() { return m_data; }
  size_t size() const { return m_size; }

 private:
  unsigned char* m_data;
  size_t m_size;
};

// Overwrites the characters of text (its length stays).
inline void wipe(std::string& text) {
  if (!text.empty()) {
    OPENSSL_cleanse(&text[0], text.size());
  }
}

// Replaces target by value so that target's old characters are wiped rather
// than left in released memory; value is left empty.
inline void replaceWiped(std::string& target, std::string& value) {
  wipe(target);
  target.swap(value);
  value.clear();
}

}  // namespace clirt

#endif  // CLIRT_CORE_CRYPTO_SECRET_BYTES_H
