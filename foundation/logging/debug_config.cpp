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
    m_sigHandler = new LogSignalHandler();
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

  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(m_lock);
  if (!parsed) {
    installDevice(new CZURStdOutDebugDev(), m_baseDir, cfg);
    return noName;
  }
  m_level.store(readLevel(cfg, m_level.load()));
  const int type = readDeviceType(cfg);
  if (m_dev != nullptr && m_dev->type() == type) {
    m_dev->stop();
    m_dev->start(m_baseDir, cfg);
  } else {
    installDevice(clirt::makeDebugDevice(type).release(), m_baseDir, cfg);
  }
  return true;
}

// Replaces the current device by dev (owned from here on) and starts it.
// Called with m_lock held, so no line is being written meanwhile.
void CZURDebugOut::installDevice(CZURDebugDev* dev, const std::string& baseDir,
                                 CZURConfig& cfg) {
  if (m_dev != nullptr) {
    m_dev->stop();
    delete m_dev;
  }
  m_dev = dev;
  m_dev->stop();
  m_dev->start(baseDir, cfg);
}

CZURDebugOut::~CZURDebugOut() {
  // First the re-read: once the reload thread is gone nothing but the
  // destroying thread touches this sink.
  m_reloader.reset();
  delete m_sigHandler;
  m_sigHandler = nullptr;
  CZURDebugOut* self = this;
  pInstance.compare_exchange_strong(self, nullptr);
  if (m_dev != nullptr) {
    try {
      m_dev->stop();
    } catch (...) {
    }
    try {
      delete m_dev;
    } catch (...) {
    }
    m_dev = nullptr;
  }
}
