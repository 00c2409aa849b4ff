// Fixed bounds that keep one evaluation finite in time, stack and memory.
#ifndef CLIRT_INTERPRETER_LIMITS_H
#define CLIRT_INTERPRETER_LIMITS_H

#include <cstddef>

namespace clirt {
namespace interp {

// Longest chain of references followed when a value is read; a longer chain
// (or one that loops) is an error.
constexpr int kMaxReferenceDepth = 256;
// Deepest nesting of open parentheses and function-call arguments.
constexpr int kMaxNestingDepth = 200;
// Largest string an operation may produce.
constexpr std::size_t kMaxStringBytes = 256u * 1024u;

}  // namespace interp
}  // namespace clirt

#endif  // CLIRT_INTERPRETER_LIMITS_H
