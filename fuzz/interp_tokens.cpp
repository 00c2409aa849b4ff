// eval and evalBool on texts built from the language's own tokens, so that
// inputs reach the evaluator rather than stop in the lexer.
#include "interp_fuzz_host.h"

#include <cstddef>
#include <cstdint>

namespace {

const char* const kTokens[] = {
    "1", "0", "007", "2.5", "12.", "-", "+", "*", "/", "%", "==", "!=", ">", ">=", "<", "<=",
    "=", "&&", "||", "!", "?", ":", ",", ";", "(", ")", "\"ab\"", "\"\"", "\"\\n\\\"\"",
    "a", "b", "c", "i", "u", "d", "s", "b", "n", "f", "r", "rr", "dangling", "fn", "empty",
    "true", "false", "null", "double", "int", "str", "hex", "substr", "find", "len", "time",
    "timezone", "strptime", "parselocaltime", "strftime", "isdefine", "\"%Y-%m-%d\"",
    "\"1970-01-02\"", "9223372036854775807", "18446744073709551616", "a = a", "a + a",
};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) {
    return 0;
  }
  std::string text;
  for (size_t k = 0; k < size; ++k) {
    text += kTokens[data[k] % kTokenCount];
    text += ' ';
  }
  fuzzOneText(text);
  return 0;
}
