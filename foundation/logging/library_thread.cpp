/*
 * Runs one body at a time on a joinable pthread: start() stores the body before creating the
 * thread, run() posts a semaphore when it ends, and join() waits for that post, then reaps the
 * thread so start() can be used again.
 */
#include "foundation/logging/library_thread.h"

#include "foundation/logging/fork_safe_section.h"

#include <signal.h>

#include <cerrno>

namespace clirt {

LibraryThread::LibraryThread() { sem_init(&m_bodyDone, 0, 0); }

LibraryThread::~LibraryThread() {
  join();
  sem_destroy(&m_bodyDone);
}

bool LibraryThread::start(Body body, void* arg, const char* name) {
  if (m_started) {
    return false;
  }
  m_body = body;
  m_arg = arg;
  sem_destroy(&m_bodyDone);
  sem_init(&m_bodyDone, 0, 0);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    return false;
  }
  // Set through the attributes, the mask holds from the thread's first instruction and leaves the
  // caller's own mask alone.
  sigset_t all;
  sigfillset(&all);
  const bool started = pthread_attr_setsigmask_np(&attr, &all) == 0 &&
                       pthread_create(&m_thread, &attr, &LibraryThread::run, this) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    return false;
  }
  m_started = true;
  if (name != nullptr) {
    pthread_setname_np(m_thread, name);
  }
  return true;
}

void* LibraryThread::run(void* self) {
  auto* thread = static_cast<LibraryThread*>(self);
  // An exception leaving the thread would end the process.
  try {
    thread->m_body(thread->m_arg);
  } catch (...) {
  }
  sem_post(&thread->m_bodyDone);
  return nullptr;
}

void LibraryThread::join() {
  if (!m_started) {
    return;
  }
  // Waited for outside the section, since a body that enters the section itself could never finish
  // while this thread held it.
  while (sem_wait(&m_bodyDone) != 0 && errno == EINTR) {
  }
  {
    ForkSafeSection section;
    pthread_join(m_thread, nullptr);
  }
  m_started = false;
}

void LibraryThread::forget() {
  // Makes a later join() or the destructor return at once.
  m_started = false;
  // A parent thread may have waited on it at the fork.
  sem_destroy(&m_bodyDone);
  sem_init(&m_bodyDone, 0, 0);
}

}  // namespace clirt
