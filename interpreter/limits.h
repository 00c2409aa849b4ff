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
// Largest string "+" may build. No other operation makes a string longer
// than its operands, beyond the short texts of numbers and of strftime.
constexpr std::size_t kMaxStringBytes = 256u * 1024u;
// Most bytes one evaluation holds at once in its pending values, the
// arguments of the calls it is in and its variables.
constexpr std::size_t kMaxEvalBytes = 64u * 1024u * 1024u;
// What the budget counts for each pending value or operator, argument and
// variable besides its texts: the value or token with the list, vector or
// hash node around it, its share of the table's buckets and order, and the
// allocator's headers (a variable takes about 140 bytes).
constexpr std::size_t kEntryBytes = 160;
// Most bytes of an operand that an error text quotes.
constexpr std::size_t kMaxQuotedBytes = 256u;

}  // namespace interp
}  // namespace clirt

#endif  // CLIRT_INTERPRETER_LIMITS_H
