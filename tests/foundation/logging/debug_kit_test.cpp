/*
 * Drives the logging kit, its registry and the scope guard end to end, and checks the text and
 * levels that reach a recording device. A test takes a journal, logs through a kit or a guard, and
 * then reads back the journal's lines and levels in the order they were written. The sink and the
 * registry are process-wide singletons, so level changes, added modules and close() act on shared
 * state. The later tests cover lifetime and concurrency: guards that outlive the registry, and
 * threads racing to create or fill it.
 */
#include <clirt/debug_kit.h>
#include <clirt/debug_out.h>

#include "foundation/logging/log_stamp.h"
#include "support/log_lines.h"
#include "support/sink_probe.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

using clirt_test::record;

// Logs one line at every level through module 0.
void logEveryLevel() {
  // Id 0 is the built-in "unknown" module, so this works without registering anything. With
  // nothing filtered, the calls below give levels 1, 2, 3, 4, 5 and 20 in that order.
  CZURDebugKit* kit = CZURDebugKitMgr::instance()->find(0);
  kit->critical(0, "f", 1, std::string("c"));
  kit->error(0, "f", 1, std::string("e"));
  kit->warn(0, "f", 1, std::string("w"));
  kit->info(0, "f", 1, std::string("i"));
  kit->debug(0, "f", 1, std::string("d"));
  kit->trace("t");
}

TEST(DebugKitLevels, OutputLevelDecidesWhichLinesAreWritten) {
  struct Case {
    int outputLevel;
    std::vector<int> written;
  };
  // A line is written when its level does not exceed the output level. Trace is 20, so 10 and 19
  // give the same lines as 5; 0 and -1 lie below critical (1) and write nothing.
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {4, {1, 2, 3, 4}},
      {5, {1, 2, 3, 4, 5}},
      {10, {1, 2, 3, 4, 5}},
      {19, {1, 2, 3, 4, 5}},
      {20, {1, 2, 3, 4, 5, 20}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    auto journal = record();
    // Set after the journal is taken, so the case's level is the one in force when the lines are
    // logged.
    CZURDebugOutProbe::setLevel(*CZURDebugOut::instance(), c.outputLevel);
    logEveryLevel();
    EXPECT_EQ(journal->levels, c.written) << "output level " << c.outputLevel;
  }
}

TEST(DebugKitLevels, DefaultLevelIsInfo) {
  // No level is set here: the four lines show that 4 is in force, which drops debug (5) and trace
  // (20).
  auto journal = record();
  logEveryLevel();
  EXPECT_EQ(journal->levels, (std::vector<int>{1, 2, 3, 4}));
}

TEST(DebugKitFormat, LineHasEveryFieldAndLevelText) {
  struct Case {
    // The exact pointer type picks the std::string overload where a method also has a form taking
    // a format and a va_list.
    void (CZURDebugKit::*fn)(unsigned long long, const char*, unsigned int, const std::string&);
    const char* text;
  };
  const Case cases[] = {{&CZURDebugKit::critical, "CRI"}, {&CZURDebugKit::error, "ERR"},
                        {&CZURDebugKit::warn, "WARN"},    {&CZURDebugKit::info, "INFO"},
                        {&CZURDebugKit::debug, "DBG"}};
  // At the default level of 4 the debug line would be dropped and its case would find no line.
  CZURDebugOutProbe::setLevel(*CZURDebugOut::instance(), 20);
  // A kit can log without being in the registry. Its name appears in the line, its id 7 does not.
  CZURDebugKit kit("mod", 7);
  const std::string ids =
      "[" + std::to_string(getpid()) + ":" +
      std::to_string(static_cast<unsigned long long>(pthread_self())) + "]";
  for (const Case& c : cases) {
    // The arguments are 2^64-2 and 2^32-1, which would come out wrong if printed as signed or
    // narrower types. The %s in the message must appear verbatim, which shows that this form does
    // not treat the text as a format.
    auto journal = record();
    (kit.*c.fn)(18446744073709551614ULL, "void f(int)", 4294967295U, "100%s done");
    ASSERT_EQ(journal->lines.size(), 1U) << c.text;
    const std::string& line = journal->lines[0];
    const std::regex form(R"(^\[\d{4}/\d{2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\])");
    EXPECT_TRUE(std::regex_search(line, form)) << line;
    const std::string rest = "[18446744073709551614][" + std::string(c.text) +
                             "][mod][void f(int),4294967295][]" + ids + " 100%s done\n";
    // Keeps the subtraction below from wrapping around on a short line, which would make substr
    // throw.
    ASSERT_GE(line.size(), rest.size());
    EXPECT_EQ(line.substr(line.size() - rest.size()), rest);
  }
}

