#include "foundation/logging/log_line.h"

#include "foundation/logging/fork_safe_section.h"
#include "foundation/logging/log_stamp.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace clirt {

namespace {

// Writes value in decimal, at least width digits; returns the end.
char* putDecimal(char* out, int value, int width) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (int pad = width - static_cast<int>(result.ptr - digits); pad > 0; --pad) {
    *out++ = '0';
  }
  std::memcpy(out, digits, static_cast<std::size_t>(result.ptr - digits));
  return out + (result.ptr - digits);
}

// getpid is a system call on every line otherwise. The cache is cleared in
// the child of every fork, so a child logs its own id.
std::atomic<pid_t> cachedPid{0};
std::once_flag atforkOnce;

void forgetPid() { cachedPid.store(0, std::memory_order_relaxed); }

pid_t cachedProcessId() {
  pid_t pid = cachedPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    std::call_once(atforkOnce, [] { pthread_atfork(nullptr, nullptr, forgetPid); });
    pid = getpid();
    cachedPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace

pid_t processId() { return cachedProcessId(); }

std::size_t formatLogStamp(char* buf, time_t secs) {
  tm local{};
  forkSafeLocalTime(&secs, &local);
  const int year = local.tm_year + 1900;
  if (year < 0) {  // keeps printf's sign-and-padding form for the odd case
    const int n = snprintf(buf, kLogStampSize, "[%04d/%02d/%d %d:%d:%d]", year, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
  char* out = buf;
  *out++ = '[';
  out = putDecimal(out, year, 4);
  *out++ = '/';
  out = putDecimal(out, local.tm_mon + 1, 2);
  *out++ = '/';
  out = putDecimal(out, local.tm_mday, 1);
  *out++ = ' ';
  out = putDecimal(out, local.tm_hour, 1);
  *out++ = ':';
  out = putDecimal(out, local.tm_min, 1);
  *out++ = ':';
  out = putDecimal(out, local.tm_sec, 1);
  *out++ = ']';
  return static_cast<std::size_t>(out - buf);
}

void LogLine::grow(std::size_t extra) {
  std::size_t capacity = m_capacity * 2;
  while (capacity < m_size + extra) {
    capacity *= 2;
  }
  auto bigger = std::make_unique<char[]>(capacity);
  std::memcpy(bigger.get(), m_data, m_size);
  m_heap = std::move(bigger);
  m_data = m_heap.get();
  m_capacity = capacity;
}

void LogLine::appendUnsigned(unsigned long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void LogLine::appendSigned(long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  append(digits, static_cast<std::size_t>(result.ptr - digits));
}

bool LogLine::appendFormat(const char* fmt, va_list args) {
  if (fmt == nullptr) {
    return false;
  }
  va_list again;
  va_copy(again, args);
  const std::size_t room = m_capacity - m_size;
  const int n = vsnprintf(m_data + m_size, room, fmt, args);
  bool ok = n >= 0;
  if (ok && static_cast<std::size_t>(n) >= room) {
    reserve(static_cast<std::size_t>(n) + 1);
    ok = vsnprintf(m_data + m_size, m_capacity - m_size, fmt, again) == n;
  }
  va_end(again);
  if (ok) {
    m_size += static_cast<std::size_t>(n);
  }
  return ok;
}

void appendLinePrefix(LogLine& line, unsigned long long logCode, const char* levelText,
                      const std::string& module, const char* where, unsigned int lineNo) {
  timeval now{};
  gettimeofday(&now, nullptr);
  char stamp[kLogStampSize];
  line.append(stamp, formatLogStamp(stamp, now.tv_sec));
  line.append('[');
  line.appendUnsigned(logCode);
  line.append("][", 2);
  line.append(levelText);
  line.append("][", 2);
  line.append(module);
  line.append("][", 2);
  line.append(where != nullptr ? where : "");
  line.append(',');
  line.appendUnsigned(lineNo);
  line.append("][][", 4);
  line.appendSigned(static_cast<long long>(cachedProcessId()));
  line.append(':');
  line.appendUnsigned(static_cast<unsigned long long>(pthread_self()));
  line.append("] ", 2);
}

}  // namespace clirt
