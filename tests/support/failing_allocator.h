// Allocation operators that fail on request, for tests of running out of
// memory: they replace the program's operators, so exactly one source file
// of a test program includes this header. They pass every request to malloc
// until a test arms them, and tests arm them only in a forked child.
//
// ThreadSanitizer's runtime defines the allocation operators itself, so its
// build replaces nothing and defines CLIRT_NO_ALLOCATOR_HOOKS: tests that
// need the hooks go without there (none of them runs on two threads).
#ifndef CLIRT_TESTS_SUPPORT_FAILING_ALLOCATOR_H
#define CLIRT_TESTS_SUPPORT_FAILING_ALLOCATOR_H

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
namespace allocator_detail {

// Allocations left before the one that fails; -1 while disarmed.
inline std::atomic<long> allocationsLeft{-1};
// Whether every allocation after the failing one fails too.
inline std::atomic<bool> failForGood{false};
inline std::atomic<long> failures{0};

inline void* allocate(std::size_t size) {
  const long left = allocationsLeft.load(std::memory_order_relaxed);
  if (left == 0) {
    failures.fetch_add(1, std::memory_order_relaxed);
    if (!failForGood.load(std::memory_order_relaxed)) {
      allocationsLeft.store(-1, std::memory_order_relaxed);
    }
    throw std::bad_alloc();
  }
  if (left > 0) {
    allocationsLeft.store(left - 1, std::memory_order_relaxed);
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}

}  // namespace allocator_detail

// Fails the allocation numbered first (from 0) and, when forGood, every
// later one.
inline void failFrom(long first, bool forGood) {
  allocator_detail::failures.store(0);
  allocator_detail::failForGood.store(forGood);
  allocator_detail::allocationsLeft.store(first);
}

inline void disarm() { allocator_detail::allocationsLeft.store(-1); }

// How many allocations failed since the last failFrom.
inline long allocationFailures() { return allocator_detail::failures.load(); }

}  // namespace clirt_test

void* operator new(std::size_t size) { return clirt_test::allocator_detail::allocate(size); }
void* operator new[](std::size_t size) { return clirt_test::allocator_detail::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return clirt_test::allocator_detail::allocate(size);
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

#endif  // CLIRT_NO_ALLOCATOR_HOOKS

#endif  // CLIRT_TESTS_SUPPORT_FAILING_ALLOCATOR_H
