#include <clirt/debug_out.h>

#include <ace/Guard_T.h>

#include "foundation/logging/log_reloader.h"

std::atomic<CZURDebugOut*> CZURDebugOut::pInstance{nullptr};

namespace {
// Creation of the sink happens once even when many threads log first at once.
ACE_Thread_Mutex& sinkCreationMutex() {
  static ACE_Thread_Mutex mutex;
  return mutex;
}
}  // namespace

CZURDebugDev::~CZURDebugDev() = default;
void CZURDebugDev::start(const std::string&, CZURConfig&) {}
void CZURDebugDev::stop() {}

CZURDebugOut::CZURDebugOut()
    : m_suppress(false),
      m_initialized(false),
      m_dev(nullptr),
      m_level(DBG_LEVEL_INFO),
      m_sigHandler(nullptr) {}

CZURDebugOut* CZURDebugOut::instance() {
  CZURDebugOut* sink = pInstance.load(std::memory_order_acquire);
  if (sink != nullptr) {
    return sink;
  }
  ACE_Guard<ACE_Thread_Mutex> guard(sinkCreationMutex());
  sink = pInstance.load(std::memory_order_relaxed);
  if (sink == nullptr) {
    sink = new CZURDebugOut();
    pInstance.store(sink, std::memory_order_release);
  }
  return sink;
}

void CZURDebugOut::write(EDebugLevel level, const std::string& text) {
  writeLine(level, text.c_str(), text.size());
}

// data is NUL-terminated: the standard-output device writes it as a C text.
void CZURDebugOut::writeLine(EDebugLevel level, const char* data, unsigned long len) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_lock);
  if (!m_suppress && m_dev != nullptr && m_dev->type() != DBG_DEV_NULL) {
    m_dev->output(data, len, level);
  }
}
