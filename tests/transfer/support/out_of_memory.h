// Transfers run with each of their allocations failing in turn. This header
// brings the failing allocation operators along: one source file of a test
// program includes it.
#ifndef CLIRT_TESTS_TRANSFER_SUPPORT_OUT_OF_MEMORY_H
#define CLIRT_TESTS_TRANSFER_SUPPORT_OUT_OF_MEMORY_H

#include "tests/support/alloc_failure.h"

#ifndef CLIRT_NO_ALLOCATOR_HOOKS

#include "tests/support/files.h"
#include "tests/support/fork_child.h"
#include "tests/support/log_capture.h"
#include "tests/transfer/support/interrupted.h"
#include "tests/transfer/support/servers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace clirt_test {

// In a child, with every log line written: runs operation once undisturbed,
// then with its n-th allocation failing (once, or for good from then on)
// for every n it reaches, each time after prepare(). The report: a line for
// each run that let an exception out or whose check() found a fault, then
// "points " and the number of allocations that were made to fail.
inline std::string withEachAllocationFailing(bool forGood, const std::function<void()>& prepare,
                                             const std::function<int()>& operation,
                                             const std::function<std::string(int)>& check) {
  const auto child = runInChild([&] {
    logToStdout(20);
    LogCapture capture;
    std::ostringstream faults;
    prepare();
    faults << check(operation());
    long n = 0;
    for (;; ++n) {
      int result = -2;
      prepare();
      failAllocationsFrom(n, forGood);
      try {
        result = operation();
      } catch (const std::exception& e) {
        disarmAllocationFailures();
        faults << "allocation " << n << " threw " << e.what() << "\n";
      }
      disarmAllocationFailures();
      std::cout.clear();
      if (allocationFailures() == 0) {
        break;
      }
      const std::string fault = check(result);
      if (!fault.empty()) faults << "allocation " << n << ": " << fault << "\n";
    }
    return faults.str() + "points " + std::to_string(n);
  });
  return child.status == 0 ? child.report
                           : "child ended with status " + std::to_string(child.status);
}

// The content of "new.txt" on the servers.
inline const std::string kOutOfMemoryNew = "the new content\n";

// The servers of one protocol with "new.txt" on them, the local file in
// dir. The parameter: whether every allocation after the failing one fails
// too.
class TransferOutOfMemory : public ::testing::TestWithParam<bool> {
 protected:
  void startServers(bool ftp) {
    alarm(240);
    ASSERT_TRUE(servers.start(ftp, !ftp)) << servers.reason();
    servers.putHomeFile("new.txt", kOutOfMemoryNew);
    dir = servers.work().file("local");
    mkdir(dir.c_str(), 0755);
  }
  void TearDown() override { alarm(0); }

  // A download of "new.txt" into dir/report, which holds "old\n" before
  // each run, gives 0 with the new content in place, or -1 with the file as
  // it was or already replaced whole, and leaves no new file beside it.
  void expectDownloadsWhole(const std::function<int(const char* local)>& download) {
    const std::string local = dir + "/report";
    expectNoFault(withEachAllocationFailing(
        GetParam(), [&] { writeFile(local, "old\n"); }, [&] { return download(local.c_str()); },
        [&](int result) -> std::string {
          const std::string now = readFile(local);
          const auto left = namesBesides(dir, "report");
          for (const std::string& other : left) unlink((dir + "/" + other).c_str());
          if (!left.empty()) return "left " + left.front();
          if ((result == 0 && now == kOutOfMemoryNew) ||
              (result == -1 && (now == "old\n" || now == kOutOfMemoryNew))) {
            return "";
          }
          return "result " + std::to_string(result) + " with " + now;
        }));
  }

  // A size query of "new.txt" gives 0 with its size, or -1 with the size
  // untouched.
  void expectSizeOrFailure(const std::function<int(long long* size)>& query) {
    long long size = -1;
    expectNoFault(withEachAllocationFailing(
        GetParam(), [&] { size = -1; }, [&] { return query(&size); },
        [&](int result) -> std::string {
          if ((result == 0 && size == static_cast<long long>(kOutOfMemoryNew.size())) ||
              (result == -1 && size == -1)) {
            return "";
          }
          return "result " + std::to_string(result) + " size " + std::to_string(size);
        }));
  }

  Servers servers;
  std::string dir;

 private:
  // A report without a fault shows only the number of allocations that
  // failed.
  static void expectNoFault(const std::string& report) {
    ASSERT_EQ(report.substr(0, 7), "points ") << report;
    EXPECT_GT(std::atol(report.c_str() + 7), 10) << "the allocations did not fail";
  }
};

}  // namespace clirt_test

#endif  // CLIRT_NO_ALLOCATOR_HOOKS

#endif  // CLIRT_TESTS_TRANSFER_SUPPORT_OUT_OF_MEMORY_H
