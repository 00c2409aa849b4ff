// Allocations that fail on demand. Including this header replaces the
// program's allocation operators (and so those of the libraries it loads)
// with ones that pass every request to malloc until a test arms them: include
// it in one source file of a program only, and arm it only in a forked child
// or a fresh process.
//
// ThreadSanitizer's runtime defines the allocation operators itself, so its
// build goes without them: CLIRT_NO_ALLOCATOR_HOOKS is defined there, and
// the tests that arm the hooks are left out.
#ifndef CLIRT_TESTS_SUPPORT_ALLOC_FAILURE_H
#define CLIRT_TESTS_SUPPORT_ALLOC_FAILURE_H

#if defined(__SANITIZE_THREAD__)
#define CLIRT_NO_ALLOCATOR_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CLIRT_NO_ALLOCATOR_HOOKS 1
#endif
#endif

#ifndef CLIRT_NO_ALLOCATOR_HOOKS

#include <atomic>
#include <cstdlib>
#include <new>

namespace clirt_test {

// Which allocations count and fail: every one, only those of the throwing
// operators, or only those of the nothrow ones (ACE's, for instance).
enum class Allocations { kEvery, kThrowing, kNothrow };

namespace alloc_failure {

// Allocations of the armed kind left before the one that fails; -1 while
// disarmed.
inline std::atomic<long> left{-1};
// Whether every allocation after the failing one fails too.
inline std::atomic<bool> forGood{false};
inline std::atomic<Allocations> kind{Allocations::kEvery};
inline std::atomic<long> failures{0};

inline bool counts(bool nothrow) {
  const Allocations armed = kind.load(std::memory_order_relaxed);
  return armed == Allocations::kEvery || (armed == Allocations::kNothrow) == nothrow;
}

inline bool fails(bool nothrow) {
  const long count = left.load(std::memory_order_relaxed);
  if (count < 0 || !counts(nothrow)) {
    return false;
  }
  if (count == 0) {
    failures.fetch_add(1, std::memory_order_relaxed);
    if (!forGood.load(std::memory_order_relaxed)) {
      left.store(-1, std::memory_order_relaxed);
    }
    return true;
  }
  left.store(count - 1, std::memory_order_relaxed);
  return false;
}

inline void* allocate(std::size_t size) {
  void* p = fails(false) ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}

inline void* allocateOrNull(std::size_t size) noexcept {
  return fails(true) ? nullptr : std::malloc(size == 0 ? 1 : size);
}

}  // namespace alloc_failure

// Fails the allocation of that kind numbered first (from 0) and, when
// forGood, every later one of that kind.
inline void failAllocationsFrom(long first, bool forGood, Allocations kind = Allocations::kEvery) {
  alloc_failure::failures.store(0);
  alloc_failure::forGood.store(forGood);
  alloc_failure::kind.store(kind);
  alloc_failure::left.store(first);
}

inline void disarmAllocationFailures() { alloc_failure::left.store(-1); }

// Allocations failed since the last failAllocationsFrom.
inline long allocationFailures() { return alloc_failure::failures.load(); }

}  // namespace clirt_test

void* operator new(std::size_t size) { return clirt_test::alloc_failure::allocate(size); }
void* operator new[](std::size_t size) { return clirt_test::alloc_failure::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return clirt_test::alloc_failure::allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return clirt_test::alloc_failure::allocateOrNull(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif  // CLIRT_NO_ALLOCATOR_HOOKS

#endif  // CLIRT_TESTS_SUPPORT_ALLOC_FAILURE_H
