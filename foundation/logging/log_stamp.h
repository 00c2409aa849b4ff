// The time stamp that opens every log line.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_STAMP_H
#define CLIRT_FOUNDATION_LOGGING_LOG_STAMP_H

#include <cstddef>
#include <ctime>

namespace clirt {

constexpr std::size_t kLogStampSize = 64;

// Writes "[" year "/" month "/" day " " hour ":" minute ":" second "]" for
// secs in the process's local time (only year and month padded) into buf,
// which holds kLogStampSize bytes; returns its length.
std::size_t formatLogStamp(char* buf, time_t secs);

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_STAMP_H
