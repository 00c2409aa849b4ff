#include "foundation/logging/log_fork.h"

#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/log_reloader.h"

#include <pthread.h>

#include <mutex>
#include <new>

namespace clirt {

namespace {

std::once_flag installed;

}  // namespace

void LogFork::install() {
  std::call_once(installed,
                 [] { pthread_atfork(&LogFork::prepare, &LogFork::parent, &LogFork::child); });
}

// The order is the one logging takes them in. The sink's lock comes before
// the registry's: a line logged from inside a device (the ring device's
// console command traces its run) looks its module up while the sink's lock
// is held, and nothing is taken while a registry lock is held. The sink's
// creation mutex comes first so that the sink stays as prepare found it
// until the fork is over.
void LogFork::prepare() {
  CZURDebugOut::creationMutex().acquire();
  if (CZURDebugOut* sink = CZURDebugOut::pInstance.load()) {
    sink->m_lock.acquire();  // recursive: a fork from inside a logging call goes ahead
  }
  CZURDebugKitMgr::oSingLetonMutex_.acquire();
  if (CZURDebugKitMgr* mgr = CZURDebugKitMgr::pInstance_.load()) {
    mgr->m_lock.acquire();
  }
}

void LogFork::parent() {
  if (CZURDebugKitMgr* mgr = CZURDebugKitMgr::pInstance_.load()) {
    mgr->m_lock.release();
  }
  CZURDebugKitMgr::oSingLetonMutex_.release();
  if (CZURDebugOut* sink = CZURDebugOut::pInstance.load()) {
    sink->m_lock.release();
  }
  CZURDebugOut::creationMutex().release();
}

void LogFork::child() {
  LogReloader::forgetParent();
  if (CZURDebugKitMgr* mgr = CZURDebugKitMgr::pInstance_.load()) {
    mgr->m_lock.release();
  }
  CZURDebugKitMgr::oSingLetonMutex_.release();
  if (CZURDebugOut* sink = CZURDebugOut::pInstance.load()) {
    // A recursive mutex knows its owner by thread id, which the child's one
    // thread does not share with its parent, so it cannot be released here.
    // It is made anew and taken again as deep as this thread held it before
    // the fork (a fork from inside a logging call).
    new (&sink->m_lock) ACE_Recursive_Thread_Mutex();
    for (int depth = 0; depth < sink->m_lockDepth; ++depth) {
      sink->m_lock.acquire();
    }
  }
  CZURDebugOut::creationMutex().release();
}

}  // namespace clirt
