// Applying the debug configuration: init, updateConfig, the SIGUSR2 re-read
// and the sink's destructor. (Device factory and reload arrive with the
// configuration model.)
#include <clirt/debug_out.h>

#include <ace/Guard_T.h>

#include "foundation/logging/log_reloader.h"

LogSignalHandler::~LogSignalHandler() = default;

int LogSignalHandler::handle_signal(int, siginfo_t*, ucontext_t*) { return 0; }

bool CZURDebugOut::init(const std::string& baseDir, const char* cfgName) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_lock);
  if (m_initialized) {
    return true;
  }
  m_baseDir = baseDir;
  if (cfgName != nullptr) {
    m_cfgName = cfgName;
  }
  return updateConfig();
}

bool CZURDebugOut::updateConfig() { return false; }

CZURDebugOut::~CZURDebugOut() {
  if (m_dev != nullptr) {
    try {
      m_dev->stop();
      delete m_dev;
    } catch (...) {
    }
    m_dev = nullptr;
  }
}
