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
#include <ctime>
#include <mutex>

namespace clirt {

namespace {

// Writes value in decimal, at least width digits; returns the end.
char* putDecimal(char* out, int value, int width) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  // to_chars does not pad, so missing zeros go first: 7 with width 2 gives pad 1 and "07". Longer
  // values are written whole.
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

// What the local time of a second depends on besides the second: the zone
// that the C library's last tzset read, seen through the offset, daylight
// flag and names it leaves. Read without the library's lock: a value read
// while another thread changes the zone only makes the cache miss.
struct ZoneKey {
  long westOfUtc;
  int daylightRule;
  const char* names[2];

  static ZoneKey current() {
    return {__atomic_load_n(&timezone, __ATOMIC_RELAXED),
            __atomic_load_n(&daylight, __ATOMIC_RELAXED),
            {__atomic_load_n(&tzname[0], __ATOMIC_RELAXED),
             __atomic_load_n(&tzname[1], __ATOMIC_RELAXED)}};
  }
  bool operator==(const ZoneKey& other) const {
    return westOfUtc == other.westOfUtc && daylightRule == other.daylightRule &&
           names[0] == other.names[0] && names[1] == other.names[1];
  }
  // Whether local names its time as a zone of this key does: the zone name
  // of its daylight flag (the C library hands out one pointer per name) and,
  // for standard time, the standard offset. A zone that another thread
  // installs and replaces again while localtime_r runs leaves the key as it
  // was; what that zone gave fails here unless it shares these with the
  // key's zone.
  bool named(const tm& local) const {
    if (local.tm_isdst > 0) {
      return daylightRule != 0 && local.tm_zone == names[1];
    }
    return local.tm_zone == names[0] && local.tm_gmtoff == -westOfUtc;
  }
};

// The stamp of the second this thread formatted last: a thread writes many
// lines a second, and localtime_r is the dearest part of a line. Per
// thread, so lines formatted on many threads at once share nothing. Any
// other second (the clock going back included) or zone formats afresh; a
// new zone that leaves offset, flag and names as they were shows from the
// next second on.
struct StampCache {
  bool valid;
  time_t secs;
  ZoneKey zone;
  std::size_t size;
  char text[kLogStampSize];
};
thread_local StampCache stampCache;

// The one call into the C library's zone state for a stamp, kept on its own
// so that whatever must be held around localtime_r is taken here only.
tm localTimeOf(time_t secs) {
  tm local{};
  forkSafeLocalTime(&secs, &local);
  return local;
}

std::size_t writeStamp(char* buf, const tm& local) {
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

}  // namespace

pid_t processId() { return cachedProcessId(); }

std::size_t formatLogStamp(char* buf, time_t secs) {
  StampCache& cache = stampCache;
  const ZoneKey zone = ZoneKey::current();
  if (cache.valid && cache.secs == secs && cache.zone == zone) {
    std::memcpy(buf, cache.text, cache.size);
    return cache.size;
  }
  const tm local = localTimeOf(secs);
  const std::size_t size = writeStamp(buf, local);
  // Kept only when the key stood still while the stamp was worked out and
  // the stamp is one of the key's zone.
  cache.valid = ZoneKey::current() == zone && zone.named(local);
  if (cache.valid) {
    cache.secs = secs;
    cache.zone = zone;
    cache.size = size;
    std::memcpy(cache.text, buf, size);
  }
  return size;
}

void LogLine::grow(std::size_t extra) {
  // Doubles until the request fits: 1000 bytes used plus 1200 extra need 2200, so 1024 becomes
  // 2048 and then 4096.
  std::size_t capacity = m_capacity * 2;
  while (capacity < m_size + extra) {
    capacity *= 2;
  }
  auto bigger = std::make_unique<char[]>(capacity);
  std::memcpy(bigger.get(), m_data, m_size);
  // Frees the previous heap block, which m_data may still point into, so the copy must come first.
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
  // The first vsnprintf uses up args; the retry needs its own copy.
  va_list again;
  va_copy(again, args);
  const std::size_t room = m_capacity - m_size;
  const int n = vsnprintf(m_data + m_size, room, fmt, args);
  bool ok = n >= 0;
  // n excludes the NUL, so n equal to room is already truncated: room 24 holds 23 characters.
  if (ok && static_cast<std::size_t>(n) >= room) {
    reserve(static_cast<std::size_t>(n) + 1);
    ok = vsnprintf(m_data + m_size, m_capacity - m_size, fmt, again) == n;
  }
  va_end(again);
  // The size moves only on success, so bytes left by a failed expansion are never counted.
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
