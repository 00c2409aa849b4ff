#include "foundation/logging/fork_safe_section.h"
#include "foundation/logging/log_line.h"
#include "foundation/logging/net_log_task.h"
#include "foundation/system/file_descriptor.h"

#include <clirt/config_file.h>

#include <ace/Log_Msg.h>
#include <ace/Select_Reactor.h>
#include <ace/Sig_Handler.h>
#include <ace/Synch_Options.h>
#include <ace/Thread.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

// The worker's diagnostics go through ACE's logging inside the fork-safe
// section: its "%D" stamp calls localtime_r and its log object takes ACE's
// log lock, which a fork must not leave held in the child.
#define CLIRT_NET_DIAGNOSTIC(X)        \
  do {                                 \
    clirt::ForkSafeSection diagnostic; \
    ACE_DEBUG(X);                      \
  } while (0)

namespace {

const char kDefaultServer[] = "127.0.0.1:19019";
const size_t kMaxSaved = 1000;
const int kConnectTimeoutSec = 5;
const int kSendTimeoutMs = 1000;

// Sends len bytes within timeoutMs in total, continuing after partial
// writes. MSG_NOSIGNAL: a peer that went away gives EPIPE instead of a
// SIGPIPE that would end the process. Returns the number of bytes sent, or -1
// when they could not all be sent in time.
long sendAll(ACE_HANDLE fd, const char* data, size_t len, int timeoutMs) {
  if (fd == ACE_INVALID_HANDLE || len == 0) {
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t sent = 0;
  while (sent < len) {
    const ssize_t n = clirt::retryOnInterrupt(
        [&] { return ::send(fd, data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT); });
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      return -1;
    }
    // An interrupted wait goes round again, with the time that is left.
    pollfd pfd{fd, POLLOUT, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      return -1;
    }
  }
  return static_cast<long>(sent);
}

// The signal dispatcher of the devices' reactors. ACE keeps signal handlers
// in one process-wide table, and destroying a reactor's own dispatcher resets
// every registered signal to its default action: stopping the device would
// remove the host's SIGUSR2 registration, and the next SIGUSR2 would end the
// process. This one dispatcher is shared and never destroyed.
ACE_Sig_Handler* sharedSignalDispatcher() {
  static ACE_Sig_Handler* dispatcher = new ACE_Sig_Handler();
  return dispatcher;
}

}  // namespace

// ---------------------------------------------------------------- task

CZURNetDebugDev::CLogNetTask::CLogTransmitTimer::~CLogTransmitTimer() = default;

int CZURNetDebugDev::CLogNetTask::CLogTransmitTimer::handle_timeout(const ACE_Time_Value&,
                                                                    const void*) {
  // Drains the queue first, so lines that arrived since the last tick join this send.
  m_task->handle_output(ACE_INVALID_HANDLE);
  m_task->sendLogMsg();
  return 0;
}

CZURNetDebugDev::CLogNetTask::CLogNetTask()
    : Base(nullptr, nullptr, nullptr),
      m_notifier(&m_reactor, this, ACE_Event_Handler::WRITE_MASK),
      m_reconnectTimer(-1),
      m_transmitTimer(-1),
      m_reactor(new ACE_Select_Reactor(sharedSignalDispatcher()), true),
      m_connector(&m_reactor, 0),
      m_lines(std::make_shared<clirt::NetLineQueue>()),
      m_owner(clirt::processId()) {
  // One notification per pass of the event loop, so timers are looked at
  // between two drains of the queue.
  m_reactor.max_notify_iterations(1);
  reactor(&m_reactor);
}

CZURNetDebugDev::CLogNetTask::~CLogNetTask() {
  // The worker has ended; undo everything that points into members that die
  // before the base classes do.
  closeConnection();
  if (m_reconnectTimer != -1) {
    m_reactor.cancel_timer(m_reconnectTimer, nullptr, 1);
    m_reconnectTimer = -1;
  }
  stopTransmitTimer();
  reactor(nullptr);
}

// Only keeps the text: a host name is looked up by the worker, never here
// under the sink's lock.
void CZURNetDebugDev::CLogNetTask::readConfig(CZURConfig& cfg) {
  const char* value = cfg.getGlobalValue("LOG_SERVER_IP");
  m_server = value != nullptr ? value : kDefaultServer;
}

int CZURNetDebugDev::CLogNetTask::svc() {
  startTransmitTimer();
  reconnect(ACE_Time_Value::zero);
  m_reactor.owner(ACE_Thread::self());
  const int rc = m_reactor.run_reactor_event_loop();
  if (m_reconnectTimer != -1) {
    m_reactor.cancel_timer(m_reconnectTimer, nullptr, 1);
    m_reconnectTimer = -1;
  }
  stopTransmitTimer();
  CLIRT_NET_DIAGNOSTIC((LM_DEBUG, ACE_TEXT("%D %M (%t) CLogNetTask exit, return code=%d!\n"), rc));
  return 0;
}

