#include "foundation/logging/log_fork.h"

#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/fork_safe_section.h"
#include "foundation/logging/log_reloader.h"
#include "foundation/logging/log_server_socket.h"

#include <pthread.h>
#include <time.h>

#include <mutex>
#include <new>

namespace clirt {

std::atomic<bool> LogFork::s_childToAdopt{false};

namespace {

std::once_flag installed;

// Forks between their prepare and their parent handler: the sink that a
// prepare locked must not be freed before its fork is over.
std::atomic<int> forksUnderWay{0};

// What the prepare handler of this thread locked, for its parent or child
// handler to release (forks of two threads may be under way at once).
thread_local CZURDebugOut* lockedSink = nullptr;
thread_local CZURDebugKitMgr* lockedRegistry = nullptr;

}  // namespace

void LogFork::install() {
  std::call_once(installed,
                 [] { pthread_atfork(&LogFork::prepare, &LogFork::parent, &LogFork::child); });
}

// The order is the one logging takes them in. The sink's lock comes first:
// a thread that forks from inside a logging call (a device that runs a
// command) holds it and takes the others here, so a fork that held any of
// them while it waited for the sink's lock would deadlock with it. The
// creation mutex keeps the sink as this prepare found it until the fork is
// over. The registry's locks follow: a line logged from inside a device
// looks its module up while the sink's lock is held, and nothing is taken
// while a registry lock is held. The fork-safe section is innermost.
void LogFork::prepare() {
  forksUnderWay.fetch_add(1);
  CZURDebugOut* sink = nullptr;
  for (;;) {
    sink = CZURDebugOut::pInstance.load();
    if (sink != nullptr) {
      sink->m_lock.acquire();  // recursive: a fork from inside a logging call goes ahead
    }
    CZURDebugOut::creationMutex().acquire();
    if (CZURDebugOut::pInstance.load() == sink) {
      break;
    }
    // A sink was made or deleted meanwhile.
    CZURDebugOut::creationMutex().release();
    if (sink != nullptr) {
      sink->m_lock.release();
    }
  }
  lockedSink = sink;
  CZURDebugKitMgr::oSingLetonMutex_.acquire();
  lockedRegistry = CZURDebugKitMgr::pInstance_.load();
  if (lockedRegistry != nullptr) {
    lockedRegistry->m_lock.acquire();
  }
  ForkSafeSection::holdForFork();
}

void LogFork::releaseRegistry() {
  if (lockedRegistry != nullptr) {
    lockedRegistry->m_lock.release();
    lockedRegistry = nullptr;
  }
  CZURDebugKitMgr::oSingLetonMutex_.release();
}

void LogFork::parent() {
  ForkSafeSection::releaseAfterFork();
  releaseRegistry();
  CZURDebugOut::creationMutex().release();
  if (lockedSink != nullptr) {
    lockedSink->m_lock.release();
    lockedSink = nullptr;
  }
  forksUnderWay.fetch_sub(1);
}

void LogFork::child() {
  LogReloader::forgetParent();
  LogServerSocket::closeInheritedCopies();
  ForkSafeSection::releaseAfterFork();
  releaseRegistry();
  CZURDebugOut::creationMutex().release();
  if (CZURDebugOut* sink = lockedSink) {
    // A recursive mutex knows its owner by thread id, which the child's one
    // thread does not share with its parent, so it cannot be released here.
    // It is made anew and taken again as deep as this thread held it before
    // the fork (a fork from inside a logging call).
    new (&sink->m_lock) ACE_Recursive_Thread_Mutex();
    for (int depth = 0; depth < sink->m_lockDepth; ++depth) {
      sink->m_lock.acquire();
    }
    lockedSink = nullptr;
  }
  forksUnderWay.store(0);  // the forks of the parent's other threads are theirs
  s_childToAdopt.store(true);
}

void LogFork::adoptInChild() {
  if (!s_childToAdopt.exchange(false)) {
    return;
  }
  if (CZURDebugOut* sink = CZURDebugOut::pInstance.load()) {
    sink->adoptInChild();
  }
}

void LogFork::waitForPreparedForks() {
  const timespec pause{0, 100000};
  while (forksUnderWay.load() != 0) {
    nanosleep(&pause, nullptr);
  }
}

}  // namespace clirt
