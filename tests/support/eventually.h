// Waiting in a test for something another thread or process brings about.
#ifndef CLIRT_TESTS_SUPPORT_EVENTUALLY_H
#define CLIRT_TESTS_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <functional>
#include <thread>

namespace clirt_test {

// Polls until done() holds or a generous deadline passes.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_EVENTUALLY_H