bool CZURNetDebugDev::CLogNetTask::startWorker() {
  return m_worker.start([](void* task) { static_cast<CLogNetTask*>(task)->svc(); }, this, nullptr);
}

void CZURNetDebugDev::CLogNetTask::shutdownLoop() { m_reactor.end_reactor_event_loop(); }

int CZURNetDebugDev::CLogNetTask::connect() {
  closeConnection();
  // Resolved at every attempt, so a log server that moved is found again.
  if (m_serverAddr.set(m_server.c_str()) == 0) {
    // Opened here so the socket is close-on-exec from its first moment and
    // recorded for the children of a fork; the connector uses a stream that
    // already holds a handle.
    const ACE_HANDLE fd = m_socket.open(m_serverAddr.get_type());
    if (fd != ACE_INVALID_HANDLE) {
      peer().set_handle(fd);
      CLogNetTask* self = this;
      const ACE_Synch_Options bounded(ACE_Synch_Options::USE_TIMEOUT,
                                      ACE_Time_Value(kConnectTimeoutSec));
      if (m_connector.connect(self, m_serverAddr, bounded) == 0) {
        CLIRT_NET_DIAGNOSTIC((LM_INFO, ACE_TEXT("%D %M (%t) connected to log server!\n")));
        return 0;
      }
    }
    closeConnection();
  }
  char text[64] = "";
  m_serverAddr.addr_to_string(text, sizeof text, 1);
  CLIRT_NET_DIAGNOSTIC((LM_WARNING, ACE_TEXT("%D %M (%t) can't connect %s!\n"), text));
  return -1;
}

void CZURNetDebugDev::CLogNetTask::reconnect(const ACE_Time_Value& delay) {
  // A set timer id also means "not connected", and this check keeps a second timer from being
  // scheduled.
  if (m_reconnectTimer != -1) {
    return;
  }
  // Fires after delay and then every five seconds until handle_timeout connects and cancels it.
  m_reconnectTimer = m_reactor.schedule_timer(this, nullptr, delay, ACE_Time_Value(5));
}

int CZURNetDebugDev::CLogNetTask::handle_timeout(const ACE_Time_Value&, const void*) {
  if (connect() != 0) {
    return 0;
  }
  m_reactor.cancel_timer(m_reconnectTimer, nullptr, 1);
  // Cleared before the send below: sendLogMsg does nothing while an id is set, and a failing send
  // may store a new one here.
  m_reconnectTimer = -1;
  handle_output(ACE_INVALID_HANDLE);
  sendLogMsg();
  return 0;
}

int CZURNetDebugDev::CLogNetTask::handle_output(int) {
  // One pass takes what was queued when it began: while threads log as fast
  // as the worker takes lines, draining until empty would never give the
  // event loop back, and the reconnect timer would not fire.
  m_lines->takeAll(m_taken);
  m_taken.forEachLine([this](const char* data, size_t len) {
    if (m_saved.lines() >= kMaxSaved) {
      sendLogMsg();
    }
    saveLogMsg(data, len);
  });
  m_taken.clear();
  return 0;
}

int CZURNetDebugDev::CLogNetTask::handle_close(ACE_HANDLE, ACE_Reactor_Mask) {
  // Does not reconnect by itself: the next send finds an invalid handle, fails and schedules the
  // timer.
  closeConnection();
  return 0;
}

