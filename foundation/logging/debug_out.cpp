// The process-wide log sink from creation to destruction: init, the
// configuration re-read that SIGUSR2 asks for, the device switch and write.
#include <clirt/config_file.h>
#include <clirt/debug_devices.h>
#include <clirt/debug_out.h>
#include <clirt/file_debug_dev.h>
#include <clirt/net_debug_dev.h>
#include <clirt/string_util.h>

#include "foundation/logging/log_fork.h"
#include "foundation/logging/log_reloader.h"
#include "foundation/logging/net_log_task.h"

#include <ace/Guard_T.h>

#include <signal.h>

std::atomic<CZURDebugOut*> CZURDebugOut::pInstance{nullptr};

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

// A fresh, not yet started device for a DBG_DEV_TYPE code; 5 and every
// other code give the null device.
std::unique_ptr<CZURDebugDev> makeDevice(int type) {
  switch (type) {
    case DBG_DEV_STDOUT:
      return std::make_unique<CZURStdOutDebugDev>();
    case DBG_DEV_FILE:
      return std::make_unique<CZURFileDebugDev>();
    case DBG_DEV_NET:
      return std::make_unique<CZURNetDebugDev>();
    case DBG_DEV_SYSLOG:
      return std::make_unique<CZURSysLogDebugDev>();
    default:
      return std::make_unique<CZURNllDebugDev>();
  }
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

// Holds the sink's lock and counts how deep the holding thread holds it, so
// that the child of a fork can be given back the same depth.
class CZURDebugOut::Locked {
 public:
  explicit Locked(CZURDebugOut& sink) : m_sink(sink) {
    m_sink.m_lock.acquire();
    ++m_sink.m_lockDepth;
  }
  ~Locked() {
    --m_sink.m_lockDepth;
    m_sink.m_lock.release();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  // True when the thread held the lock already, from inside a logging call.
  bool nested() const { return m_sink.m_lockDepth > 1; }

 private:
  CZURDebugOut& m_sink;
};

LogSignalHandler::~LogSignalHandler() = default;

// Runs inside the signal handler: only wakes the sink's reload thread.
int LogSignalHandler::handle_signal(int signum, siginfo_t*, ucontext_t*) {
  if (signum == SIGUSR2) {
    clirt::LogReloader::notifyFromSignal();
  }
  return 0;
}

CZURDebugOut::CZURDebugOut()
    : m_suppress(false),
      m_initialized(false),
      m_dev(nullptr),
      m_level(DBG_LEVEL_INFO),
      m_sigHandler(nullptr) {}

// Creation of the sink happens once even when many threads log first at once.
ACE_Thread_Mutex& CZURDebugOut::creationMutex() {
  static ACE_Thread_Mutex mutex;
  return mutex;
}

CZURDebugOut* CZURDebugOut::instance() {
  CZURDebugOut* sink = pInstance.load(std::memory_order_acquire);
  if (sink != nullptr) {
    return sink;
  }
  clirt::LogFork::install();
  ACE_Guard<ACE_Thread_Mutex> guard(creationMutex());
  sink = pInstance.load(std::memory_order_relaxed);
  if (sink == nullptr) {
    sink = new CZURDebugOut();
    pInstance.store(sink, std::memory_order_release);
  }
  return sink;
}

bool CZURDebugOut::init(const std::string& baseDir, const char* cfgName) {
  Locked guard(*this);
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
    Locked guard(*this);
    path = getFullPath(m_baseDir, m_cfgName);
    noName = m_cfgName.empty();
  }
  CZURConfig cfg;
  const bool parsed = cfg.open(path.c_str());

  std::unique_ptr<CZURDebugDev> old;
  bool result = true;
  {
    Locked guard(*this);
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
        old = replaceDevice(makeDevice(type), cfg);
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

void CZURDebugOut::write(EDebugLevel level, const std::string& text) {
  writeLine(level, text.c_str(), text.size());
}

// data is NUL-terminated: the standard-output device writes it as a C text.
// A network device whose queue is full is waited for without the lock, so
// that other threads log, a reload switches devices and a fork goes ahead
// meanwhile.
void CZURDebugOut::writeLine(EDebugLevel level, const char* data, unsigned long len) {
  clirt::offerWithPatience([&] { return handOver(level, data, len); });
}

// Hands the line to the device; the queue of a network device that has no
// room for it, for the caller to wait on before handing it over again.
std::shared_ptr<clirt::NetLineQueue> CZURDebugOut::handOver(EDebugLevel level, const char* data,
                                                            unsigned long len) {
  Locked guard(*this);
  adoptAfterFork();
  if (m_suppress || m_dev == nullptr || m_dev->type() == DBG_DEV_NULL) {
    return nullptr;
  }
  if (m_dev->type() != DBG_DEV_NET) {
    m_dev->output(data, len, level);
    return nullptr;
  }
  int handled = 0;
  std::shared_ptr<clirt::NetLineQueue> full =
      static_cast<CZURNetDebugDev*>(m_dev)->offerLine(data, len, handled);
  // A line logged from inside a logging call would wait holding the lock.
  return guard.nested() ? nullptr : full;
}

// First use in the child of a fork: the reload thread is the parent's and
// does not exist here, so the child gets one of its own, and a SIGUSR2 sent
// to the child re-reads in the child. The devices see to themselves.
void CZURDebugOut::adoptAfterFork() {
  if (m_reloader != nullptr && !m_reloader->inThisProcess()) {
    m_reloader->restartInChild();
  }
}

void CZURDebugOut::adoptInChild() {
  Locked guard(*this);
  adoptAfterFork();
}

CZURDebugOut::~CZURDebugOut() {
  // First the re-read: once the reload thread is gone nothing but the
  // destroying thread touches this sink.
  m_reloader.reset();
  m_sigHandler = nullptr;
  {
    ACE_Guard<ACE_Thread_Mutex> created(creationMutex());
    CZURDebugOut* self = this;
    pInstance.compare_exchange_strong(self, nullptr);
  }
  // A fork under way keeps the sink it locked until the fork is over.
  clirt::LogFork::waitForPreparedForks();
  std::unique_ptr<CZURDebugDev> dev;
  {
    Locked guard(*this);
    dev.reset(m_dev);
    m_dev = nullptr;
  }
  retire(std::move(dev));
}
