// Header matching shared by the table and its filters.
#ifndef CLIRT_CORE_TABLE_HEADER_MATCH_H
#define CLIRT_CORE_TABLE_HEADER_MATCH_H

#include <cctype>
#include <string>
#include <string_view>

namespace clirt {

// isspace in the process's locale; ASCII letters and digits are never white
// space in any locale, so the common header byte skips the library call.
inline bool isSpaceByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
    return false;
  }
  return std::isspace(u) != 0;
}

// header without its leading and trailing white space, as trim cuts it,
// without building the trimmed copy.
inline std::string_view trimmedView(const std::string& header) {
  std::size_t begin = 0;
  std::size_t end = header.size();
  while (begin < end && isSpaceByte(header[begin])) {
    ++begin;
  }
  while (end > begin && isSpaceByte(header[end - 1])) {
    --end;
  }
  return std::string_view(header).substr(begin, end - begin);
}

// Whether header, without its leading and trailing white space, equals name
// byte for byte: trim(header) == name.
inline bool trimmedEquals(const std::string& header, const std::string& name) {
  return trimmedView(header) == name;
}

}  // namespace clirt

#endif  // CLIRT_CORE_TABLE_HEADER_MATCH_H
