/*
 * Sends a printf-style call on to the kit registered for its module, with the variable arguments
 * packed into one va_list.
 */
#include "foundation/logging/log.h"

#include <clirt/debug_out.h>

namespace clirt {

void logf(int module, EDebugLevel level, unsigned long long logCode, const char* where,
          unsigned int line, const char* fmt, ...) {
  // Disabled levels return before the registry lookup and its lock.
  if (CZURDebugOut::currentLevel() < static_cast<int>(level)) {
    return;
  }
  CZURDebugKit* kit = CZURDebugKitMgr::instance()->find(module);
  // A module without a registered kit logs nothing.
  if (kit == nullptr) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  // One case at most runs, so args is consumed once before va_end; other level values print
  // nothing.
  switch (level) {
    case DBG_LEVEL_CRITICAL: kit->critical(logCode, where, line, fmt, args); break;
    case DBG_LEVEL_ERROR: kit->error(logCode, where, line, fmt, args); break;
    case DBG_LEVEL_WARN: kit->warn(logCode, where, line, fmt, args); break;
    case DBG_LEVEL_INFO: kit->info(logCode, where, line, fmt, args); break;
    case DBG_LEVEL_DEBUG: kit->debug(logCode, where, line, fmt, args); break;
    default: break;
  }
  va_end(args);
}

}  // namespace clirt
