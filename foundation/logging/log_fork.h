// Keeps logging usable in the child of a fork that does not exec.
//
// The library's own threads (the reload thread, a network device's worker)
// make even a host without threads of its own multithreaded when it forks,
// and a lock that one of them held at that moment would stay held for good
// in the child. Fork handlers take every lock that logging in the child
// takes before the fork, in the library's lock order, and free them again
// in parent and child; the child also drops the parent's reload channel.
#ifndef CLIRT_FOUNDATION_LOGGING_LOG_FORK_H
#define CLIRT_FOUNDATION_LOGGING_LOG_FORK_H

namespace clirt {

class LogFork {
 public:
  // Registers the fork handlers, once per process. Called before the
  // module registry or the sink is first created.
  static void install();

 private:
  static void prepare();
  static void parent();
  static void child();
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_LOG_FORK_H
