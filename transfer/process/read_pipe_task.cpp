#include <clirt/shell_cmd.h>

#include "foundation/system/file_descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <new>

namespace {

using clirt::retryOnInterrupt;

constexpr int kPollMs = 10;
// The first reads go to a small buffer on the stack: most programs write
// little, and a run without output then allocates no read buffer.
constexpr size_t kSmallRead = 4096;
// Output is taken in large reads for throughput once a program writes more.
constexpr size_t kReadSize = 256 * 1024;
// A chatty program gets a roomier output pipe, so that it writes with fewer
// hand-overs to the reader.
constexpr int kEchoPipeSize = 512 * 1024;
// Once what the child left in the pipe is read, only this many more reads
// are taken: a process it left behind may hold the pipe open and write
// without end.
constexpr int kFinalReads = 4;

// Reads the output pipe into the run's output, every byte as it came.
// Small reads through the stack until one fills up, then a roomier pipe and
// large reads through a buffer of the reader's own. Once memory runs out
// the output stops growing, but the pipe is still read and what comes is
// dropped, so the program never waits on a full pipe.
class EchoReader {
 public:
  EchoReader(int fd, std::string& echo) : m_fd(fd), m_echo(echo) {}
  EchoReader(const EchoReader&) = delete;
  EchoReader& operator=(const EchoReader&) = delete;

  // One read of at most limit bytes; its result as read(2) gives it.
  ssize_t readOnce(size_t limit = kReadSize) {
    char* into = m_large ? m_large.get() : m_small;
    size_t size = m_large ? kReadSize : kSmallRead;
    if (limit < size) {
      size = limit;
    }
    const ssize_t n = retryOnInterrupt([&] { return read(m_fd, into, size); });
    if (n > 0) {
      keep(into, static_cast<size_t>(n));
      if (!m_wentLarge && static_cast<size_t>(n) == kSmallRead) {
        goLarge();
      }
    }
    return n;
  }
  // Reads what the pipe holds now, and nothing that comes after it.
  void readPending() {
    int pending = 0;
    if (ioctl(m_fd, FIONREAD, &pending) != 0) {
      return;
    }
    for (size_t left = static_cast<size_t>(pending); left > 0;) {
      const ssize_t n = readOnce(left);
      if (n <= 0) {
        return;
      }
      left -= static_cast<size_t>(n);
    }
  }
  bool outOfMemory() const { return m_outOfMemory; }

 private:
  void keep(const char* data, size_t n) {
    if (m_outOfMemory) {
      return;
    }
    try {
      m_echo.append(data, n);
    } catch (const std::exception&) {  // bad_alloc, or length_error past max_size
      m_outOfMemory = true;
    }
  }
  void goLarge() {
    m_wentLarge = true;
    m_large.reset(new (std::nothrow) char[kReadSize]);
    // Grows the pipe only: a program may have made its own larger still.
    if (fcntl(m_fd, F_GETPIPE_SZ) < kEchoPipeSize) {
      fcntl(m_fd, F_SETPIPE_SZ, kEchoPipeSize);  // the default size is fine when refused
    }
  }

  int m_fd;
  std::string& m_echo;
  std::unique_ptr<char[]> m_large;  // none when it could not be had: small reads go on
  bool m_wentLarge = false;
  bool m_outOfMemory = false;
  char m_small[kSmallRead];
};

// The child has ended, so everything it wrote is in the pipe now, however
// large the pipe it made: that is read whole. A process it left behind may
// hold the pipe open and write without end, so of what follows only a few
// reads are taken.
void readAfterTheEnd(EchoReader& reader) {
  reader.readPending();
  for (int i = 0; i < kFinalReads; ++i) {
    if (reader.readOnce() == 0) {
      return;
    }
  }
}

// The reader thread's entry. Nothing may leave a thread: whatever svc()
// throws ends the reader there.
void* runReader(void* task) {
  try {
    static_cast<CReadPIPETask*>(task)->svc();
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must finish its unwinding
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

CReadPIPETask::CReadPIPETask(int notifyFd, int echoFd)
    : ACE_Task_Base(nullptr),
      m_notifyFd(notifyFd),
      m_echoFd(echoFd),
      m_stop(false),
      m_threadHandle(static_cast<ACE_hthread_t>(-1)),
      m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_started(false),
      m_joined(false),
      m_outOfMemory(false) {}

CReadPIPETask::~CReadPIPETask() {
  if (m_started && !m_joined) {
    // The reader ends by itself within a few reads once told to stop; that is
    // safer than cancelling it in the middle of collecting output.
    finish();
  }
  clirt::closeDescriptor(m_notifyFd);
  clirt::closeDescriptor(m_wakeFd);
}

int CReadPIPETask::start() {
  if (m_started) {
    return -1;  // one task, one thread
  }
  // A plain joinable thread, not one of ACE's: ACE allocates a thread's log
  // object inside the new thread, where a failure can no longer be reported
  // and ends the process. pthread_create sets the whole thread up itself and
  // reports what fails; what the reader allocates later, it copes without.
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &runReader, this) != 0) {
    return -1;
  }
  m_threadHandle = thread;
  m_started = true;
  return 0;
}

void CReadPIPETask::finish() {
  if (!m_started || m_joined) {
    return;
  }
  m_stop.store(true, std::memory_order_release);
  wake();
  pthread_join(m_threadHandle, nullptr);
  m_joined = true;
}

void CReadPIPETask::cancelChild() {
  // A child that already ended leaves the go pipe without a reader: the
  // SIGPIPE of that write is held back and consumed, so it cannot end the
  // host, and the caller's thread gets its mask back unchanged.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

  const char giveUp = 0;
  const ssize_t written = retryOnInterrupt([&] { return write(m_notifyFd, &giveUp, 1); });
  if (written < 0 && errno == EPIPE && !alreadyPending) {
    const timespec noWait = {0, 0};
    retryOnInterrupt([&] { return sigtimedwait(&pipeOnly, nullptr, &noWait); });
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void CReadPIPETask::wake() {
  if (m_wakeFd >= 0) {
    const uint64_t one = 1;
    retryOnInterrupt([&] { return write(m_wakeFd, &one, sizeof one); });
  }
}

int CReadPIPETask::svc() {
  // The child may be gone already: a broken pipe must not end the process.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);

  if (m_notifyFd >= 0) {
    const char go = 1;
    retryOnInterrupt([&] { return write(m_notifyFd, &go, 1); });
    // Closing the write end lets a program that reads its input see end of file.
    clirt::closeDescriptor(m_notifyFd);
  }

  if (!clirt::setNonBlocking(m_echoFd, true)) {
    return -1;
  }
  drain();
  return 0;
}

void CReadPIPETask::drain() {
  EchoReader reader(m_echoFd, m_echo);
  for (;;) {
    if (m_stop.load(std::memory_order_acquire)) {
      readAfterTheEnd(reader);
      break;
    }
    const ssize_t n = reader.readOnce();
    // At end of file every writer has closed the pipe: nothing more can come.
    if (n == 0) {
      break;
    }
    if (n < 0) {
      waitForData(errno != EAGAIN);
    }
  }
  m_outOfMemory = reader.outOfMemory();
}

void CReadPIPETask::waitForData(bool atEndOfFile) {
  // At end of file the pipe stays readable; then only the stop wakes us.
  pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_echoFd, POLLIN, 0}};
  const nfds_t count = atEndOfFile ? 1 : 2;
  if (m_wakeFd < 0) {
    poll(atEndOfFile ? nullptr : &fds[1], atEndOfFile ? 0 : 1, kPollMs);
    return;
  }
  poll(fds, count, kPollMs);
}
