// The time stamp of a log line, which a thread works out once a second:
// what it writes must be what working it out afresh gives.
#include "foundation/logging/log_stamp.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the stand-in localtime_r below does besides passing the call on.
thread_local int localTimeCalls = 0;
// A zone that another thread installs for the length of the next call on
// this thread, putting the old zone back before the call returns: the
// A -> B -> A that a host's tzset calls can make while a stamp is worked
// out, here at a chosen moment.
thread_local const char* zoneDuringNextCall = nullptr;

void useZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace

// Stands in for the C library's localtime_r in this program: counts the
// calls and, when a test asks, changes the zone around one of them.
extern "C" struct tm* localtime_r(const time_t* secs, struct tm* out) noexcept {
  using LocalTime = struct tm* (*)(const time_t*, struct tm*);
  static const auto real = reinterpret_cast<LocalTime>(dlsym(RTLD_NEXT, "localtime_r"));
  ++localTimeCalls;
  const char* during = zoneDuringNextCall;
  if (during == nullptr) {
    return real(secs, out);
  }
  zoneDuringNextCall = nullptr;
  const std::string before = std::getenv("TZ");
  useZone(during);
  struct tm* result = real(secs, out);
  useZone(before.c_str());
  return result;
}

namespace {

// Sets the process's zone for the life of the object, then restores it.
class ZoneForTest {
 public:
  explicit ZoneForTest(const char* zone) {
    const char* old = std::getenv("TZ");
    m_hadOld = old != nullptr;
    if (m_hadOld) {
      m_old = old;
    }
    use(zone);
  }
  ~ZoneForTest() {
    if (m_hadOld) {
      use(m_old.c_str());
    } else {
      unsetenv("TZ");
      tzset();
    }
  }
  static void use(const char* zone) { useZone(zone); }

