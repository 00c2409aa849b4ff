// Evaluations that run out of memory: an allocation that fails once, and
// every allocation failing from some point on, armed only in a forked child.
#include <clirt/interpreter.h>

#include "interpreter/interpreter_impl.h"
#include "support/alloc_failure.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <iostream>
#include <new>
#include <sstream>
#include <string>

#ifndef CLIRT_NO_ALLOCATOR_HOOKS
namespace {

// Fails the allocation numbered first (from 0) and, for good, every later one.
void failFrom(long first, bool forGood) { clirt_test::failAllocationsFrom(first, forGood); }

void disarm() { clirt_test::disarmAllocationFailures(); }

const char* const kTexts[] = {
    "x = 1",
    "a = \"abcdefghijklmnopqrstuvwxyz\"; b = a + \"d\"; a = a + \"e\"; len(b) + len(a)",
    "a = \"abcdefghijklmnopqrstuvwxyz\"; substr(a, 1, a = 2); a; x = a",
};

struct Outcome {
  int rc = 0;
  std::string text;
};

Outcome evaluate(CInterpreter_impl_SI& impl, const std::string& text) {
  Outcome out;
  CValue_SI result;
  out.rc = impl.eval(text, result);
  out.text = result.asString();
  return out;
}

// Whatever allocation fails, the variables go with the evaluation: none is
// found by the next one, nothing stays counted, and the same text then
// gives what it gives undisturbed.
TEST(AllocationFailure, LeavesNoVariableBehind) {
  clirt_test::ChildResult child = clirt_test::runInChild([] {
    clirt_test::LogCapture capture;
    std::ostringstream faults;
    for (const std::string text : kTexts) {
      CInterpreter_impl_SI impl;
      const Outcome undisturbed = evaluate(impl, text);
      for (long n = 0;; ++n) {
        CValue_SI result;
        failFrom(n, false);
        try {
          impl.eval(text, result);
        } catch (const std::bad_alloc&) {
        }
        disarm();
        std::cout.clear();
        if (clirt_test::allocationFailures() == 0) {
          break;
        }
        const Outcome again = evaluate(impl, text);
        CValue_SI x;
        if (!impl.userSymbols().empty() || impl.userSymbols().bytes() != 0 ||
            impl.eval("x", x) != -1 || again.rc != undisturbed.rc ||
            again.text != undisturbed.text) {
          faults << text << ", allocation " << n << "; ";
        }
      }
    }
    return faults.str();
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
  EXPECT_EQ(child.report, "");
}

// With memory gone for good from any allocation on, eval throws nothing and
// gives -1 (or 0 with the right value, when only trace lines were lost),
// traces and error lines on or off.
TEST(AllocationFailure, NothingLeavesEval) {
  for (int level : {2, 20}) {
    SCOPED_TRACE(level);
    clirt_test::ChildResult child = clirt_test::runInChild([level] {
      clirt_test::logToStdout(level);
      clirt_test::LogCapture capture;
      std::ostringstream faults;
      for (const std::string text : kTexts) {
        CInterpreter_SI interp;
        CValue_SI expected;
        interp.eval(text, expected);
        for (long n = 0;; ++n) {
          CValue_SI result;
          int rc = 0;
          failFrom(n, true);
          try {
            rc = interp.eval(text, result);
          } catch (const std::exception& e) {
            disarm();
            faults << text << ", allocation " << n << ": " << e.what() << "; ";
            continue;
          }
          disarm();
          std::cout.clear();
          if (clirt_test::allocationFailures() == 0) {
            break;
          }
          if (rc != -1 && (rc != 0 || result.asString() != expected.asString())) {
            faults << text << ", allocation " << n << ": rc " << rc << "; ";
          }
        }
      }
      return faults.str();
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    EXPECT_EQ(child.report, "");
  }
}

}  // namespace

#endif  // CLIRT_NO_ALLOCATOR_HOOKS
