// Caps the memory of a forked test child, so code that reads without a bound
// fails fast with std::bad_alloc instead of filling the machine.
#ifndef CLIRT_TESTS_SUPPORT_MEMORY_CAP_H
#define CLIRT_TESTS_SUPPORT_MEMORY_CAP_H

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CLIRT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CLIRT_TEST_SANITIZED 1
#endif
#endif

namespace clirt_test {

// In a child only; a child that aborts leaves no core file behind either.
// Sanitizer runtimes map far more than any useful cap, so there the child
// goes without.
inline void capChildMemory(rlim_t bytes = rlim_t{1} << 30) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
#ifndef CLIRT_TEST_SANITIZED
  const rlimit cap{bytes, bytes};
  setrlimit(RLIMIT_DATA, &cap);
#else
  (void)bytes;
#endif
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_MEMORY_CAP_H
