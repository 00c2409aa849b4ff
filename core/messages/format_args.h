// The one expansion of message and error texts, shared by the message store
// and the error-text store.
#ifndef CLIRT_CORE_MESSAGES_FORMAT_ARGS_H
#define CLIRT_CORE_MESSAGES_FORMAT_ARGS_H

#include <clirt/message_args.h>

#include <string>

namespace clirt {

// Expands text with args: "%s" takes the next argument ("???" when none is
// left), "%%" gives "%", "%n" a newline, "%c" gives c, a trailing "%" is
// dropped; arguments left over are appended, "," before each unless the
// last byte read is ".", and a closing "." unless it already ends in one.
// Neither text nor arguments are ever used as a printf format, and
// argument texts are never scanned for escapes.
std::string formatWithArgs(const std::string& text, const CMessageArgs& args);

// Replaces the first "#" of text and up to three bytes after it by extra;
// no "#" leaves text unchanged.
void fillHashSlot(std::string& text, const std::string& extra);

}  // namespace clirt

#endif  // CLIRT_CORE_MESSAGES_FORMAT_ARGS_H
