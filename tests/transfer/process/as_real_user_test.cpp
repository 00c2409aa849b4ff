#include "transfer/process/as_real_user.h"

#include "support/fork_child.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uid_t kRealUser = 47031;

// In a child whose real user is kRealUser and whose effective user is root,
// as in a set-user-id root host.
std::string asSetUserIdHost(const std::function<std::string()>& body) {
  const auto child = clirt_test::runInChild([&]() -> std::string {
    if (setresgid(kRealUser, 0, 0) != 0 || setresuid(kRealUser, 0, 0) != 0) {
      return "setres failed";
    }
    return body();
  });
  EXPECT_EQ(child.status, 0);
  return child.report;
}

std::string processState() {
  int deathSignal = -1;
  prctl(PR_GET_PDEATHSIG, &deathSignal, 0, 0, 0);
  return "dumpable " + std::to_string(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) + ", death signal " +
         std::to_string(deathSignal) + ", fsuid " + std::to_string(setfsuid(-1));
}

}  // namespace

// The kernel clears the dumpable flag and the parent-death signal whenever
// an id changes; the host finds both as it set them once the switch ends.
TEST(AsRealUser, LeavesTheDumpableFlagAndTheParentDeathSignalAsTheyWere) {
  const std::string report = asSetUserIdHost([] {
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    std::string inside;
    {
      clirt::AsRealUser realUser;
      inside = std::string(realUser.active() ? "active" : "inactive") + ", fsuid " +
               std::to_string(setfsuid(-1));
    }
    return inside + " | " + processState();
  });
  EXPECT_EQ(report, "active, fsuid 47031 | dumpable 1, death signal 15, fsuid 0");
}

// The flag belongs to the process: switches of several threads that
// overlap leave it set too.
TEST(AsRealUser, OverlappingSwitchesOfThreadsLeaveTheDumpableFlagSet) {
  const std::string report = asSetUserIdHost([] {
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([] {
        for (int i = 0; i < 2000; ++i) {
          clirt::AsRealUser realUser;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    return "dumpable " + std::to_string(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  });
  EXPECT_EQ(report, "dumpable 1");
}
