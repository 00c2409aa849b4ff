// Keeps logging usable in the child of a fork that does not exec.
//
// The library's own threads (the reload thread, a network device's worker)
// make even a host without threads of its own multithreaded when it forks,
// and a lock that one of them held at that moment would stay held for good
// in the child. Fork handlers take every lock that logging in the child
// takes before the fork, in the library's lock order, and free them again
// in parent and child; the child also drops the parent's reload channel and
// its copies of the parent's log-server sockets.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_FORK_H
#define CLIRT_FOUNDATION_LOGGING_LOG_FORK_H

#include <atomic>

namespace clirt {

class LogFork {
 public:
  // Registers the fork handlers, once per process. Called before the
  // module registry or the sink is first created.
  static void install();

  // True in the child of a fork until its first logging call has given it
  // the reload machinery of its own. Read by every logging call before its
  // level test, so a child that logs only below its output level still
  // re-reads on SIGUSR2.
  static bool childToAdopt() { return s_childToAdopt.load(std::memory_order_relaxed); }
  // The first logging call of a child: the sink's reload thread and channel
  // become the child's own.
  static void adoptInChild();

  // The sink's destructor: waits until no fork handler still holds the
  // sink it found, so that the sink is not freed under it.
  static void waitForPreparedForks();

 private:
  static void prepare();
  static void parent();
  static void child();
  static void releaseRegistry();

  static std::atomic<bool> s_childToAdopt;
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_FORK_H
