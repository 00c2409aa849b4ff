// Internal printf-style logging for the library's own callers. Data that is
// not part of the format always travels as an argument, never as the format.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_H
#define CLIRT_FOUNDATION_LOGGING_LOG_H

#include <clirt/debug_kit.h>

namespace clirt {

// A line number hosts grep for is a named constant of its family's table; the rest pass __LINE__.
void logf(int module, EDebugLevel level, unsigned long long logCode, const char* where,
          unsigned int line, const char* fmt, ...) __attribute__((format(printf, 6, 7)));

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_H
