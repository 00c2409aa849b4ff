// Process-wide signal masks, the power-on record, ranged list expansion and
// small text checks shared by the host and its plug-ins.
#ifndef CLIRT_SYSTEM_HELPERS_H
#define CLIRT_SYSTEM_HELPERS_H

#include <string>
#include <vector>

#pragma GCC visibility push(default)

// Blocks every signal from 1 to 64 except SIGILL, SIGBUS, SIGFPE, SIGKILL,
// SIGSEGV and SIGSTOP in the calling thread, and saves the mask it had before
// as the process's saved mask. Call once, in the main thread, before other
// threads start. Ends the process (status 0) if the mask cannot be set.
void block_all_signal();

// Unblocks in the calling thread every signal the saved mask holds.
// Returns the result of pthread_sigmask.
int restor_signal();

// Makes the saved mask the calling thread's mask (empty when
// block_all_signal never ran). Returns the result of pthread_sigmask.
int setmask_signal();

// Runs nothing and reports success.
int excuteCmd(std::string& command, char* const* argv);

// Reads the number on the first line of the power-on record. False, with
// value untouched, when the record does not exist; an unreadable or
// malformed record gives value 0 and true.
bool IsSysPowerOnRecord(int& value);

// As IsSysPowerOnRecord, and text receives what follows the first blank of
// the first line (empty when the line has no blank).
bool IsSysPowerOnRecordSenior(int& value, std::string& text);

// Appends the items of in to out, each "PREFIX.a-b" range expanded into
// PREFIX.a ... PREFIX.b. Returns 0, or -1 at the first bad item (what was
// appended before stays). A range item too short for its three-character tag
// throws std::out_of_range. Ranges expand into at most 1,000,000 items per
// call; the range that would pass that count is refused.
int ExpandList(const std::vector<std::string>& in, std::vector<std::string>& out);

// Removes token repeatedly from the front and the end of s within the range
// [start, start + len) (len 0: the whole initial text); returns the number
// of removals. With token " ", start 0 and len 0 it trims blanks.
unsigned int RemoveChar(std::string& s, const std::string& token, const unsigned long& start,
                        const unsigned long& len);

// Whether every character of s occurs in set (true for an empty s).
bool StracCordChar(const std::string& s, const std::string& set);

// 0 for the user view name, 1 for the engineer view name, 2 otherwise.
int ViewMapping2Enum(const std::string& view);

#pragma GCC visibility pop

#endif  // CLIRT_SYSTEM_HELPERS_H
