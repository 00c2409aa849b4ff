#include <clirt/system_helpers.h>

#include "foundation/system/signal_mask.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The mask the host had before it blocked its signals; every command run's
// child gets it back. Zero-initialised, which is the empty set. Written once
// by block_all_signal before other threads exist, only read afterwards.
sigset_t savedMask;

}  // namespace

void block_all_signal() {
  sigset_t all;
  sigemptyset(&all);
  for (int sig = 1; sig <= 64; ++sig) {
    sigaddset(&all, sig);  // the C library refuses its own internal signals; fine
  }
  // Faults and the unstoppable signals stay deliverable.
  for (int sig : {SIGSTOP, SIGKILL, SIGFPE, SIGILL, SIGSEGV, SIGBUS}) {
    sigdelset(&all, sig);
  }
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) {
    fputs("set pthread mask failed\n", stdout);
    fflush(stdout);
    exit(0);
  }
  savedMask = previous;
}

int restor_signal() { return pthread_sigmask(SIG_UNBLOCK, &savedMask, nullptr); }

int setmask_signal() { return pthread_sigmask(SIG_SETMASK, &savedMask, nullptr); }

const sigset_t& clirt::savedSignalMask() { return savedMask; }

int excuteCmd(std::string&, char* const*) { return 0; }
