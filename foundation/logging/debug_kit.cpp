#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/log_stamp.h"

#include <ace/Guard_T.h>

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>

namespace {

constexpr unsigned long long kTraceCode = ~0ULL;

// Keeps the standard streams alive for the standard-output device even when
// a host logs from its own static destructors.
const std::ios_base::Init initDebugKitStatics;

void writeStamp(std::ostringstream& os) {
  timeval now{};
  gettimeofday(&now, nullptr);
  char stamp[clirt::kLogStampSize];
  os.write(stamp, static_cast<std::streamsize>(clirt::formatLogStamp(stamp, now.tv_sec)));
}

}  // namespace

std::size_t clirt::formatLogStamp(char* buf, time_t secs) {
  tm local{};
  localtime_r(&secs, &local);
  const int n = snprintf(buf, kLogStampSize, "[%04d/%02d/%d %d:%d:%d]", local.tm_year + 1900,
                         local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

std::atomic<CZURDebugKitMgr*> CZURDebugKitMgr::pInstance_{nullptr};
ACE_Thread_Mutex CZURDebugKitMgr::oSingLetonMutex_;

CZURDebugKit::CZURDebugKit(const std::string& name, int id) : m_name(name), m_id(id) {}

void CZURDebugKit::makeLog(std::ostringstream& os, unsigned long long logCode,
                           const char* levelText, const char* where, unsigned int line,
                           const std::string& message) {
  writeStamp(os);
  os << '[' << logCode << "][" << levelText << "][" << m_name << "][" << (where ? where : "")
     << ',' << line << "][][" << static_cast<long>(getpid()) << ':'
     << static_cast<unsigned long long>(pthread_self()) << "] " << message << '\n';
}

void CZURDebugKit::makeLog(std::ostringstream& os, unsigned long long logCode,
                           const char* levelText, const char* where, unsigned int line,
                           const char* fmt, va_list args) {
  char* text = nullptr;
  if (fmt == nullptr || vasprintf(&text, fmt, args) < 0) {
    return;
  }
  makeLog(os, logCode, levelText, where, line, std::string(text));
  free(text);
}

void CZURDebugKit::log(EDebugLevel level, const char* levelText, unsigned long long logCode,
                       const char* where, unsigned int line, const std::string& message) {
  if (CZURDebugOut::instance()->level() < static_cast<int>(level)) {
    return;
  }
  std::ostringstream os;
  makeLog(os, logCode, levelText, where, line, message);
  CZURDebugOut::instance()->write(level, os.str());
}

void CZURDebugKit::logv(EDebugLevel level, const char* levelText, unsigned long long logCode,
                        const char* where, unsigned int line, const char* fmt, va_list args) {
  if (CZURDebugOut::instance()->level() < static_cast<int>(level)) {
    return;
  }
  std::ostringstream os;
  makeLog(os, logCode, levelText, where, line, fmt, args);
  CZURDebugOut::instance()->write(level, os.str());
}

#define CLIRT_LEVEL_FUNCTIONS(fn, level, text)                                                \
  void CZURDebugKit::fn(unsigned long long logCode, const char* where, unsigned int line,    \
                        const std::string& message) {                                        \
    log(level, text, logCode, where, line, message);                                         \
  }                                                                                          \
  void CZURDebugKit::fn(unsigned long long logCode, const char* where, unsigned int line,    \
                        const char* fmt, va_list args) {                                     \
    logv(level, text, logCode, where, line, fmt, args);                                      \
  }

CLIRT_LEVEL_FUNCTIONS(critical, DBG_LEVEL_CRITICAL, "CRI")
CLIRT_LEVEL_FUNCTIONS(error, DBG_LEVEL_ERROR, "ERR")
CLIRT_LEVEL_FUNCTIONS(warn, DBG_LEVEL_WARN, "WARN")
CLIRT_LEVEL_FUNCTIONS(info, DBG_LEVEL_INFO, "INFO")
CLIRT_LEVEL_FUNCTIONS(debug, DBG_LEVEL_DEBUG, "DBG")
#undef CLIRT_LEVEL_FUNCTIONS

void CZURDebugKit::trace(const std::string& text) {
  log(DBG_LEVEL_TRACE, "TRACE", kTraceCode, "", 0, text);
}

// ---- registry -------------------------------------------------------------

CZURDebugKitMgr::CZURDebugKitMgr() { m_kits[0] = new CZURDebugKit("unknown", 0); }

CZURDebugKitMgr::~CZURDebugKitMgr() {
  ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
  for (auto& entry : m_kits) {
    delete entry.second;
  }
  m_kits.clear();
}

CZURDebugKitMgr* CZURDebugKitMgr::instance() {
  CZURDebugKitMgr* mgr = pInstance_.load(std::memory_order_acquire);
  if (mgr != nullptr) {
    return mgr;
  }
  ACE_Guard<ACE_Thread_Mutex> guard(oSingLetonMutex_);
  mgr = pInstance_.load(std::memory_order_relaxed);
  if (mgr == nullptr) {
    mgr = new CZURDebugKitMgr();
    pInstance_.store(mgr, std::memory_order_release);
  }
  return mgr;
}

void CZURDebugKitMgr::close() {
  ACE_Guard<ACE_Thread_Mutex> guard(oSingLetonMutex_);
  delete pInstance_.exchange(nullptr, std::memory_order_acq_rel);
}

CZURDebugKit* CZURDebugKitMgr::findLocked(int id) {
  auto it = m_kits.find(id);
  if (it == m_kits.end()) {
    it = m_kits.find(0);
  }
  return it == m_kits.end() ? nullptr : it->second;
}

CZURDebugKit* CZURDebugKitMgr::find(int id) {
  ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
  return findLocked(id);
}

bool CZURDebugKitMgr::add(CZURDebugKit* kit) {
  if (kit == nullptr) {
    return false;
  }
  ACE_Guard<ACE_Thread_Mutex> guard(m_lock);
  CZURDebugKit* existing = findLocked(kit->id());
  if (existing != nullptr && existing->id() == kit->id()) {
    return false;
  }
  m_kits[kit->id()] = kit;
  return true;
}

// ---- scope trace ----------------------------------------------------------

CZURDebugKitGuard::CZURDebugKitGuard(int module, const std::string& name)
    : m_kit(CZURDebugKitMgr::instance()->find(module)), m_name(name), m_ok(true) {
  if (m_kit != nullptr) {
    m_kit->trace("enter " + m_name + "...");
  }
}

CZURDebugKitGuard::~CZURDebugKitGuard() {
  if (m_kit != nullptr) {
    m_kit->trace("leave " + m_name + ": " + (m_ok ? "OK" : "NOK"));
  }
}

void CZURDebugKitGuard::error(unsigned long long logCode, const char* where, unsigned int line,
                              const char* fmt, ...) {
  m_ok = false;
  if (m_kit == nullptr) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  m_kit->error(logCode, where, line, fmt, args);
  va_end(args);
}

void CZURDebugKitGuard::info(unsigned long long logCode, const char* where, unsigned int line,
                             const char* fmt, ...) {
  if (m_kit == nullptr) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  m_kit->info(logCode, where, line, fmt, args);
  va_end(args);
}
