// How a cost grows with its input: the same work timed at two sizes in one
// run, given as the ratio of the two times. No absolute time is asserted,
// so a loaded machine slows both sides alike.
#ifndef CLIRT_TESTS_SUPPORT_GROWTH_H
#define CLIRT_TESTS_SUPPORT_GROWTH_H

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace clirt_test {

// The seconds one call of work takes: calls repeat until they fill 20 ms,
// and the fastest of three such rounds counts (a round that takes a second
// is enough on its own).
template <class Work>
double secondsPerCall(Work& work) {
  using Clock = std::chrono::steady_clock;
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    const Clock::time_point t0 = Clock::now();
    long calls = 0;
    double elapsed = 0;
    do {
      work();
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (elapsed < 0.02);
    const double perCall = elapsed / static_cast<double>(calls);
    best = round == 0 ? perCall : std::min(best, perCall);
    if (elapsed > 1.0) {
      break;
    }
  }
  return best;
}

// Lets the allocator keep what a call frees for the next call. Left to
// itself, glibc hands large blocks back to the kernel after each call, and
// the next call pays page faults for fresh memory that a small size, whose
// blocks stay in the heap, never pays: the ratio would tell about the
// allocator, not about the work. (Sanitizer allocators ignore this.)
inline void keepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// How many times longer the work takes at size big than at size small;
// make(n) gives the work for size n, a callable that does it once (setting
// up its input is not timed). Linear work gives about big / small.
template <class Make>
double growth(std::size_t small, std::size_t big, Make make) {
  keepFreedMemory();
  auto smallWork = make(small);
  auto bigWork = make(big);
  return secondsPerCall(bigWork) / secondsPerCall(smallWork);
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_GROWTH_H
