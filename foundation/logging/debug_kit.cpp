#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/log_fork.h"
#include "foundation/logging/log_line.h"

#include <ace/Guard_T.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>

namespace {

// Fixed in every trace line: the code of all ones and the field "[,0]".
constexpr unsigned long long kTraceCode = ~0ULL;
constexpr unsigned int kTraceLine = 0;

// Keeps the standard streams alive for the standard-output device even when
// a host logs from its own static destructors.
const std::ios_base::Init initDebugKitStatics;

// Counts the registry's deletions, so a scope trace can tell that the
// module it found has gone with a closed registry (a new registry may reuse
// the old one's address, so the pointer alone cannot tell). 16 bits, to fit
// the guard's layout below: the count wraps, so a guard alive across a
// multiple of 65536 closes would take the module of a later registry for
// its own (a host closes the registry once).
std::atomic<std::uint16_t> registryGeneration{0};

std::uint16_t currentRegistryGeneration() {
  return registryGeneration.load(std::memory_order_acquire);
}

// The output level of the sink, after the first logging call of a child of
// a fork has given the child its own re-read, so that a child that logs only
// below its level still re-reads on SIGUSR2.
int outputLevel() {
  if (clirt::LogFork::childToAdopt()) {
    clirt::LogFork::adoptInChild();
  }
  return CZURDebugOut::currentLevel();
}

}  // namespace

std::atomic<CZURDebugKitMgr*> CZURDebugKitMgr::pInstance_{nullptr};
ACE_Thread_Mutex CZURDebugKitMgr::oSingLetonMutex_;

CZURDebugKit::CZURDebugKit(const std::string& name, int id) : m_name(name), m_id(id) {}

