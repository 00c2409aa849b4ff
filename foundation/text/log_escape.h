// Outside texts as the library's log lines show them: escaped, so that a
// text can neither end its line nor start one of its own, also for a log
// reader that breaks lines on the Unicode line breaks.
#ifndef CLIRT_FOUNDATION_TEXT_LOG_ESCAPE_H
#define CLIRT_FOUNDATION_TEXT_LOG_ESCAPE_H

#include <cstddef>
#include <string>

namespace clirt {

// How a zero byte is shown: "\0", or "\x00" like the other control bytes
// without a letter of their own.
enum class ZeroByte { kBackslashZero, kHex };

// Appends the first count bytes of text (at most its size) to out, with
// each byte below 0x20 and 0x7F written as "\t", "\n", "\r", the zero byte
// as zero says, else "\x" and two hex digits; and each byte of a C1 control
// or of U+2028 and U+2029 written in UTF-8 as "\x" and two hex digits (only
// a sequence that ends within the count bytes counts). Every other byte, a
// backslash too, stands as it is.
void appendLogEscaped(std::string& out, const std::string& text, std::size_t count, ZeroByte zero);

// The whole text escaped so, a zero byte shown as "\0".
std::string logEscaped(const std::string& text);

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_TEXT_LOG_ESCAPE_H
