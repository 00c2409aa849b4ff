// Log lines on their way from the logging threads to the network device's
// worker. The lines wait back to back in one buffer that the worker swaps out
// whole, so a logging call costs one short lock and a copy: no allocation
// once the buffers have grown, no lock held while the worker works through
// the lines, and a wake-up only once per quarter-full queue.
#ifndef CLIRT_FOUNDATION_LOGGING_NET_LINE_QUEUE_H
#define CLIRT_FOUNDATION_LOGGING_NET_LINE_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clirt {

// Log lines, oldest first, back to back in one buffer.
class NetLines {
 public:
  // False, with nothing appended, when memory ran out.
  bool append(const char* data, std::size_t len) noexcept;
  // Forgets the oldest line; there must be one.
  void dropOldest() noexcept;
  std::size_t lines() const { return m_lengths.size() - m_first; }
  bool empty() const { return lines() == 0; }
  // The bytes of every line.
  const char* data() const { return m_bytes.data() + m_firstByte; }
  std::size_t bytes() const { return m_bytes.size() - m_firstByte; }
  // Forgets every line; keeps the memory unless a burst of long lines grew it.
  void clear() noexcept;
  void swap(NetLines& other) noexcept;

  // Calls fn(data, len) for every line, oldest first.
  template <class Fn>
  void forEachLine(Fn&& fn) const {
    const char* data = this->data();
    for (std::size_t i = m_first; i < m_lengths.size(); ++i) {
      fn(data, m_lengths[i]);
      data += m_lengths[i];
    }
  }

 private:
  std::string m_bytes;
  std::vector<std::size_t> m_lengths;
  std::size_t m_first = 0;      // lines dropped from the front
  std::size_t m_firstByte = 0;  // and their bytes
};

// Kept on cache lines of its own: logging threads write it on every line,
// the worker only when it takes the lines.
class alignas(64) NetLineQueue {
 public:
  // A logging call waits for space while the queue holds this many bytes or
  // more; a single longer line is still taken whole.
  static constexpr std::size_t kFullBytes = 16384;
  // The worker is woken once the queue holds this many bytes, and only once
  // until it takes the lines; its timer takes smaller amounts every second.
  // A quarter leaves the worker three quarters of the queue to fill while it
  // wakes, so a thread logging flat out seldom finds the queue full.
  static constexpr std::size_t kWakeBytes = kFullBytes / 4;

  // The longest a caller waits for space before it drops its line.
  static constexpr std::chrono::milliseconds kPatience{1000};

  enum class Push {
    kQueued,
    kQueuedWake,  // queued; the caller wakes the worker
    kFull,        // not queued: the caller may wait for room and push again
    kDropped,     // not queued: a caller gave up on the full queue before
    kNoMemory
  };

  // Appends one line unless the queue is full; never waits. Once a caller
  // has given up waiting, the lines that find the queue full are dropped at
  // once until the worker takes the lines, so that callers logging one
  // after the other while the worker is held up do not each wait in turn.
  Push push(const char* data, std::size_t len);
  // Waits, until deadline at most, for room or for the queue to be closed;
  // then true, and the caller pushes again (to the device now installed).
  // False when the caller gives its line up, which is counted as dropped.
  bool waitForRoom(std::chrono::steady_clock::time_point deadline);
  // Worker: moves every queued line into lines, which must be empty, and
  // releases the callers waiting for space.
  void takeAll(NetLines& lines);
  // The device stops: no caller waits for room any longer.
  void close();
  // Lines dropped because the queue stayed full.
  unsigned long long dropped() const;

 private:
  bool hasRoom() const { return m_queued.bytes() < kFullBytes; }

  mutable std::mutex m_mutex;
  std::condition_variable m_space;
  NetLines m_queued;
  std::size_t m_waiting = 0;
  bool m_wakePending = false;
  bool m_congested = false;
  bool m_closed = false;
  unsigned long long m_dropped = 0;
};

// Hands one line over as a logging call does: offer() hands it over and
// gives back the queue that had no room for it (null once it is handled);
// that queue is waited on, at most patience in all, before the next offer.
template <class Offer>
void offerWithPatience(Offer&& offer,
                       std::chrono::steady_clock::duration patience = NetLineQueue::kPatience) {
  auto full = offer();
  if (full == nullptr) {
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (full != nullptr && full->waitForRoom(deadline)) {
    full = offer();
  }
}

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_NET_LINE_QUEUE_H