void CZURDebugKit::makeLog(std::ostringstream& os, unsigned long long logCode,
                           const char* levelText, const char* where, unsigned int line,
                           const std::string& message) {
  clirt::LogLine text;
  clirt::appendLinePrefix(text, logCode, levelText, m_name, where, line);
  text.append(message);
  text.append('\n');
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void CZURDebugKit::makeLog(std::ostringstream& os, unsigned long long logCode,
                           const char* levelText, const char* where, unsigned int line,
                           const char* fmt, va_list args) {
  clirt::LogLine text;
  clirt::appendLinePrefix(text, logCode, levelText, m_name, where, line);
  if (text.appendFormat(fmt, args)) {
    text.append('\n');
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

// The level functions build the line on the stack and hand its bytes to the
// sink: the same text makeLog gives, without a stream per line.
void CZURDebugKit::log(EDebugLevel level, const char* levelText, unsigned long long logCode,
                       const char* where, unsigned int line, const std::string& message) {
  if (outputLevel() < static_cast<int>(level)) {
    return;
  }
  clirt::LogLine text;
  clirt::appendLinePrefix(text, logCode, levelText, m_name, where, line);
  text.append(message);
  text.append('\n');
  CZURDebugOut::instance()->writeLine(level, text.c_str(), text.size());
}

void CZURDebugKit::logv(EDebugLevel level, const char* levelText, unsigned long long logCode,
                        const char* where, unsigned int line, const char* fmt, va_list args) {
  if (outputLevel() < static_cast<int>(level)) {
    return;
  }
  clirt::LogLine text;
  clirt::appendLinePrefix(text, logCode, levelText, m_name, where, line);
  if (text.appendFormat(fmt, args)) {
    text.append('\n');
  } else {
    text.clear();  // a failed expansion still reaches the sink, as an empty text
  }
  CZURDebugOut::instance()->writeLine(level, text.c_str(), text.size());
}

#define CLIRT_LEVEL_FUNCTIONS(fn, level, text)                                            \
  void CZURDebugKit::fn(unsigned long long logCode, const char* where, unsigned int line, \
                        const std::string& message) {                                     \
    log(level, text, logCode, where, line, message);                                      \
  }                                                                                       \
  void CZURDebugKit::fn(unsigned long long logCode, const char* where, unsigned int line, \
                        const char* fmt, va_list args) {                                  \
    logv(level, text, logCode, where, line, fmt, args);                                   \
  }

CLIRT_LEVEL_FUNCTIONS(critical, DBG_LEVEL_CRITICAL, "CRI")
CLIRT_LEVEL_FUNCTIONS(error, DBG_LEVEL_ERROR, "ERR")
CLIRT_LEVEL_FUNCTIONS(warn, DBG_LEVEL_WARN, "WARN")
CLIRT_LEVEL_FUNCTIONS(info, DBG_LEVEL_INFO, "INFO")
CLIRT_LEVEL_FUNCTIONS(debug, DBG_LEVEL_DEBUG, "DBG")
#undef CLIRT_LEVEL_FUNCTIONS

void CZURDebugKit::trace(const std::string& text) {
  log(DBG_LEVEL_TRACE, "TRACE", kTraceCode, "", kTraceLine, text);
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
  clirt::LogFork::install();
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
  registryGeneration.fetch_add(1, std::memory_order_acq_rel);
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

namespace {

// Hosts and plug-ins keep guards in their own frames and derive classes
// from it, laid out by the header they were built with: the members of the
// layout that libclirt.so.1 first shipped keep their places, the guard its
// size, and what it gains lies in that layout's interior padding (a derived
// class puts its members in the tail padding).
struct FirstGuardLayout {
  CZURDebugKit* kit;
  std::string name;
  bool ok;
  int module;
  bool traced;
};
static_assert(sizeof(CZURDebugKitGuard) == sizeof(FirstGuardLayout) &&
                  alignof(CZURDebugKitGuard) == alignof(FirstGuardLayout),
              "CZURDebugKitGuard must keep the size of its first layout");

// The trace texts are only built when trace lines are written, so a scope
// trace costs little while traces are off.
// A sink not yet created has the default level, below traces.
bool tracesOn() { return outputLevel() >= DBG_LEVEL_TRACE; }

}  // namespace

// With traces off a guard that logs nothing costs next to nothing: the
// module is looked up on the first line the guard writes, and the name is
// kept only for a trace that was entered (an operation whose "enter" line
// was not written gets no "leave" line either).
CZURDebugKitGuard::CZURDebugKitGuard(int module, const std::string& name)
    : m_kit(nullptr),
      m_ok(true),
      m_registryGeneration(currentRegistryGeneration()),
      m_module(module),
      m_traced(false) {
  // Checked here, where the members are within reach.
  static_assert(offsetof(CZURDebugKitGuard, m_kit) == offsetof(FirstGuardLayout, kit) &&
                    offsetof(CZURDebugKitGuard, m_name) == offsetof(FirstGuardLayout, name) &&
                    offsetof(CZURDebugKitGuard, m_ok) == offsetof(FirstGuardLayout, ok) &&
                    offsetof(CZURDebugKitGuard, m_module) == offsetof(FirstGuardLayout, module) &&
                    offsetof(CZURDebugKitGuard, m_traced) == offsetof(FirstGuardLayout, traced),
                "the first layout's members keep their offsets");
  static_assert(
      offsetof(CZURDebugKitGuard, m_registryGeneration) > offsetof(FirstGuardLayout, ok) &&
          offsetof(CZURDebugKitGuard, m_registryGeneration) + sizeof(m_registryGeneration) <=
              offsetof(FirstGuardLayout, module),
      "the generation lies in the first layout's interior padding");
  if (tracesOn() && kit() != nullptr) {
    m_name = name;
    m_traced = true;
    m_kit->trace("enter " + m_name + "...");
  }
}

CZURDebugKitGuard::~CZURDebugKitGuard() {
  if (m_traced && tracesOn() && kit() != nullptr) {
    // Log output never fails the caller, and a destructor must not throw: a
    // line that cannot be built (no memory left) is dropped.
    try {
      m_kit->trace("leave " + m_name + ": " + (m_ok ? "OK" : "NOK"));
    } catch (const std::exception&) {
    }
  }
}

// The module belongs to the registry the guard was built under; once that
// registry is closed the guard has no module, and no new registry is built
// for it.
CZURDebugKit* CZURDebugKitGuard::kit() const {
  if (m_registryGeneration != currentRegistryGeneration()) {
    m_kit = nullptr;
  } else if (m_kit == nullptr) {
    m_kit = CZURDebugKitMgr::instance()->find(m_module);
  }
  return m_kit;
}

void CZURDebugKitGuard::error(unsigned long long logCode, const char* where, unsigned int line,
                              const char* fmt, ...) {
  m_ok = false;
  if (kit() == nullptr) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  m_kit->error(logCode, where, line, fmt, args);
  va_end(args);
}

void CZURDebugKitGuard::info(unsigned long long logCode, const char* where, unsigned int line,
                             const char* fmt, ...) {
  if (kit() == nullptr) {
    return;
  }
  va_list args;
  va_start(args, fmt);
  m_kit->info(logCode, where, line, fmt, args);
  va_end(args);
}
