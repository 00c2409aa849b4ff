// A thread of the library's own: the log sink's reload thread or a network
// device's worker.
//
// Started with pthread_create, so ACE's thread manager and its lock play no
// part (a child of a fork may start one while a parent thread held that
// lock) and a failed start is a false result, never an exception. Every
// signal is blocked in it, and its body runs under a catch-all. Once the
// body has returned, the thread is joined inside the fork-safe section: its
// last steps (ACE frees its per-thread log object under ACE's log lock)
// never overlap a fork.
#ifndef CLIRT_FOUNDATION_LOGGING_LIBRARY_THREAD_H
#define CLIRT_FOUNDATION_LOGGING_LIBRARY_THREAD_H

#include <pthread.h>
#include <semaphore.h>

namespace clirt {

class LibraryThread {
 public:
  using Body = void (*)(void* arg);

  LibraryThread();
  // Joins a thread that still runs.
  ~LibraryThread();
  LibraryThread(const LibraryThread&) = delete;
  LibraryThread& operator=(const LibraryThread&) = delete;

  // Runs body(arg) on a new thread, named name when it is not null. False
  // when the thread could not be started, or one runs already.
  bool start(Body body, void* arg, const char* name);
  // Waits for the body to return and the thread to end.
  void join();
  bool joinable() const { return m_started; }
  // In the child of a fork: the thread ran in the parent and does not exist
  // here; it is neither joined nor detached.
  void forget();

 private:
  static void* run(void* self);

  Body m_body = nullptr;
  void* m_arg = nullptr;
  pthread_t m_thread{};
  bool m_started = false;
  sem_t m_bodyDone;  // posted by the thread once its body has returned
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LIBRARY_THREAD_H
