#include "foundation/logging/log_reloader.h"

#include "foundation/logging/log_line.h"

#include <ace/Reactor.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace clirt {

namespace {

// The only state a signal handler may reach: plain lock-free atomics
// with static lifetime, so a late signal never touches freed memory.
static_assert(std::atomic<int>::is_always_lock_free, "signal handler needs lock-free atomics");
std::atomic<int> wakeFd{-1};
std::atomic<int> handlersInFlight{0};
// A signal that found no channel: the child of a fork before its own.
std::atomic<bool> missedSignal{false};

void wake(int fd, char byte) {
  ssize_t written = write(fd, &byte, 1);
  (void)written;  // a full pipe already holds a pending wake-up
}

void drain(int fd, void* buf, size_t size) {
  while (read(fd, buf, size) > 0) {
  }
}

}  // namespace

LogReloader::LogReloader(std::function<void()> reload) : m_reload(std::move(reload)) {}

LogReloader::~LogReloader() {
  if (!inThisProcess()) {
    m_thread.forget();
  }
  unregister();
  stopThread();
}

bool LogReloader::openChannels() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  m_wakeRead.reset(fds[0]);
  m_wakeWrite.reset(fds[1]);
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  m_signalFd.reset(signalfd(-1, &usr2, SFD_CLOEXEC | SFD_NONBLOCK));
  return m_signalFd.valid();
}

bool LogReloader::startThread() {
  if (!m_thread.start(&LogReloader::runThread, this, kLogReloadThreadName)) {
    return false;
  }
  wakeFd.store(m_wakeWrite.get());
  return true;
}

bool LogReloader::start(ACE_Event_Handler* handler) {
  if (m_thread.joinable()) {
    return false;
  }
  m_owner = processId();
  if (!openChannels() || !startThread()) {
    return false;
  }
  m_previous.retrieve_action(SIGUSR2);
  // SA_RESTART: a reload signal must not make blocking calls in the host's
  // threads fail with EINTR.
  ACE_Sig_Action restart;
  restart.flags(SA_RESTART);
  ACE_Reactor* reactor = ACE_Reactor::instance();
  m_registered = reactor != nullptr && reactor->register_handler(SIGUSR2, handler, &restart) == 0;
  return true;
}

void LogReloader::notifyFromSignal() {
  handlersInFlight.fetch_add(1);
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const int savedErrno = errno;
    wake(fd, 'r');
    errno = savedErrno;
  } else {
    missedSignal.store(true);
  }
  handlersInFlight.fetch_sub(1);
}

bool LogReloader::inThisProcess() const { return m_owner == processId(); }

void LogReloader::forgetParent() {
  wakeFd.store(-1);
  handlersInFlight.store(0);  // handlers that ran on threads the child lacks
  missedSignal.store(false);
}

bool LogReloader::restartInChild() {
  m_thread.forget();
  m_owner = processId();  // tried once: a child that cannot have them goes without
  m_stopping.store(false);
  if (!openChannels() || !startThread()) {
    return false;
  }
  if (missedSignal.exchange(false)) {
    wake(m_wakeWrite.get(), 'r');
  }
  return true;
}

void LogReloader::unregister() {
  if (m_registered) {
    // Gives SIGUSR2 back the disposition it had before, instead of the
    // default action, which would end the process.
    if (ACE_Reactor* reactor = ACE_Reactor::instance()) {
      reactor->remove_handler(SIGUSR2, &m_previous);
    }
    m_registered = false;
  }
  int mine = m_wakeWrite.get();
  if (mine >= 0) {
    wakeFd.compare_exchange_strong(mine, -1);
  }
  // A handler that read the descriptor before it was cleared finishes its
  // one write before the pipe may be closed.
  while (handlersInFlight.load() != 0) {
    sched_yield();
  }
}

void LogReloader::stopThread() {
  if (!m_thread.joinable()) {
    return;
  }
  m_stopping.store(true);
  wake(m_wakeWrite.get(), 'q');
  m_thread.join();
}

void LogReloader::runThread(void* self) { static_cast<LogReloader*>(self)->run(); }

void LogReloader::run() {
  for (;;) {
    pollfd fds[2] = {{m_wakeRead.get(), POLLIN, 0}, {m_signalFd.get(), POLLIN, 0}};
    if (retryOnInterrupt([&] { return poll(fds, 2, -1); }) < 0) {
      return;
    }
    char bytes[64];
    drain(m_wakeRead.get(), bytes, sizeof bytes);
    signalfd_siginfo info[4];
    drain(m_signalFd.get(), info, sizeof info);
    if (m_stopping.load()) {
      return;
    }
    // A re-read that throws is given up; the next signal simply tries again.
    try {
      m_reload();
    } catch (...) {
    }
  }
}

}  // namespace clirt
