// The calls a fork must never interrupt in another thread of the library.
//
// The C library's time-zone code (localtime_r) and ACE's logging (its
// ACE_Log_Msg objects, and the "%D" stamp that calls localtime_r) take locks
// of their own that a fork leaves held for good in the child when another
// thread was inside them. The library's own calls into them run inside the
// locks of this file, and the fork handlers hold those across every fork,
// so no thread of the library is inside them when a fork happens.
//
// Two locks, so that a host whose ACE logging back end logs through the
// library (ACE's lock, then a log line's stamp) never waits in a cycle: the
// section taken around the library's calls into ACE comes first, the time
// lock taken around localtime_r alone comes last and nothing is taken
// inside it.
#ifndef CLIRT_FOUNDATION_LOGGING_FORK_SAFE_SECTION_H
#define CLIRT_FOUNDATION_LOGGING_FORK_SAFE_SECTION_H

#include <ctime>

namespace clirt {

// Around the library's own calls into ACE's logging, the changes of its
// log-server connections and the end of its threads.
class ForkSafeSection {
 public:
  // Re-entrant on one thread.
  ForkSafeSection();
  ~ForkSafeSection();
  ForkSafeSection(const ForkSafeSection&) = delete;
  ForkSafeSection& operator=(const ForkSafeSection&) = delete;

 private:
  friend class LogFork;  // holds the section and the time lock across a fork

  // The section, then the time lock.
  static void holdForFork();
  // Both, in the parent and, by the forking thread, in the child.
  static void releaseAfterFork();
};

// localtime_r under the time lock: what stamps a log line calls.
tm* forkSafeLocalTime(const time_t* secs, tm* local);

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_FORK_SAFE_SECTION_H
