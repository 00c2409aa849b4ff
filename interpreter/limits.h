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
// Most operators and values one expression keeps waiting on its stacks,
// counted with those of the calls it sits in and the arguments they hold.
constexpr std::size_t kMaxPendingEntries = 10000;
// Largest string an operation may produce.
constexpr std::size_t kMaxStringBytes = 256u * 1024u;

}  // namespace interp
}  // namespace clirt

#endif  // CLIRT_INTERPRETER_LIMITS_H