 private:
  bool m_hadOld = false;
  std::string m_old;
};

std::string stamp(time_t secs) {
  char buf[clirt::kLogStampSize];
  return std::string(buf, clirt::formatLogStamp(buf, secs));
}

// The stamp as the line format describes it, from localtime_r.
std::string freshStamp(time_t secs) {
  tm local{};
  localtime_r(&secs, &local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%04d/%02d/%d %d:%d:%d]", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

// 2024-03-31 01:00:00 UTC, when central European summer time begins.
constexpr time_t kSummerTimeStarts = 1711846800;

TEST(LogStamp, SameAsWorkedOutAfreshAcrossSecondsAndAClockGoingBack) {
  const ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const time_t t = kSummerTimeStarts;
  // Forward over the change of offset, back over it, a day back, and each
  // second twice in a row.
  const std::vector<time_t> seconds = {t - 2, t - 1, t,      t + 1,     t + 2, t + 1,
                                       t,     t - 1, t - 60, t - 86400, t,     t + 3600};
  for (const time_t secs : seconds) {
    EXPECT_EQ(stamp(secs), freshStamp(secs)) << secs;
    EXPECT_EQ(stamp(secs), freshStamp(secs)) << secs;
  }
  EXPECT_EQ(stamp(t - 1), "[2024/03/31 1:59:59]");
  EXPECT_EQ(stamp(t), "[2024/03/31 3:0:0]");
}

TEST(LogStamp, NewZoneShowsWithinTheSameSecond) {
  const ZoneForTest zone("UTC0");
  const time_t t = kSummerTimeStarts;
  EXPECT_EQ(stamp(t), "[2024/03/31 1:0:0]");
  ZoneForTest::use("XYZ-1");
  EXPECT_EQ(stamp(t), "[2024/03/31 2:0:0]");
  ZoneForTest::use("XYZ+1");
  EXPECT_EQ(stamp(t), "[2024/03/31 0:0:0]");
}

// Lines are formatted outside every lock: threads that format stamps at
// once each get the right one.
TEST(LogStamp, ThreadsFormattingAtOnceGetTheirOwnSeconds) {
  const ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const time_t t = kSummerTimeStarts - 2;
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back(freshStamp(t + i));
  }
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < wrong.size(); ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < 20000; ++i) {
        // Runs within one second, forward and then back to the first.
        const int offset = (i / (3 + static_cast<int>(k))) % 5;
        if (stamp(t + offset) != expected[static_cast<std::size_t>(offset)]) {
          ++wrong[k];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

// A zone changed by another thread while lines are formatted: every stamp
// is the second in one zone or the other, never a mixture.
TEST(LogStamp, ZoneChangingWhileThreadsFormat) {
  const ZoneForTest zone("AAA0");
  const time_t t = kSummerTimeStarts;
  const std::string inFirst = "[2024/03/31 1:0:0]";
  const std::string inSecond = "[2024/03/31 2:0:0]";
  std::atomic<bool> done{false};
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < wrong.size(); ++k) {
    threads.emplace_back([&, k] {
      while (!done.load()) {
        const std::string s = stamp(t);
        if (s != inFirst && s != inSecond) {
          ++wrong[k];
        }
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    ZoneForTest::use(i % 2 == 0 ? "BBB-1" : "AAA0");
  }
  done = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

// A stamp worked out while another zone stood (and went again) is that
// zone's, but it is not kept: the next stamp of the same second is the
// zone's that stands now. Each second is new to the thread's cache.
TEST(LogStamp, StampOfAZoneThatCameAndWentIsNotKept) {
  struct Case {
    const char* zone;
    const char* during;
  };
  const Case cases[] = {
      {"AAA0", "BBB-1"},                                            // other name
      {"AAA0", "AAA-1"},                                            // other offset
      {"AAA0", "AAA0BBB,M3.5.0,M10.5.0/3"},                         // daylight time
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1XYZ,M3.5.0,M10.5.0/3"},  // its name
      {"CET-1CEST,M3.5.0,M10.5.0/3", "XYZ-1"},
  };
  time_t secs = kSummerTimeStarts + 7200;
  for (const Case& c : cases) {
    const ZoneForTest zone(c.zone);
    ++secs;
    zoneDuringNextCall = c.during;
    stamp(secs);
    EXPECT_EQ(stamp(secs), freshStamp(secs)) << c.zone << " with " << c.during << " between";
  }
}

// The second line of a second costs no localtime_r in the zones a host
// runs in: daylight time or not, offsets of half an hour, daylight time
// that is winter time, zone files where the system has them.
TEST(LogStamp, SecondLineOfASecondReusesTheStamp) {
  std::vector<std::string> zones = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3",
                                    "IST-1GMT0,M10.5.0,M3.5.0/1", "<+0530>-5:30",
                                    "LHST-10:30LHDT-11,M10.1.0,M4.1.0"};
  for (const char* file : {"Europe/Berlin", "Europe/Dublin", "America/New_York", "Asia/Kolkata"}) {
    if (access(("/usr/share/zoneinfo/" + std::string(file)).c_str(), R_OK) == 0) {
      zones.push_back(file);
    }
  }
  const time_t summer = kSummerTimeStarts + 86400 * 60;
  const time_t winter = kSummerTimeStarts - 86400 * 60;
  time_t fresh = 0;  // makes every second new to the cache
  for (const std::string& name : zones) {
    const ZoneForTest zone(name.c_str());
    for (const time_t base : {summer, winter}) {
      // A zone file's first conversion of a time may change what tzset
      // left (names, offset, flag) to what holds at that time.
      stamp(base);
      const time_t secs = base + ++fresh;
      const std::string first = stamp(secs);
      const int calls = localTimeCalls;
      EXPECT_EQ(stamp(secs), first);
      EXPECT_EQ(localTimeCalls, calls) << name << " at " << secs;
      EXPECT_EQ(first, freshStamp(secs)) << name << " at " << secs;
    }
  }
}

}  // namespace
