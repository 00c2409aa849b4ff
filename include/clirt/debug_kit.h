// Logging modules, the module registry and the scope trace.
//
// A caller names a logging module by id; the registry turns the id into a
// CZURDebugKit, which checks the line's level against the sink's output level,
// formats one line and hands it to the sink (see debug_out.h).
#ifndef CLIRT_DEBUG_KIT_H
#define CLIRT_DEBUG_KIT_H

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#pragma GCC visibility push(default)

namespace clirt {
// Internal: named here, kept out of the exported interface.
#pragma GCC visibility push(hidden)
class LogFork;
#pragma GCC visibility pop
}  // namespace clirt

// Level of one log line; a line is written when the sink's output level is
// at least its level.
enum EDebugLevel : int {
  DBG_LEVEL_CRITICAL = 1,
  DBG_LEVEL_ERROR = 2,
  DBG_LEVEL_WARN = 3,
  DBG_LEVEL_INFO = 4,
  DBG_LEVEL_DEBUG = 5,
  DBG_LEVEL_TRACE = 20
};

// A named logging module. The registry owns every module handed to add().
class CZURDebugKit {
 public:
  CZURDebugKit(const std::string& name, int id);

  const std::string& name() const { return m_name; }
  int id() const { return m_id; }

  void critical(unsigned long long logCode, const char* where, unsigned int line,
                const std::string& message);
  void critical(unsigned long long logCode, const char* where, unsigned int line, const char* fmt,
                va_list args);
  void error(unsigned long long logCode, const char* where, unsigned int line,
             const std::string& message);
  void error(unsigned long long logCode, const char* where, unsigned int line, const char* fmt,
             va_list args);
  void warn(unsigned long long logCode, const char* where, unsigned int line,
            const std::string& message);
  void warn(unsigned long long logCode, const char* where, unsigned int line, const char* fmt,
            va_list args);
  void info(unsigned long long logCode, const char* where, unsigned int line,
            const std::string& message);
  void info(unsigned long long logCode, const char* where, unsigned int line, const char* fmt,
            va_list args);
  void debug(unsigned long long logCode, const char* where, unsigned int line,
             const std::string& message);
  void debug(unsigned long long logCode, const char* where, unsigned int line, const char* fmt,
             va_list args);
  // Trace line: code all ones, empty function text, line 0.
  void trace(const std::string& text);

  // Formats one complete line (time stamp, code, level, module, place, ids,
  // message, newline) into os.
  void makeLog(std::ostringstream& os, unsigned long long logCode, const char* levelText,
               const char* where, unsigned int line, const std::string& message);
  // As above with the message expanded from fmt; a failed expansion writes
  // nothing into os.
  void makeLog(std::ostringstream& os, unsigned long long logCode, const char* levelText,
               const char* where, unsigned int line, const char* fmt, va_list args);

 private:
  void log(EDebugLevel level, const char* levelText, unsigned long long logCode, const char* where,
           unsigned int line, const std::string& message);
  void logv(EDebugLevel level, const char* levelText, unsigned long long logCode, const char* where,
            unsigned int line, const char* fmt, va_list args);

  std::string m_name;
  int m_id;
};

// The process-wide registry of logging modules by id. Module 0 ("unknown")
// is always present; unregistered ids log under it.
class CZURDebugKitMgr {
 public:
  static CZURDebugKitMgr* instance();
  // Deletes the registry and every module; a later instance() starts afresh.
  // Call it once no scope trace is alive: one that writes while close() runs
  // may use a deleted module.
  static void close();

  // The module of id, else module 0.
  CZURDebugKit* find(int id);
  // Registers kit under its id and takes ownership; false (ownership stays
  // with the caller) for null or an id already registered.
  bool add(CZURDebugKit* kit);

  static std::atomic<CZURDebugKitMgr*> pInstance_;
  static ACE_Thread_Mutex oSingLetonMutex_;

 private:
  friend class clirt::LogFork;  // holds the locks across a fork

  CZURDebugKitMgr();
  ~CZURDebugKitMgr();
  CZURDebugKitMgr(const CZURDebugKitMgr&) = delete;
  CZURDebugKitMgr& operator=(const CZURDebugKitMgr&) = delete;

  CZURDebugKit* findLocked(int id);

  std::map<int, CZURDebugKit*> m_kits;
  ACE_Thread_Mutex m_lock;
};

// Scope trace of one operation: "enter NAME..." when built, "leave NAME: OK"
// (or "NOK" once error() was called) when destroyed. Once
// CZURDebugKitMgr::close() has returned, a guard built before it writes
// nothing more (it must not be in use while close() runs).
class CZURDebugKitGuard {
 public:
  CZURDebugKitGuard(int module, const std::string& name);
  ~CZURDebugKitGuard();
  CZURDebugKitGuard(const CZURDebugKitGuard&) = delete;
  CZURDebugKitGuard& operator=(const CZURDebugKitGuard&) = delete;

  void error(unsigned long long logCode, const char* where, unsigned int line, const char* fmt, ...)
      __attribute__((format(printf, 5, 6)));
  void info(unsigned long long logCode, const char* where, unsigned int line, const char* fmt, ...)
      __attribute__((format(printf, 5, 6)));

  // The guard's module (looked up on first need when traces are off); null
  // once CZURDebugKitMgr::close() has returned since the guard was built.
  CZURDebugKit* kit() const;
  // Ends the trace as "NOK" without a line, for failures logged at another level.
  void setFailed() { m_ok = false; }
  bool ok() const { return m_ok; }

 private:
  mutable CZURDebugKit* m_kit;
  std::string m_name;
  bool m_ok;
  // In the padding before m_module: classes derived from the guard keep
  // their own members in its tail padding, where the first layout left it.
  std::uint16_t m_registryGeneration;
  int m_module;
  bool m_traced;
};

#pragma GCC visibility pop

#endif  // CLIRT_DEBUG_KIT_H
