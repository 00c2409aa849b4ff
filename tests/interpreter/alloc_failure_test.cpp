// Evaluations that run out of memory: an allocation that fails once, and
// every allocation failing from some point on. The operators below replace
// the program's allocator; they pass every request to malloc until a test
// arms them, and tests arm them only in a forked child.
#include <clirt/interpreter.h>

#include "interpreter/interpreter_impl.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

// ThreadSanitizer's runtime defines the allocation operators itself, so its
// build goes without these tests (nothing in them runs on two threads).
#if defined(__SANITIZE_THREAD__)
#define CLIRT_NO_ALLOCATOR_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CLIRT_NO_ALLOCATOR_HOOKS 1
#endif
#endif

#ifndef CLIRT_NO_ALLOCATOR_HOOKS
namespace {

// Allocations left before the one that fails; -1 while disarmed.
std::atomic<long> g_allocationsLeft{-1};
// Whether every allocation after the failing one fails too.
std::atomic<bool> g_failForGood{false};
std::atomic<long> g_failures{0};

void* allocate(std::size_t size) {
  long left = g_allocationsLeft.load(std::memory_order_relaxed);
  if (left == 0) {
    g_failures.fetch_add(1, std::memory_order_relaxed);
    if (!g_failForGood.load(std::memory_order_relaxed)) {
      g_allocationsLeft.store(-1, std::memory_order_relaxed);
    }
    throw std::bad_alloc();
  }
  if (left > 0) {
    g_allocationsLeft.store(left - 1, std::memory_order_relaxed);
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Fails the allocation numbered first (from 0) and, for good, every later one.
void failFrom(long first, bool forGood) {
  g_failures.store(0);
  g_failForGood.store(forGood);
  g_allocationsLeft.store(first);
}

void disarm() { g_allocationsLeft.store(-1); }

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
        if (g_failures.load() == 0) {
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
          if (g_failures.load() == 0) {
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
