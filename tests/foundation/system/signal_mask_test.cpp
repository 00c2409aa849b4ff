#include <clirt/system_helpers.h>

#include "support/fresh_process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

namespace {

sigset_t currentMask() {
  sigset_t mask;
  // With a null set the first argument has no effect, so this only reads the mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

bool sameMask(const sigset_t& a, const sigset_t& b) {
  for (int sig = 1; sig <= 64; ++sig) {
    if (sigismember(&a, sig) != sigismember(&b, sig)) {
      return false;
    }
  }
  return true;
}

TEST(SignalMask, BlockAllKeepsFaultsAndUnstoppableSignalsDeliverable) {
  block_all_signal();
  const sigset_t mask = currentMask();
  for (int sig : {SIGUSR2, SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP, SIGRTMIN, SIGRTMAX}) {
    EXPECT_EQ(sigismember(&mask, sig), 1) << sig;
  }
  // The system does not let SIGKILL and SIGSTOP be blocked. The other four report faults, and
  // behaviour is undefined if such a fault occurs while its signal is blocked.
  for (int sig : {SIGKILL, SIGSTOP, SIGILL, SIGBUS, SIGFPE, SIGSEGV}) {
    EXPECT_EQ(sigismember(&mask, sig), 0) << sig;
  }
}

TEST(SignalMask, SetmaskGivesBackTheMaskBeforeBlocking) {
  sigset_t before;
  sigemptyset(&before);
  sigaddset(&before, SIGUSR1);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  block_all_signal();
  EXPECT_EQ(setmask_signal(), 0);
  EXPECT_TRUE(sameMask(currentMask(), before));
}

TEST(SignalMask, SetmaskWithoutBlockingEmptiesTheMask) {
  if (!clirt_test::inFreshProcess()) {
    return;  // checked in a process of its own
  }
  sigset_t some;
  sigemptyset(&some);
  sigaddset(&some, SIGUSR1);
  sigaddset(&some, SIGTERM);
  pthread_sigmask(SIG_SETMASK, &some, nullptr);

  EXPECT_EQ(setmask_signal(), 0);
  sigset_t empty;
  sigemptyset(&empty);
  EXPECT_TRUE(sameMask(currentMask(), empty));
}

TEST(SignalMask, RestoreUnblocksOnlyWhatTheSavedMaskHeld) {
  sigset_t empty;
  sigemptyset(&empty);
  pthread_sigmask(SIG_SETMASK, &empty, nullptr);
  block_all_signal();
  const sigset_t blocked = currentMask();

  // The saved mask is empty, so nothing gets unblocked.
  EXPECT_EQ(restor_signal(), 0);
  EXPECT_TRUE(sameMask(currentMask(), blocked));
}

TEST(SignalMask, RestoreUnblocksTheSavedSignals) {
  sigset_t before;
  sigemptyset(&before);
  sigaddset(&before, SIGUSR1);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  block_all_signal();

  EXPECT_EQ(restor_signal(), 0);
  const sigset_t mask = currentMask();
  // SIGUSR1 was blocked before block_all_signal and is open now, so this call does not bring back
  // the earlier mask. SIGUSR2 was not in the saved mask and stays blocked.
  EXPECT_EQ(sigismember(&mask, SIGUSR1), 0);
  EXPECT_EQ(sigismember(&mask, SIGUSR2), 1);
}

TEST(ExcuteCmd, DoesNothingAndSucceeds) {
  std::string command = "/bin/false";
  char* const argv[] = {nullptr};
  // /bin/false exits with a non-zero status, so a result of 0 fits a call that does not run it.
  EXPECT_EQ(excuteCmd(command, argv), 0);
}

}  // namespace
