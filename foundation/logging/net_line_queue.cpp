#include "foundation/logging/net_line_queue.h"

#include <cstddef>
#include <exception>
#include <utility>

namespace clirt {

namespace {

// Beyond these, lines give their memory back when cleared: a burst of long
// or tiny lines must not pin its buffers for the life of the device. The
// bytes kept hold a full backlog of usual lines.
constexpr std::size_t kKeptBytes = 256 * 1024;
constexpr std::size_t kKeptLines = 4096;

}  // namespace

bool NetLines::append(const char* data, std::size_t len) noexcept {
  const std::size_t before = m_bytes.size();
  try {
    m_bytes.append(data, len);
    m_lengths.push_back(len);
    return true;
  } catch (const std::exception&) {
    m_bytes.resize(before);
    return false;
  }
}

void NetLines::dropOldest() noexcept {
  m_firstByte += m_lengths[m_first];
  ++m_first;
  // Moving the rest to the front once as many lines were dropped as remain
  // keeps the cost per line constant.
  if (m_first >= lines()) {
    m_bytes.erase(0, m_firstByte);
    m_lengths.erase(m_lengths.begin(), m_lengths.begin() + static_cast<std::ptrdiff_t>(m_first));
    m_first = 0;
    m_firstByte = 0;
  }
}

void NetLines::clear() noexcept {
  m_first = 0;
  m_firstByte = 0;
  if (m_bytes.capacity() > kKeptBytes) {
    std::string().swap(m_bytes);
  } else {
    m_bytes.clear();
  }
  if (m_lengths.capacity() > kKeptLines) {
    std::vector<std::size_t>().swap(m_lengths);
  } else {
    m_lengths.clear();
  }
}

void NetLines::swap(NetLines& other) noexcept {
  m_bytes.swap(other.m_bytes);
  m_lengths.swap(other.m_lengths);
  std::swap(m_first, other.m_first);
  std::swap(m_firstByte, other.m_firstByte);
}

NetLineQueue::Push NetLineQueue::push(const char* data, std::size_t len) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!hasRoom()) {
    if (!m_congested) {
      return Push::kFull;
    }
    ++m_dropped;
    return Push::kDropped;
  }
  if (!m_queued.append(data, len)) {
    return Push::kNoMemory;
  }
  if (m_wakePending || m_queued.bytes() < kWakeBytes) {
    return Push::kQueued;
  }
  m_wakePending = true;
  return Push::kQueuedWake;
}

bool NetLineQueue::waitForRoom(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_mutex);
  ++m_waiting;
  m_space.wait_until(lock, deadline, [this] { return hasRoom() || m_closed || m_congested; });
  --m_waiting;
  if (hasRoom() || m_closed) {
    return true;
  }
  if (!m_congested) {
    // The others waiting give up with this one.
    m_congested = true;
    m_space.notify_all();
  }
  ++m_dropped;
  return false;
}

void NetLineQueue::takeAll(NetLines& lines) {
  bool waiters;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.swap(lines);
    m_wakePending = false;
    m_congested = false;
    waiters = m_waiting > 0;
  }
  if (waiters) {
    m_space.notify_all();
  }
}

void NetLineQueue::close() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
  }
  m_space.notify_all();
}

unsigned long long NetLineQueue::dropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dropped;
}

}  // namespace clirt