// Also after a failed attempt, whose socket the connector closed itself.
void CZURNetDebugDev::CLogNetTask::closeConnection() {
  if (peer().get_handle() != ACE_INVALID_HANDLE) {
    m_reactor.remove_handler(this,
                             ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
  }
  clirt::ForkSafeSection section;
  m_socket.forget();
  peer().close();
}

void CZURNetDebugDev::CLogNetTask::saveLogMsg(const char* data, size_t len) {
  if (m_saved.lines() >= kMaxSaved) {
    m_saved.dropOldest();
    const auto now = std::chrono::steady_clock::now();
    if (now >= m_nextDropNote) {
      m_nextDropNote = now + std::chrono::seconds(1);
      CLIRT_NET_DIAGNOSTIC((LM_DEBUG, ACE_TEXT("%D %M (%t) drop log msg!\n")));
    }
  }
  m_saved.append(data, len);  // out of memory: the line is lost
}

void CZURNetDebugDev::CLogNetTask::sendLogMsg() {
  if (m_reconnectTimer != -1 || m_saved.empty()) {
    return;
  }
  if (sendLogMsg(m_saved.data(), m_saved.bytes()) == 0) {
    m_saved.clear();
  }
}

int CZURNetDebugDev::CLogNetTask::sendLogMsg(const char* data, size_t len) {
  if (sendAll(peer().get_handle(), data, len, kSendTimeoutMs) <= 0) {
    CLIRT_NET_DIAGNOSTIC((LM_DEBUG, ACE_TEXT("%D %M (%t) can't send log msg!\n")));
    // The socket is given up before reconnecting: a new connection must not
    // leave the old descriptor open or registered with the reactor.
    closeConnection();
    reconnect(ACE_Time_Value::zero);
    return -1;
  }
  return 0;
}

void CZURNetDebugDev::CLogNetTask::startTransmitTimer() {
  auto* timer = new CLogTransmitTimer(this);
  // The timer is passed as its own act argument, so that cancel_timer can hand the pointer back
  // for deletion.
  m_transmitTimer = m_reactor.schedule_timer(timer, timer, ACE_Time_Value::zero, ACE_Time_Value(1));
  if (m_transmitTimer == -1) {
    delete timer;
  }
}

int CZURNetDebugDev::CLogNetTask::stopTransmitTimer() {
  if (m_transmitTimer == -1) {
    return 0;
  }
  const void* act = nullptr;
  const int rc = m_reactor.cancel_timer(m_transmitTimer, &act, 1);
  delete static_cast<CLogTransmitTimer*>(const_cast<void*>(act));
  // Makes a second call harmless: svc stops the timer, and the destructor calls this again.
  m_transmitTimer = -1;
  return rc;
}

bool CZURNetDebugDev::CLogNetTask::inThisProcess() const { return m_owner == clirt::processId(); }

clirt::NetLineQueue::Push CZURNetDebugDev::CLogNetTask::enqueueLine(const char* data,
                                                                    unsigned long len,
                                                                    int& handled) {
  const clirt::NetLineQueue::Push result = m_lines->push(data, len);
  handled = 0;
  switch (result) {
    case clirt::NetLineQueue::Push::kQueuedWake:
      m_notifier.notify();
      handled = static_cast<int>(len);
      break;
    case clirt::NetLineQueue::Push::kQueued:
      handled = static_cast<int>(len);
      break;
    case clirt::NetLineQueue::Push::kNoMemory:
      errno = ENOMEM;
      handled = -1;
      break;
    case clirt::NetLineQueue::Push::kFull:
    case clirt::NetLineQueue::Push::kDropped:
      break;
  }
  return result;
}

// ---------------------------------------------------------------- device

CZURNetDebugDev::CZURNetDebugDev() : m_task(nullptr) {}

CZURNetDebugDev::~CZURNetDebugDev() {
  // An exception leaving a destructor would end the process.
  try {
    stop();
  } catch (...) {
  }
}

void CZURNetDebugDev::start(const std::string&, CZURConfig& cfg) {
  if (m_task == nullptr) {
    run(&cfg, nullptr);
  }
}

// A worker for the server that cfg names, or else for server.
void CZURNetDebugDev::run(CZURConfig* cfg, const std::string* server) {
  auto* task = new CLogNetTask();
  if (cfg != nullptr) {
    task->readConfig(*cfg);
  } else {
    task->setServer(*server);
  }
  if (!task->startWorker()) {
    CLIRT_NET_DIAGNOSTIC((LM_WARNING, ACE_TEXT("%D %M (%t) can't start CLogNetTask!\n")));
    delete task;
    return;
  }
  m_task = task;
}

void CZURNetDebugDev::stop() {
  if (m_task == nullptr) {
    return;
  }
  if (!m_task->inThisProcess()) {
    abandonTask();
    return;
  }
  m_task->lineQueue()->close();
  m_task->shutdownLoop();
  m_task->joinWorker();
  delete m_task;
  m_task = nullptr;
}

// In the child of a fork the task is the parent's: its worker does not exist
// here and may have held its reactor's lock at the fork, so the task is
// neither used nor deleted (its memory is the parent's, copied on write).
// The child closed its copy of the task's socket when it began.
void CZURNetDebugDev::abandonTask() { m_task = nullptr; }

// The child's first line: a worker of the child's own, to the same server.
// The lines the parent had not sent yet stay the parent's.
void CZURNetDebugDev::restartInChild() {
  const std::string server = m_task->server();
  abandonTask();
  run(nullptr, &server);
}

int CZURNetDebugDev::output(const char* data, unsigned long len, EDebugLevel) {
  int handled = 0;
  clirt::offerWithPatience([&] { return offerLine(data, len, handled); });
  return handled;
}

std::shared_ptr<clirt::NetLineQueue> CZURNetDebugDev::offerLine(const char* data, unsigned long len,
                                                                int& handled) {
  handled = 0;
  if (m_task != nullptr && !m_task->inThisProcess()) {
    restartInChild();
  }
  if (m_task == nullptr || data == nullptr || len == 0) {
    return nullptr;  // an empty line would make the send report failure
  }
  if (m_task->enqueueLine(data, len, handled) == clirt::NetLineQueue::Push::kFull) {
    return m_task->lineQueue();
  }
  return nullptr;
}

unsigned long long CZURNetDebugDev::droppedLines() const {
  return m_task != nullptr && m_task->inThisProcess() ? m_task->dropped() : 0;
}
