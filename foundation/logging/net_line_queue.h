// Log lines on their way from the logging threads to the network device's
// worker. The lines wait back to back in one buffer that the worker swaps out
// whole, so a logging call costs one short lock and a copy: no allocation
// once the buffers have grown, no lock held while the worker works through
// the lines, and a wake-up only once per half-full queue.
#ifndef CLIRT_FOUNDATION_LOGGING_NET_LINE_QUEUE_H
#define CLIRT_FOUNDATION_LOGGING_NET_LINE_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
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
  static constexpr std::size_t kWakeBytes = kFullBytes / 2;

  enum class Push {
    kQueued,
    kQueuedWake,  // queued; the caller wakes the worker
    kDropped,     // the queue stayed full
    kNoMemory
  };

  // Appends one line, waiting at most patience while the queue is full. A
  // call that gives up drops its line, and so does every later call that
  // finds the queue full, without waiting, until the worker takes the lines:
  // calls queued one behind the other then wait little more than patience.
  Push push(const char* data, std::size_t len, std::chrono::milliseconds patience);
  // Worker: moves every queued line into lines, which must be empty, and
  // releases the callers waiting for space.
  void takeAll(NetLines& lines);
  // Lines dropped because the queue stayed full.
  unsigned long long dropped() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_space;
  NetLines m_queued;
  std::size_t m_waiting = 0;
  bool m_wakePending = false;
  bool m_congested = false;
  unsigned long long m_dropped = 0;
};

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_NET_LINE_QUEUE_H
