#include <clirt/shell_cmd.h>

#include "foundation/system/file_descriptor.h"

#include <ace/Thread_Manager.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using clirt::retryOnInterrupt;

// THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED | THR_CANCEL_ENABLE | THR_CANCEL_DEFERRED
constexpr long kThreadFlags = 0x410602;
constexpr int kPollMs = 10;
// Output is taken in large reads for throughput, but a zero byte still drops
// the rest of the 255-byte chunk it falls in, as the output format expects.
constexpr size_t kReadSize = 256 * 1024;
// Once the child is reaped, only this many more reads are taken: a process
// it left behind may hold the pipe open and write without end.
constexpr int kFinalReads = 4;
// A chatty program gets a roomier output pipe, so that it writes with fewer
// hand-overs to the reader. All the child wrote is in the pipe when it is
// reaped, so the final reads must be able to empty a full one.
constexpr int kEchoPipeSize = 512 * 1024;
constexpr size_t kChunk = 255;
// The first reads go to a small buffer on the stack: most programs write
// little, and a run without output then allocates nothing.
constexpr size_t kSmallRead = 4096;
constexpr size_t kPageStep = 4096;
// Even when the first final read is a small one.
static_assert(kSmallRead + (kFinalReads - 1) * kReadSize >= static_cast<size_t>(kEchoPipeSize),
              "the final reads must empty a full pipe");
constexpr ssize_t kOutOfMemory = -2;

// Output collected by the reader. Grown with realloc, which moves large
// blocks by remapping instead of copying, and read into directly.
class GrowBuffer {
 public:
  GrowBuffer() = default;
  ~GrowBuffer() { free(m_data); }
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;

  // Room for at least n more bytes; false when memory runs out.
  bool makeRoom(size_t n) {
    if (m_capacity - m_size >= n) {
      return true;
    }
    size_t capacity = m_capacity * 2;
    if (capacity < m_size + n) {
      capacity = m_size + n;
    }
    char* grown = static_cast<char*>(realloc(m_data, capacity));
    if (grown == nullptr) {
      return false;
    }
    m_data = grown;
    m_capacity = capacity;
    return true;
  }
  char* tail() { return m_data + m_size; }
  // Maps the pages of the next n bytes now: a read into unmapped memory would
  // take its page faults while holding the pipe's lock, and a writing child
  // would wait on that lock meanwhile.
  void touch(size_t n) {
    volatile char* p = tail();
    for (size_t at = 0; at < n; at += kPageStep) {
      p[at] = 0;
    }
  }
  // Appends n bytes read elsewhere, by the same rule as commit.
  bool append(const char* read, size_t n) {
    if (!makeRoom(n)) {
      return false;
    }
    memcpy(tail(), read, n);
    commit(n);
    return true;
  }
  size_t room() const { return m_capacity - m_size; }

  // Keeps n bytes just read into tail(); a zero byte drops the rest of the
  // 255-byte chunk it falls in.
  void commit(size_t n) {
    char* read = tail();
    if (memchr(read, '\0', n) == nullptr) {
      m_size += n;
      return;
    }
    size_t kept = 0;
    for (size_t at = 0; at < n; at += kChunk) {
      const size_t len = n - at < kChunk ? n - at : kChunk;
      const void* zero = memchr(read + at, '\0', len);
      const size_t take =
          zero ? static_cast<size_t>(static_cast<const char*>(zero) - (read + at)) : len;
      memmove(read + kept, read + at, take);
      kept += take;
    }
    m_size += kept;
  }
  void moveTo(std::string& to) const { to.assign(m_data == nullptr ? "" : m_data, m_size); }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// One read of the output into collected: small ones through the stack until
// one fills up, then a larger pipe and large reads straight into collected.
// streaming maps the pages before a large read, for a writer still running.
ssize_t readOnce(int fd, GrowBuffer& collected, bool& large, bool streaming) {
  if (!large) {
    char small[kSmallRead];
    const ssize_t n = retryOnInterrupt([&] { return read(fd, small, sizeof small); });
    if (n > 0) {
      if (!collected.append(small, static_cast<size_t>(n))) {
        return kOutOfMemory;
      }
      if (static_cast<size_t>(n) == sizeof small) {
        large = true;
        fcntl(fd, F_SETPIPE_SZ, kEchoPipeSize);  // the default size is fine when refused
      }
    }
    return n;
  }
  if (!collected.makeRoom(kReadSize)) {
    return kOutOfMemory;
  }
  if (streaming) {
    collected.touch(kReadSize);
  }
  const ssize_t n = retryOnInterrupt([&] { return read(fd, collected.tail(), kReadSize); });
  if (n > 0) {
    collected.commit(static_cast<size_t>(n));
  }
  return n;
}

// ACE creates its thread manager on first use without a memory barrier, so
// first runs started at once from several threads would race on it. A
// function-local static makes that first use happen once, before any other.
void makeThreadManager() {
  static ACE_Thread_Manager* const manager = ACE_Thread_Manager::instance();
  (void)manager;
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
      m_joined(false) {}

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
  makeThreadManager();
  if (activate(kThreadFlags, 1, 0, ACE_DEFAULT_THREAD_PRIORITY, -1, nullptr, &m_threadHandle) ==
      -1) {
    return -1;
  }
  m_started = true;
  return 0;
}

void CReadPIPETask::finish() {
  m_stop.store(true, std::memory_order_release);
  wake();
  wait();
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
  GrowBuffer collected;
  bool large = false;
  int finalReads = 0;
  for (;;) {
    const bool reaped = m_stop.load(std::memory_order_acquire);
    const ssize_t n = readOnce(m_echoFd, collected, large, !reaped);
    // At end of file every writer has closed the pipe: nothing more can come.
    // Out of memory, what was collected is handed over.
    if (n == 0 || n == kOutOfMemory) {
      break;
    }
    if (reaped) {
      if (++finalReads == kFinalReads) {  // counted with or without data
        break;
      }
      continue;
    }
    if (n > 0) {
      continue;
    }
    waitForData(errno != EAGAIN);
  }
  collected.moveTo(m_echo);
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