TEST(DebugKitFormat, FormatFormExpandsArguments) {
  auto journal = record();
  CZURDebugKit kit("mod", 7);
  // The format form takes a va_list, which only a variadic function can build, hence this small
  // wrapper.
  auto call = [&kit](const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    kit.warn(3, "w", 9, fmt, args);
    va_end(args);
  };
  call("%s=%d", "x", 42);
  ASSERT_EQ(journal->lines.size(), 1U);
  EXPECT_NE(journal->lines[0].find("[3][WARN][mod][w,9][]"), std::string::npos);
  EXPECT_EQ(journal->lines[0].substr(journal->lines[0].size() - 6), " x=42\n");
}

TEST(DebugKitFormat, StampPadsOnlyYearAndMonth) {
  struct Case {
    const char* tz;
    int year, month, day, hour, minute, second;  // UTC
    const char* stamp;
  };
  // POSIX TZ offsets are positive west of Greenwich, so XYZ-1 adds an hour. In the last case 23:00
  // UTC on 31 December becomes 0:0:0 on 1 January 2025, carrying through day, month and year.
  const Case cases[] = {
      {"UTC0", 2024, 3, 7, 9, 5, 3, "[2024/03/7 9:5:3]"},
      {"UTC0", 2024, 12, 25, 23, 59, 59, "[2024/12/25 23:59:59]"},
      // Local time, not UTC: one hour east of Greenwich.
      {"XYZ-1", 2024, 3, 7, 8, 5, 3, "[2024/03/7 9:5:3]"},
      {"XYZ-1", 2024, 12, 31, 23, 0, 0, "[2025/01/1 0:0:0]"},
  };
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    tm utc{};
    // A tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    utc.tm_year = c.year - 1900;
    utc.tm_mon = c.month - 1;
    utc.tm_mday = c.day;
    utc.tm_hour = c.hour;
    utc.tm_min = c.minute;
    utc.tm_sec = c.second;
    char buf[clirt::kLogStampSize];
    // timegm reads the fields as UTC whatever TZ says; mktime would apply the zone here and cancel
    // the shift under test. The returned length bounds the string, so no terminator is relied on.
    const size_t n = clirt::formatLogStamp(buf, timegm(&utc));
    EXPECT_EQ(std::string(buf, n), c.stamp) << c.tz;
  }
}

TEST(DebugKitFormat, LineStampFollowsProcessTimeZone) {
  auto journal = record();
  const auto stampHour = [&journal](const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
    CZURDebugKitMgr::instance()->find(0)->info(0, "f", 1, std::string("x"));
    std::smatch m;
    // The match results point into this string, so it needs a name that lives until the hour is
    // read.
    const std::string line = journal->lines.back();
    EXPECT_TRUE(std::regex_search(line, m, std::regex(R"(^\[\d{4}/\d{2}/\d+ (\d+):)")));
    return std::stoi(m[1]);
  };
  // Twelve hours apart, so the hours differ by 12 mod 24 (unless the
  // minute rolled over between the two lines, which the loop retries).
  for (int attempt = 0; attempt < 3; ++attempt) {
    // AAA6 is six hours behind UTC and BBB-6 six ahead. At 02:00 UTC the first gives 20 and the
    // second 8, and (20 + 12) % 24 is 8.
    const int west = stampHour("AAA6");
    const int east = stampHour("BBB-6");
    if ((west + 12) % 24 == east) {
      return;
    }
  }
  ADD_FAILURE() << "stamp does not follow TZ";
}

