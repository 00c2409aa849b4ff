// Operand texts as error texts quote them. Error texts become log lines, so
// what they quote of an operand can neither start a line of its own nor make
// the line unbounded.
#ifndef CLIRT_INTERPRETER_ERROR_TEXT_H
#define CLIRT_INTERPRETER_ERROR_TEXT_H

#include <string>

namespace clirt {
namespace interp {

// text with its control characters escaped ("\n", "\r", "\t", else "\x" and
// two hex digits), C1 controls and U+2028, U+2029 written in UTF-8 too (each
// byte as "\x" and two hex digits); a text longer than kMaxQuotedBytes keeps
// only its first kMaxQuotedBytes bytes and is marked as cut. Other texts come
// back as they are.
std::string quoted(const std::string& text);

}  // namespace interp
}  // namespace clirt

#endif  // CLIRT_INTERPRETER_ERROR_TEXT_H
