// The hand-over between logging threads and the network device's worker.
#include "foundation/logging/net_line_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using clirt::NetLineQueue;
using clirt::NetLines;
using Push = NetLineQueue::Push;
using namespace std::chrono;

std::vector<std::string> linesOf(const NetLines& lines) {
  std::vector<std::string> out;
  lines.forEachLine([&](const char* data, size_t len) { out.emplace_back(data, len); });
  return out;
}

// Pushes as a logging call does: when the queue is full, waits for room at
// most patience, pushing again after each wake-up.
Push push(NetLineQueue& queue, const std::string& line, milliseconds patience = seconds(1)) {
  Push result = Push::kDropped;
  clirt::offerWithPatience(
      [&]() -> NetLineQueue* {
        result = queue.push(line.data(), line.size());
        return result == Push::kFull ? &queue : nullptr;
      },
      patience);
  return result == Push::kFull ? Push::kDropped : result;
}

void fill(NetLineQueue& queue) {
  const std::string line(4096, 'f');
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(push(queue, line), Push::kDropped);
  }
  ASSERT_EQ(queue.push("x", 1), Push::kFull);
}

TEST(NetLines, DropsTheOldestAndKeepsTheRestInOrder) {
  NetLines lines;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(lines.append(std::to_string(i).c_str(), 1));
  }
  for (int i = 0; i < 6; ++i) {  // past half: the rest moves to the front
    lines.dropOldest();
  }
  EXPECT_EQ(linesOf(lines), (std::vector<std::string>{"6", "7", "8", "9"}));
  EXPECT_EQ(std::string(lines.data(), lines.bytes()), "6789");
  lines.append("ten", 3);
  lines.dropOldest();
  EXPECT_EQ(std::string(lines.data(), lines.bytes()), "789ten");
  EXPECT_EQ(lines.lines(), 4u);
  lines.clear();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.bytes(), 0u);
}

TEST(NetLineQueue, WakesOnceAtTheWakeMarkAndTakesLongLinesWhole) {
  NetLineQueue queue;
  const std::string line(1000, 'a');
  std::vector<Push> results;
  for (int i = 0; i < 10; ++i) {
    results.push_back(push(queue, line));
  }
  // The line that brings the queue to kWakeBytes wakes the worker; the later
  // ones find a wake-up pending.
  const std::size_t waking = (NetLineQueue::kWakeBytes + line.size() - 1) / line.size() - 1;
  ASSERT_LT(waking, results.size());
  EXPECT_EQ(std::count(results.begin(), results.end(), Push::kQueuedWake), 1);
  EXPECT_EQ(results[waking], Push::kQueuedWake);

  NetLines taken;
  queue.takeAll(taken);
  EXPECT_EQ(taken.lines(), 10u);
  const std::string longer(NetLineQueue::kFullBytes + 100, 'b');
  EXPECT_EQ(push(queue, longer), Push::kQueuedWake);  // a wake-up again after the take
  NetLines next;
  queue.takeAll(next);
  EXPECT_EQ(linesOf(next), (std::vector<std::string>{longer}));
}

// A full queue makes one call wait for its patience; after it gave up, the
// calls that find the queue still full drop at once, until the worker takes
// the lines. A waiting call is released as soon as the lines are taken.
TEST(NetLineQueue, FullQueueWaitsOnceThenDropsUntilTaken) {
  NetLineQueue queue;
  const std::string line(4096, 'f');
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(push(queue, line), Push::kDropped);
  }
  auto t0 = steady_clock::now();
  EXPECT_EQ(push(queue, line, milliseconds(200)), Push::kDropped);
  EXPECT_GE(steady_clock::now() - t0, milliseconds(190));
  t0 = steady_clock::now();
  EXPECT_EQ(push(queue, line, seconds(5)), Push::kDropped);
  EXPECT_LT(steady_clock::now() - t0, seconds(1));
  EXPECT_EQ(queue.dropped(), 2u);

  NetLines taken;
  queue.takeAll(taken);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(push(queue, line), Push::kDropped);  // waits again once full
  }
  std::atomic<bool> done{false};
  Push late = Push::kDropped;
  std::thread waiter([&] {
    late = push(queue, "late\n", seconds(20));
    done = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(done.load());
  t0 = steady_clock::now();
  NetLines again;
  queue.takeAll(again);
  waiter.join();
  EXPECT_LT(steady_clock::now() - t0, seconds(10));
  EXPECT_EQ(late, Push::kQueued);
  EXPECT_EQ(again.lines(), 4u);
  EXPECT_EQ(queue.dropped(), 2u);
}

// Callers wait for room side by side; when one gives up, the others give up
// with it, and closing the queue sends every waiter on at once.
TEST(NetLineQueue, WaitersGiveUpTogetherAndCloseReleasesThem) {
  NetLineQueue queue;
  fill(queue);
  std::vector<Push> results(3, Push::kQueued);
  auto t0 = steady_clock::now();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back(
        [&, i] { results[i] = push(queue, "w\n", i == 0 ? milliseconds(200) : seconds(20)); });
  }
  for (auto& w : waiters) {
    w.join();
  }
  EXPECT_LT(steady_clock::now() - t0, seconds(10));
  EXPECT_EQ(results, std::vector<Push>(3, Push::kDropped));
  EXPECT_EQ(queue.dropped(), 3u);

  NetLines taken;
  queue.takeAll(taken);
  fill(queue);
  std::atomic<bool> released{false};
  std::thread waiter([&] { released = queue.waitForRoom(steady_clock::now() + seconds(20)); });
  std::this_thread::sleep_for(milliseconds(100));
  t0 = steady_clock::now();
  queue.close();
  waiter.join();
  EXPECT_TRUE(released.load());
  EXPECT_LT(steady_clock::now() - t0, seconds(10));
}

// Four threads log while the worker takes the lines: every line arrives
// once, whole, and each thread's lines in the order it logged them.
TEST(NetLineQueue, ConcurrentLinesArriveWholeAndInOrder) {
  NetLineQueue queue;
  const int kThreads = 4;
  const int kLines = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = std::to_string(t) + ":" + std::to_string(i) + "\n";
        ASSERT_NE(push(queue, line, seconds(30)), Push::kDropped);
      }
    });
  }
  std::vector<int> next(kThreads, 0);
  int received = 0;
  bool whole = true;
  NetLines taken;
  const auto deadline = steady_clock::now() + seconds(60);
  while (received < kThreads * kLines && steady_clock::now() < deadline) {
    queue.takeAll(taken);
    taken.forEachLine([&](const char* data, size_t len) {
      const std::string line(data, len);
      const size_t colon = line.find(':');
      const int t = std::stoi(line.substr(0, colon));
      whole = whole && line.back() == '\n' && std::stoi(line.substr(colon + 1)) == next[t];
      ++next[t];
      ++received;
    });
    taken.clear();
    std::this_thread::yield();
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_TRUE(whole);
  EXPECT_EQ(received, kThreads * kLines);
  EXPECT_EQ(queue.dropped(), 0u);
}

}  // namespace