TEST(DebugKitFormat, LongMessagesStayWhole) {
  auto journal = record();
  CZURDebugKit kit("mod", 7);
  const std::string big(5000, 'x');
  kit.info(0, "f", 1, big);
  auto call = [&kit](const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    kit.info(0, "f", 1, fmt, args);
    va_end(args);
  };
  call("<%s>", big.c_str());
  std::ostringstream os;
  kit.makeLog(os, 0, "INFO", "f", 1, big);
  ASSERT_EQ(journal->lines.size(), 2U);
  // 5002 is the 5000 characters plus the leading space and the newline; the format form adds two
  // angle brackets, hence 5004. makeLog writes to the given stream instead of the sink, so the
  // journal holds only two lines.
  EXPECT_EQ(journal->lines[0].substr(journal->lines[0].size() - 5002), " " + big + "\n");
  EXPECT_EQ(journal->lines[1].substr(journal->lines[1].size() - 5004), " <" + big + ">\n");
  EXPECT_EQ(os.str().substr(os.str().size() - 5002), " " + big + "\n");
}

TEST(DebugKitFormat, ForkedChildLogsItsOwnProcessId) {
  auto journal = record();
  // Logging before the fork matters: a process id remembered from this line would show up wrongly
  // in the child's line.
  CZURDebugKitMgr::instance()->find(0)->info(0, "f", 1, std::string("parent"));
  const std::string parentIds = "][][" + std::to_string(getpid()) + ":";
  ASSERT_NE(journal->lines.at(0).find(parentIds), std::string::npos);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CZURDebugKitMgr::instance()->find(0)->info(0, "f", 1, std::string("child"));
    const std::string childIds = "][][" + std::to_string(getpid()) + ":";
    // The child inherits a copy of the journal, so it expects the parent's line plus its own. It
    // reports through its exit code, and _exit keeps it from running the parent's exit handlers or
    // the remaining tests.
    _exit(journal->lines.size() == 2 && journal->lines[1].find(childIds) != std::string::npos
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DebugKitTrace, UnregisteredModuleTracesAsUnknown) {
  CZURDebugOutProbe::setLevel(*CZURDebugOut::instance(), 20);
  auto journal = record();
  { CZURDebugKitGuard guard(42, "getFileFromSftp"); }
  ASSERT_EQ(journal->lines.size(), 2U);
  // Trace lines carry no caller details: the number is 2^64-1, the function is empty and the line
  // is 0.
  const std::string tail = "[18446744073709551615][TRACE][unknown][,0][][" +
                           std::to_string(getpid()) + ":" +
                           std::to_string(static_cast<unsigned long long>(pthread_self())) +
                           "] ";
  const std::regex stamp(R"(^\[\d{4}/\d{2}/\d+ \d+:\d+:\d+\])");
  EXPECT_EQ(std::regex_replace(journal->lines[0], stamp, ""),
            tail + "enter getFileFromSftp...\n");
  EXPECT_EQ(std::regex_replace(journal->lines[1], stamp, ""),
            tail + "leave getFileFromSftp: OK\n");
  EXPECT_EQ(journal->levels, (std::vector<int>{20, 20}));
}

TEST(DebugKitTrace, GuardOutcome) {
  ASSERT_TRUE(CZURDebugKitMgr::instance()->add(new CZURDebugKit("sftp", 2)));
  CZURDebugOutProbe::setLevel(*CZURDebugOut::instance(), 20);
  auto journal = record();
  {
    CZURDebugKitGuard guard(2, "op");
    guard.info(5, "void op()", 10, "%s", "fine");
  }
  {
    CZURDebugKitGuard guard(2, "op");
    // An error marks the guard as failed for good; the info line after it does not turn the
    // outcome back to OK.
    guard.error(6, "void op()", 11, "failed %d", 3);
    guard.info(0, "void op()", 12, "%s", "after");
  }
  // The first guard writes enter, info and leave (0 to 2), the second enter, error, info and leave
  // (3 to 6).
  ASSERT_EQ(journal->lines.size(), 7U);
  EXPECT_NE(journal->lines[1].find("[5][INFO][sftp][void op(),10][]"), std::string::npos);
  EXPECT_NE(journal->lines[2].find("] leave op: OK\n"), std::string::npos);
  EXPECT_NE(journal->lines[4].find("[6][ERR][sftp][void op(),11][]"), std::string::npos);
  EXPECT_NE(journal->lines[4].find("] failed 3\n"), std::string::npos);
  EXPECT_NE(journal->lines[6].find("] leave op: NOK\n"), std::string::npos);
}

TEST(DebugKitTrace, TracesBelowLevelLeaveOnlyErrorAndInfo) {
  auto journal = record();
  {
    CZURDebugKitGuard guard(0, "op");
    guard.error(0, "f", 1, "%s", "bad");
  }
  EXPECT_EQ(journal->levels, (std::vector<int>{2}));
}

TEST(DebugKitMgr, UnknownModuleAddAndClose) {
  CZURDebugKitMgr* mgr = CZURDebugKitMgr::instance();
  // find never yields null for an unregistered id but falls back to the module with id 0.
  EXPECT_EQ(mgr->find(5)->name(), "unknown");
  EXPECT_EQ(mgr->find(5), mgr->find(0));
  EXPECT_FALSE(mgr->add(nullptr));
  auto* kit = new CZURDebugKit("five", 5);
  EXPECT_TRUE(mgr->add(kit));
  CZURDebugKit again("again", 5);
  EXPECT_FALSE(mgr->add(&again));
  // Id 0 is already taken by "unknown". Both refused kits live on the stack, so a registry that
  // kept either would hold a dangling pointer after the test.
  CZURDebugKit zero("zero", 0);
  EXPECT_FALSE(mgr->add(&zero));
  EXPECT_EQ(mgr->find(5), kit);
  EXPECT_EQ(mgr->find(0)->name(), "unknown");
  CZURDebugKitMgr::close();
  EXPECT_EQ(CZURDebugKitMgr::pInstance_.load(), nullptr);
  // close() dropped the registry together with kit, which must not be used from here on. The next
  // instance() builds a new one that no longer knows id 5.
  CZURDebugKit* fresh = CZURDebugKitMgr::instance()->find(5);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->name(), "unknown");
  EXPECT_EQ(fresh->id(), 0);
}

