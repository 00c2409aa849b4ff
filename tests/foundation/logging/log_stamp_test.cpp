// The time stamp of a log line, which a thread works out once a second:
// what it writes must be what working it out afresh gives.
#include "foundation/logging/log_stamp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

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
  static void use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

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

}  // namespace
