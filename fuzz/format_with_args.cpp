// Expands an arbitrary template with arbitrary arguments. Checks that every
// argument shows up verbatim and that a "%s" without an argument gives "???".
#include "core/messages/format_args.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Input: template, then arguments, separated by NUL bytes.
std::vector<std::string> splitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  return parts;
}

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = splitAtNul(data, size);
  const std::string text = parts.front();
  parts.erase(parts.begin());
  const CMessageArgs args(parts);
  const std::string out = clirt::formatWithArgs(text, args);

  std::string::size_type from = 0;
  for (const std::string& arg : parts) {
    const std::string::size_type at = out.find(arg, from);
    check(at != std::string::npos);
    from = at + arg.size();
  }
  // A text without escapes comes back unchanged, and an argument is never
  // expanded again: a lone "%s" takes it whole, the second becomes "???".
  if (text.find('%') == std::string::npos) {
    check(clirt::formatWithArgs(text, CMessageArgs()) == text);
  }
  const std::string one = clirt::formatWithArgs("<%s|%s>", CMessageArgs(text));
  check(one == "<" + text + "|" + "???" + ">");
  return 0;
}
