#include "foundation/logging/log.h"

#include <clirt/debug_out.h>

namespace clirt {

// Aligned to a cache line: a line below the output level costs a few
// nanoseconds here, and an unlucky place in the library (a branch target
// split across two lines) adds a tenth to that.
__attribute__((aligned(64))) void logf(int module, EDebugLevel level, unsigned long long logCode,
                                       const char* where, unsigned int line, const char* fmt, ...) {
  // Disabled levels return before the registry lookup and its lock.
  if (CZURDebugOut::currentLevel() < static_cast<int>(level)) {
    return;
  }
  CZURDebugKit* kit = CZURDebugKitMgr::instance()->find(module);
  if (kit == nullptr) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  switch (level) {
    case DBG_LEVEL_CRITICAL:
      kit->critical(logCode, where, line, fmt, args);
      break;
    case DBG_LEVEL_ERROR:
      kit->error(logCode, where, line, fmt, args);
      break;
    case DBG_LEVEL_WARN:
      kit->warn(logCode, where, line, fmt, args);
      break;
    case DBG_LEVEL_INFO:
      kit->info(logCode, where, line, fmt, args);
      break;
    case DBG_LEVEL_DEBUG:
      kit->debug(logCode, where, line, fmt, args);
      break;
    default:
      break;
  }
  va_end(args);
}

}  // namespace clirt
