// strtok_r tokenizer over a private copy of a C string.
#include <clirt/sec_fun.h>
#include <clirt/string_util.h>

#include <climits>
#include <cstring>

CStrSplit::CStrSplit(const char* text, const char* delimiters)
    : m_str(nullptr), m_size(0), m_savePtr(nullptr), m_delim(nullptr) {
  if (text == nullptr || delimiters == nullptr) {
    return;
  }
  const size_t len = std::strlen(text);
  // The size is kept in 32 bits; a longer text is refused rather than truncated.
  if (len >= UINT_MAX) {
    return;
  }
  m_str = text;
  m_delim = delimiters;
  m_size = static_cast<unsigned int>(len + 1);
  // Zeroed, so the buffer stays terminated even if a copy were refused.
  m_buffer.reset(new char[m_size]());
}

CStrSplit::~CStrSplit() = default;

char* CStrSplit::begin() {
  if (m_str == nullptr || m_buffer == nullptr) {
    return nullptr;
  }
  SecFun::memset_s(m_buffer.get(), m_size, 0, m_size);
  SecFun::memcpy_s(m_buffer.get(), m_size, m_str, m_size - 1);
  return strtok_r(m_buffer.get(), m_delim, &m_savePtr);
}

char* CStrSplit::nextToken() {
  // strtok_r would dereference a null continuation before the first begin().
  if (m_buffer == nullptr || m_savePtr == nullptr) {
    return nullptr;
  }
  return strtok_r(nullptr, m_delim, &m_savePtr);
}

void CStrSplit::getTokens(std::vector<std::string>& out) {
  for (char* token = begin(); token != nullptr; token = nextToken()) {
    out.emplace_back(token);
  }
}
