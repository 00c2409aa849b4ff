// Applying the debug configuration: init, updateConfig, the SIGUSR2 re-read
// and the sink's destructor.
#include <clirt/config_file.h>
#include <clirt/debug_devices.h>
#include <clirt/debug_out.h>
#include <clirt/string_util.h>

#include "foundation/logging/device_factory.h"
#include "foundation/logging/log_reloader.h"

#include <ace/Guard_T.h>

#include <signal.h>

namespace {

constexpr unsigned int kMaxOutputLevel = DBG_LEVEL_TRACE;
constexpr unsigned int kMaxDeviceType = 5;

// DBG_OUT_LEVEL when it is a number from 0 to 20, else current.
int readLevel(const CZURConfig& cfg, int current) {
  int level = current;
  cfg.getGlobalIntValue("DBG_OUT_LEVEL", level);
  return static_cast<unsigned int>(level) <= kMaxOutputLevel ? level : current;
}

// DBG_DEV_TYPE when it is a number from 0 to 5, else the null device.
int readDeviceType(const CZURConfig& cfg) {
  int type = DBG_DEV_NULL;
  cfg.getGlobalIntValue("DBG_DEV_TYPE", type);
  return static_cast<unsigned int>(type) <= kMaxDeviceType ? type : DBG_DEV_NULL;
}

// The handler has no state, so one instance serves every sink. It is never
// freed: a signal that ACE's dispatcher is still delivering while a sink is
// deleted must not reach freed memory.
LogSignalHandler* sharedSignalHandler() {
  static LogSignalHandler* const handler = new LogSignalHandler();
  return handler;
}

// Stops and deletes a device that is no longer installed. Runs without the
// sink's lock: stopping the network device waits for its worker, which may
// be inside a connection attempt or a name lookup.
void retire(std::unique_ptr<CZURDebugDev> dev) {
  if (dev == nullptr) {
    return;
  }
  try {
    dev->stop();
  } catch (...) {
  }
  try {
    dev.reset();
  } catch (...) {
  }
}

}  // namespace

LogSignalHandler::~LogSignalHandler() = default;

// Runs inside the signal handler: only wakes the sink's reload thread.
int LogSignalHandler::handle_signal(int signum, siginfo_t*, ucontext_t*) {
  if (signum == SIGUSR2) {
    clirt::LogReloader::notifyFromSignal();
  }
  return 0;
}

bool CZURDebugOut::init(const std::string& baseDir, const char* cfgName) {
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_lock);
  if (m_initialized) {
    return true;
  }
  m_baseDir = baseDir;
  if (cfgName != nullptr) {
    m_cfgName = cfgName;
  }
  const bool applied = updateConfig();
  if (applied) {
    m_sigHandler = sharedSignalHandler();
    m_reloader = std::make_unique<clirt::LogReloader>([this] { updateConfig(); });
    m_reloader->start(m_sigHandler);
    m_initialized = true;
  }
  return applied;
}

bool CZURDebugOut::updateConfig() {
  std::string path;
  bool noName = false;
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_lock);
    path = getFullPath(m_baseDir, m_cfgName);
    noName = m_cfgName.empty();
  }
  CZURConfig cfg;
  const bool parsed = cfg.open(path.c_str());

  std::unique_ptr<CZURDebugDev> old;
  bool result = true;
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_lock);
    if (!parsed) {
      old = replaceDevice(std::make_unique<CZURStdOutDebugDev>(), cfg);
      result = noName;
    } else {
      m_level.store(readLevel(cfg, m_level.load()));
      const int type = readDeviceType(cfg);
      // The network device is replaced, not restarted in place, so that
      // its stop runs outside the lock; a restart drops its unsent lines
      // and connects anew either way.
      if (m_dev != nullptr && m_dev->type() == type && type != DBG_DEV_NET) {
        m_dev->stop();
        m_dev->start(m_baseDir, cfg);
      } else {
        old = replaceDevice(clirt::makeDebugDevice(type), cfg);
      }
    }
  }
  retire(std::move(old));
  return result;
}

// Installs and starts dev; the device it replaces is handed back, still
// running, for the caller to stop once the lock is released. Called with
// m_lock held, so no line is being written meanwhile.
std::unique_ptr<CZURDebugDev> CZURDebugOut::replaceDevice(std::unique_ptr<CZURDebugDev> dev,
                                                          CZURConfig& cfg) {
  std::unique_ptr<CZURDebugDev> old(m_dev);
  m_dev = dev.release();
  m_dev->stop();
  m_dev->start(m_baseDir, cfg);
  return old;
}

CZURDebugOut::~CZURDebugOut() {
  // First the re-read: once the reload thread is gone nothing but the
  // destroying thread touches this sink.
  m_reloader.reset();
  m_sigHandler = nullptr;
  CZURDebugOut* self = this;
  pInstance.compare_exchange_strong(self, nullptr);
  std::unique_ptr<CZURDebugDev> dev;
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_lock);
    dev.reset(m_dev);
    m_dev = nullptr;
  }
  retire(std::move(dev));
}
