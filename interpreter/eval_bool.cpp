/*
 * Splits a leading "not" operator off a condition text, trimming the text in place and returning
 * false when the operator was there, without evaluating the condition.
 */
#include "interpreter/interpreter_impl.h"

#include <clirt/debug_kit.h>
#include <clirt/string_util.h>

#include <stdexcept>

namespace {

const char kImplEvalBoolWhere[] = "bool CInterpreter_impl_SI::evalBool(std::string&)";

}  // namespace

bool CInterpreter_impl_SI::evalBool(std::string& text) {
  CZURDebugKitGuard guard(3, "evalBool");
  const char* blanks = " \t\r\n";
  text = lStrStrip(text.c_str(), blanks);
  text = rStrStrip(text.c_str(), blanks);
  if (text.empty()) {
    throw std::runtime_error("string content is empty.");
  }
  try {
    CLexParser lexer(text);
    CToken_SI first;
    lexer.peekToken(first);
    if (first.type() == TKNotSi) {
      // Trimming has put the operator at index 0. One operator is removed per call; a second one
      // stays in text.
      text.erase(0, 1);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    guard.error(0, kImplEvalBoolWhere, 1510, "%s", e.what());
    throw std::runtime_error("Parser err for " + text);
  }
}
