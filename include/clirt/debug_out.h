// The process-wide log sink and the output-device interface.
//
// The sink owns exactly one output device once a debug configuration has been
// applied (init / updateConfig); until then lines are formatted and dropped.
// SIGUSR2 asks the sink to re-read its configuration. Logging goes on in the
// child of a fork; the child re-reads on a SIGUSR2 of its own.
#ifndef CLIRT_DEBUG_OUT_H
#define CLIRT_DEBUG_OUT_H

#include <clirt/debug_kit.h>

#include <ace/Event_Handler.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Thread_Mutex.h>

#include <atomic>
#include <memory>
#include <string>

#pragma GCC visibility push(default)

class CZURConfig;
namespace clirt {
// Internal: named here, kept out of the exported interface.
#pragma GCC visibility push(hidden)
class LogReloader;
class NetLineQueue;
#pragma GCC visibility pop
}  // namespace clirt

// Device type codes, the values of the DBG_DEV_TYPE configuration key.
enum {
  DBG_DEV_NULL = 0,
  DBG_DEV_STDOUT = 1,
  DBG_DEV_FILE = 2,
  DBG_DEV_NET = 3,
  DBG_DEV_SYSLOG = 4
};

// Abstract log output device.
class CZURDebugDev {
 public:
  virtual ~CZURDebugDev();
  // Writes one formatted line; bytes handled or a negative failure value.
  virtual int output(const char* data, unsigned long len, EDebugLevel level) = 0;
  virtual int type() = 0;
  // Begins output with the settings of the debug configuration; the
  // configuration object is only valid during the call.
  virtual void start(const std::string& baseDir, CZURConfig& cfg);
  // Ends output and releases what start acquired.
  virtual void stop();
};

// Registered for SIGUSR2 with the process-wide reactor; asks the sink to
// re-read its configuration.
class LogSignalHandler : public ACE_Event_Handler {
 public:
  ~LogSignalHandler() override;
  int handle_signal(int signum, siginfo_t* = nullptr, ucontext_t* = nullptr) override;
};

// The process-wide log sink.
class CZURDebugOut {
 public:
  // The sink, created with default settings on first use.
  static CZURDebugOut* instance();

  // Stores the names, applies the configuration and arranges the SIGUSR2
  // re-read. True when applied, or when the sink was initialised already.
  bool init(const std::string& baseDir, const char* cfgName);
  // Re-reads the configuration file and applies it; false after a bad line
  // (unless no configuration name was given).
  bool updateConfig();
  // Hands one formatted line to the current device.
  void write(EDebugLevel level, const std::string& text);

  int level() const { return m_level.load(std::memory_order_relaxed); }
  // The output level of the sink, or the default level while no sink
  // exists yet; the same answer as instance()->level() without creating it.
  static int currentLevel() {
    const CZURDebugOut* sink = pInstance.load(std::memory_order_acquire);
    return sink != nullptr ? sink->level() : DBG_LEVEL_INFO;
  }

  // Unregisters the SIGUSR2 re-read, stops and deletes the device and
  // clears pInstance; no signal or line reaches this sink afterwards.
  ~CZURDebugOut();

  static std::atomic<CZURDebugOut*> pInstance;

 private:
  CZURDebugOut();
  CZURDebugOut(const CZURDebugOut&) = delete;
  CZURDebugOut& operator=(const CZURDebugOut&) = delete;

  friend class CZURDebugKit;
  friend class clirt::LogFork;      // holds the locks across a fork
  friend struct CZURDebugOutProbe;  // lets tests see the installed device
  class Locked;                     // m_lock held, and counted in m_lockDepth

  static ACE_Thread_Mutex& creationMutex();

  void writeLine(EDebugLevel level, const char* data, unsigned long len);
  std::shared_ptr<clirt::NetLineQueue> handOver(EDebugLevel level, const char* data,
                                                unsigned long len);
  void adoptAfterFork();
  void adoptInChild();  // adoptAfterFork under the lock
  std::unique_ptr<CZURDebugDev> replaceDevice(std::unique_ptr<CZURDebugDev> dev, CZURConfig& cfg);

  bool m_suppress;
  bool m_initialized;
  CZURDebugDev* m_dev;
  std::atomic<int> m_level;
  std::string m_baseDir;
  std::string m_cfgName;
  LogSignalHandler* m_sigHandler;  // shared by every sink and never freed
  ACE_Recursive_Thread_Mutex m_lock;
  std::unique_ptr<clirt::LogReloader> m_reloader;  // SIGUSR2 re-read thread
  int m_lockDepth = 0;                             // how often the thread holding m_lock holds it
};

#pragma GCC visibility pop

#endif  // CLIRT_DEBUG_OUT_H