// A guard alive across close() (traces on: its module found at once; off:
// found on its first line) writes nothing more and builds no registry; its
// module, a host's, was deleted with the registry.
TEST(DebugKitMgr, GuardThatOutlivesCloseWritesNothing) {
  for (const int level : {DBG_LEVEL_TRACE, DBG_LEVEL_INFO}) {
    auto journal = clirt_test::recordLog(level);
    ASSERT_TRUE(CZURDebugKitMgr::instance()->add(new CZURDebugKit("host", 7)));
    {
      CZURDebugKitGuard guard(7, "outlives");
      // One line at trace level, the guard's enter, and none at info level.
      const size_t before = journal->lines.size();
      CZURDebugKitMgr::close();
      guard.info(0, "f", 1, "%s", "after close");
      guard.error(0, "f", 2, "%s", "after close");
      EXPECT_EQ(guard.kit(), nullptr);
      EXPECT_EQ(journal->lines.size(), before) << "level " << level;
    }
    // Checked after the block because the guard's destructor must stay silent too, and must not
    // bring the registry back.
    EXPECT_EQ(clirt_test::allLines(*journal).find("after close"), std::string::npos);
    EXPECT_EQ(clirt_test::allLines(*journal).find("leave outlives"), std::string::npos);
    EXPECT_EQ(CZURDebugKitMgr::pInstance_.load(), nullptr) << "level " << level;
    {
      CZURDebugKitGuard fresh(7, "fresh");
      fresh.info(0, "f", 3, "%s", "new registry");
    }
    EXPECT_NE(clirt_test::allLines(*journal).find("[INFO][unknown][f,3][]"), std::string::npos);
  }
}

