#include "interpreter/interpreter_impl.h"

#include "interpreter/error_text.h"

#include <clirt/debug_kit.h>

#include <stdexcept>

namespace {

const char kImplEvalBoolWhere[] = "bool CInterpreter_impl_SI::evalBool(std::string&)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kParseError = 1510;
}  // namespace fixed_line

// Trimmed on the string itself, so that a NUL byte does not end the text.
void stripBlanks(std::string& text) {
  const char* blanks = " \t\r\n";
  std::size_t last = text.find_last_not_of(blanks);
  text.erase(last == std::string::npos ? 0 : last + 1);
  text.erase(0, text.find_first_not_of(blanks));
}

}  // namespace

bool CInterpreter_impl_SI::evalBool(std::string& text) {
  CZURDebugKitGuard guard(3, "evalBool");
  stripBlanks(text);
  if (text.empty()) {
    throw std::runtime_error("string content is empty.");
  }
  try {
    CLexParser lexer(text);
    Token_type_SI first = TKEndSi;
    lexer.peekType(first);
    if (first == TKNotSi) {
      // The lexer skips blanks the trim keeps (vertical tab, form feed): the
      // one-byte "!" ends where the lexer now stands.
      text.erase(lexer.position() - 1, 1);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    guard.error(0, kImplEvalBoolWhere, fixed_line::kParseError, "%s", e.what());
    throw std::runtime_error("Parser err for " + clirt::interp::quoted(text));
  }
}
