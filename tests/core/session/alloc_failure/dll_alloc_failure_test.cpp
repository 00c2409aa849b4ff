// Plug-in lookups and closeAll that run out of memory, armed only in a
// forked child or a fresh process.
#include <clirt/debug_kit.h>
#include <clirt/dll_mgr.h>

#include "support/alloc_failure.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/fresh_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef CLIRT_NO_ALLOCATOR_HOOKS
namespace {

using clirt_test::Allocations;

// The test plug-in as libp.so in a directory of the test's own.
class DllAllocFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::filesystem::copy_file(std::filesystem::path(CLIRT_TEST_PLUGIN_DIR) / "libtestplug_v1.so",
                               dir_.file("libp.so"));
    mgr_.setDir(dir_.path());
  }
  bool mapped() const {
    return clirt_test::readFile("/proc/self/maps").find(dir_.file("libp.so")) != std::string::npos;
  }
  // Runs body in a child with the given output level; the child's report
  // is its list of faults.
  void expectNoFaultInChild(int level, const std::function<std::string()>& body) {
    const clirt_test::ChildResult child = clirt_test::runInChild([&] {
      clirt_test::logToStdout(level);
      return body();
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    EXPECT_EQ(child.report, "");
  }

  clirt_test::TempDir dir_;
  CDLLMgr mgr_;
};

// Whichever allocation fails (once, or for good from there on, trace lines
// on or off), getDll and getSymbol give null or the library and let nothing
// out, closeAll leaves nothing open, and the next lookup works. ACE's own
// allocations (the nothrow ones) are left alone: its open does not survive
// their failure.
TEST_F(DllAllocFailureTest, LookupsLetNothingOutAndLeaveNothingOpen) {
  const std::string lib = "p";
  const std::string sym = "clirt_test_version";
  const std::vector<std::pair<std::string, std::function<bool()>>> lookups = {
      {"getDll", [&] { return mgr_.getDll(lib) != nullptr; }},
      {"getSymbol", [&] { return mgr_.getSymbol(lib, sym) != nullptr; }},
  };
  for (const int level : {DBG_LEVEL_INFO, DBG_LEVEL_TRACE}) {
    SCOPED_TRACE(level);
    expectNoFaultInChild(level, [&] {
      clirt_test::LogCapture capture;
      std::ostringstream faults;
      for (const auto& lookup : lookups) {
        for (const bool forGood : {false, true}) {
          for (long n = 0;; ++n) {
            bool threw = false;
            clirt_test::failAllocationsFrom(n, forGood, Allocations::kThrowing);
            try {
              lookup.second();
            } catch (const std::bad_alloc&) {
              threw = true;
            }
            clirt_test::disarmAllocationFailures();
            std::cout.clear();
            const bool failed = clirt_test::allocationFailures() != 0;
            mgr_.closeAll();
            const std::string where = lookup.first + (forGood ? " for good" : " once") +
                                      ", allocation " + std::to_string(n) + ": ";
            if (threw) {
              faults << where << "threw; ";
            }
            if (mapped()) {
              faults << where << "left open; ";
            }
            if (!failed) {
              break;
            }
            if (!lookup.second()) {
              faults << where << "next lookup failed; ";
            }
            mgr_.closeAll();
          }
        }
      }
      return faults.str();
    });
  }
}

// closeAll allocates nothing: with every allocation failing it unloads.
TEST_F(DllAllocFailureTest, CloseAllRunsWithoutMemory) {
  expectNoFaultInChild(DBG_LEVEL_INFO, [&] {
    clirt_test::LogCapture capture;
    if (mgr_.getSymbol("p", "clirt_test_version") == nullptr) {
      return std::string("open failed");
    }
    bool threw = false;
    clirt_test::failAllocationsFrom(0, true);
    try {
      mgr_.closeAll();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    clirt_test::disarmAllocationFailures();
    return std::string(threw ? "threw; " : "") + (mapped() ? "left open" : "");
  });
}

// The first open of a process creates ACE's library manager, which ACE's
// open would use unchecked: when it cannot be created, getDll gives null
// and says why, and the next lookup creates it.
TEST_F(DllAllocFailureTest, NoLibraryManagerIsAFailedOpen) {
  if (!clirt_test::inFreshProcess()) {
    return;
  }
  clirt_test::logToStdout(DBG_LEVEL_INFO);
  clirt_test::LogCapture capture;
  clirt_test::failAllocationsFrom(0, true, Allocations::kNothrow);
  const bool opened = mgr_.getDll("p") != nullptr;
  clirt_test::disarmAllocationFailures();
  EXPECT_FALSE(opened);
  EXPECT_NE(capture.text().find("open dll " + dir_.file("libp.so") + " failed.out of memory"),
            std::string::npos)
      << capture.text();
  EXPECT_NE(mgr_.getDll("p"), nullptr);
  mgr_.closeAll();
}

}  // namespace
#endif  // CLIRT_NO_ALLOCATOR_HOOKS
