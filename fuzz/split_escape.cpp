// Escape-aware splitting and the escape round trip.
//
// Input: byte 0 = length n of the escape set (mod 8), the next n bytes the
// set, one byte of separators, the rest the text.
#include <clirt/string_util.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void checkSplit(const std::string& text, const std::string& separators, bool skipEmpty) {
  std::vector<std::string> tokens;
  std::vector<std::pair<unsigned int, unsigned int>> positions;
  splitString_Escape(text, tokens, positions, separators, skipEmpty);
  if (tokens.size() != positions.size()) std::abort();
  // Fresh vectors are sized by a count of the tokens made before the split.
  if (tokens.capacity() != tokens.size() || positions.capacity() != positions.size()) std::abort();
  for (size_t i = 0; i < tokens.size(); ++i) {
    const auto& pos = positions[i];
    if (pos.first > text.size() || pos.second > text.size() - pos.first) std::abort();
    if (skipEmpty && tokens[i].empty()) std::abort();
    if (!tokens[i].empty() && tokens[i] != text.substr(pos.first, pos.second)) std::abort();
  }
}

void checkEscapeRoundTrip(const std::string& text, const std::string& fromSet) {
  // Partners must be distinct and no backslash for the escape to be undone.
  const std::string toSet = std::string("abcdefgh").substr(0, fromSet.size());
  std::string escaped = text;
  addEscape(escaped, fromSet, toSet);
  const int expectedLength = getLenWithEscape(text, fromSet, -1);
  if (static_cast<size_t>(expectedLength) != escaped.size()) std::abort();
  // An escaped text splits at unescaped separators only, so it never
  // splits at a byte of fromSet.
  std::vector<std::string> tokens;
  splitString_Escape(escaped, tokens, fromSet, false);
  const bool unescapedNul =
      text.find('\0') != std::string::npos && fromSet.find('\0') == std::string::npos;
  if (!unescapedNul && tokens.size() != (text.empty() ? 0u : 1u)) std::abort();
  if (parseEscape(escaped, toSet, fromSet, false) != 0 || escaped != text) std::abort();
  // Unknown escapes kept: never fails except on a final lone backslash.
  std::string raw = text;
  const int rc = parseEscape(raw, toSet, fromSet, true);
  if (rc != 0 && raw != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t setLength = data[0] % 8;
  if (size < 2 + setLength) return 0;
  const std::string fromSet(reinterpret_cast<const char*>(data + 1), setLength);
  const std::string separators(1, static_cast<char>(data[1 + setLength]));
  const std::string text(reinterpret_cast<const char*>(data + 2 + setLength), size - 2 - setLength);

  checkSplit(text, separators, false);
  checkSplit(text, separators, true);
  checkSplit(text, fromSet, false);
  checkEscapeRoundTrip(text, fromSet);

  if (text.size() <= 64) {
    std::vector<std::string> values;
    splitString_Escape(text, values);
    if (values.size() > 1000000 + text.size()) std::abort();
  }
  return 0;
}
