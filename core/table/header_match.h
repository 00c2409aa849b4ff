// Header matching shared by the table and its filters.
#ifndef CLIRT_CORE_TABLE_HEADER_MATCH_H
#define CLIRT_CORE_TABLE_HEADER_MATCH_H

#include <cctype>
#include <cstring>
#include <string>

namespace clirt {

// Whether header, without its leading and trailing white space, equals name
// byte for byte: trim(header) == name, without building the trimmed copy.
inline bool trimmedEquals(const std::string& header, const std::string& name) {
  std::size_t begin = 0;
  std::size_t end = header.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(header[begin])) != 0) {
    ++begin;
  }
  while (end > begin && std::isspace(static_cast<unsigned char>(header[end - 1])) != 0) {
    --end;
  }
  return end - begin == name.size() &&
         std::memcmp(header.data() + begin, name.data(), name.size()) == 0;
}

}  // namespace clirt

#endif  // CLIRT_CORE_TABLE_HEADER_MATCH_H