// A class derived from the guard and built against the first header keeps
// its members in the guard's tail padding, from byte 49 (past m_traced) on:
// what it writes there must not change what the guard does.
TEST(DebugKitTrace, DerivedMembersInTheTailPaddingLeaveTheGuardAlone) {
  constexpr size_t kFirstLayoutDataEnd = 49;
  auto journal = clirt_test::recordLog(DBG_LEVEL_TRACE);
  // Raw storage lets the test overwrite the padding bytes directly. The guard is built in place,
  // so its destructor is called by hand below, and that call writes the leave line.
  alignas(CZURDebugKitGuard) unsigned char storage[sizeof(CZURDebugKitGuard)];
  auto* guard = new (storage) CZURDebugKitGuard(0, "derived");
  std::memset(storage + kFirstLayoutDataEnd, 0xA5, sizeof storage - kFirstLayoutDataEnd);
  guard->info(0, "f", 1, "%s", "from a derived trace");
  guard->~CZURDebugKitGuard();
  const std::string lines = clirt_test::allLines(*journal);
  EXPECT_NE(lines.find("] from a derived trace\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("] leave derived: OK\n"), std::string::npos) << lines;
}

// Runs body on several threads released at the same moment.
void raceThreads(const std::function<void(int)>& body) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      // Each thread counts itself in and spins until all eight have arrived, so the bodies overlap
      // as much as possible. Callers size their arrays to the same eight, since body receives
      // indexes 0 to 7.
      while (ready.load() < kThreads) {
      }
      body(i);
    });
  }
  for (auto& t : threads) {
    t.join();
  }
}

TEST(DebugKitMgr, ConcurrentFirstUseCreatesOneOfEach) {
  std::vector<CZURDebugKitMgr*> mgrs(8);
  std::vector<CZURDebugOut*> sinks(8);
  raceThreads([&](int i) {
    mgrs[i] = CZURDebugKitMgr::instance();
    sinks[i] = CZURDebugOut::instance();
  });
  EXPECT_EQ(std::set<CZURDebugKitMgr*>(mgrs.begin(), mgrs.end()).size(), 1U);
  EXPECT_EQ(std::set<CZURDebugOut*>(sinks.begin(), sinks.end()).size(), 1U);
}

TEST(DebugKitMgr, ConcurrentAddOfOneIdAcceptsExactlyOne) {
  std::vector<CZURDebugKit*> kits;
  for (int i = 0; i < 8; ++i) {
    kits.push_back(new CZURDebugKit("k" + std::to_string(i), 9));
  }
  std::atomic<int> accepted{0};
  // Elements are char because vector<bool> packs bits, and threads writing neighbouring slots
  // would then race.
  std::vector<char> won(8);
  raceThreads([&](int i) {
    won[i] = CZURDebugKitMgr::instance()->add(kits[i]);
    accepted += won[i] ? 1 : 0;
  });
  EXPECT_EQ(accepted.load(), 1);
  for (int i = 0; i < 8; ++i) {
    if (won[i]) {
      EXPECT_EQ(CZURDebugKitMgr::instance()->find(9), kits[i]);
    } else {
      // A refused kit still belongs to the caller; the accepted one is left to the registry.
      delete kits[i];
    }
  }
}

}  // namespace
