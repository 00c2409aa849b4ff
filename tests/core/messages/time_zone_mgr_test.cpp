/*
 * Runs CTimeZoneMgr::useFile() on real files and checks its result, the pairs left in m_zoneMap
 * and the log. A test sets m_fileName and starts a journal with recordLog before the call, because
 * the lines it counts are written during that call. A file that cannot be opened gives false and
 * one warning, while a bad line in an opened file still gives true.
 */
#include <clirt/time_zone_mgr.h>

#include "support/files.h"
#include "support/log_lines.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace {

using clirt_test::countErrors;
using clirt_test::countLines;
using clirt_test::hasTrace;
using clirt_test::recordLog;

const char kWhere[] = "bool CTimeZoneMgr::useFile()";
// The bounds of what the store reads: the file, and one line.
constexpr off_t kBound = 1024 * 1024;
constexpr size_t kLineBound = 64 * 1024;

// The value stored under a beforehand has to outlive the read. The expected key "# c" shows that #
// does not start a comment: such a line is a pair too.
TEST(TimeZoneMgr, ReadsPairsAndKeepsFirstValues) {
  CTimeZoneMgr mgr;
  mgr.m_fileName = std::string(CLIRT_TEST_DATA_DIR) + "/messages/zones.txt";
  mgr.m_zoneMap["a"] = "earlier";
  auto journal = recordLog(DBG_LEVEL_TRACE);
  ASSERT_TRUE(mgr.useFile());
  const std::map<std::string, std::string> expected = {
      {"UTC+8", "Asia"}, {"a", "earlier"}, {"# c", "d"}, {"UTC-5", "America"}, {"last", "end"}};
  EXPECT_EQ(mgr.m_zoneMap, expected);
  // This message is the beginning of the next one, so both counts can be 1 only if whole messages
  // are compared.
  EXPECT_EQ(countLines(*journal, 7, "ERR", kWhere, 484, "resource file error."), 1);
  EXPECT_EQ(countLines(*journal, 7, "ERR", kWhere, 484, "resource file error.no pair here"), 1);
  EXPECT_EQ(countErrors(*journal), 2);
  EXPECT_TRUE(hasTrace(*journal, "leave useFile: NOK"));
}

TEST(TimeZoneMgr, LineTextIsNeverAPrintfFormat) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("zones_format.txt");
  // The first line has no = and is echoed with its spaces; the second is a valid pair. Used as a
  // format, %n would write through an argument nobody passed.
  clirt_test::writeFile(path, " %s%n%x \n%n=%s\n");
  CTimeZoneMgr mgr;
  mgr.m_fileName = path;
  auto journal = recordLog(DBG_LEVEL_DEBUG);
  ASSERT_TRUE(mgr.useFile());
  EXPECT_EQ(mgr.m_zoneMap.at("%n"), "%s");
  EXPECT_EQ(countLines(*journal, 7, "ERR", kWhere, 484, "resource file error. %s%n%x "), 1);
}

TEST(TimeZoneMgr, MissingFileIsTriedThreeTimes) {
  CTimeZoneMgr mgr;
  mgr.m_fileName = "/nonexistent/zones.txt";
  auto journal = recordLog(DBG_LEVEL_DEBUG);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(mgr.useFile());
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_TRUE(mgr.m_zoneMap.empty());
  EXPECT_EQ(countLines(*journal, 6, "WARN", kWhere, 476,
                       "open resourse file failed for 3 times. file name:"
                       "/nonexistent/zones.txt"),
            1);
}

// Anything but a regular file of at most 1 MiB is a file that cannot be
// opened: tried three times and reported, never waited on nor read without
// end.
TEST(TimeZoneMgr, OnlyBoundedRegularFilesAreRead) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const clirt_test::OddFile& c : clirt_test::oddFiles("a = b\n", kBound + 1)) {
    const std::string path = dir.file(c.kind);
    ASSERT_TRUE(c.make(path)) << c.kind;
    const std::string report = clirt_test::runBounded([&] {
      CTimeZoneMgr mgr;
      mgr.m_fileName = path;
      auto journal = recordLog(DBG_LEVEL_DEBUG);
      const auto begin = std::chrono::steady_clock::now();
      const bool used = mgr.useFile();
      const bool late = std::chrono::steady_clock::now() - begin > std::chrono::seconds(10);
      const int warned = countLines(*journal, 6, "WARN", kWhere, 476,
                                    "open resourse file failed for 3 times. file name:" + path);
      // One string carries all findings: false, an empty map and one warning give "0 pairs 0
      // warned 1", and a call of over ten seconds adds " late", which fails the comparison.
      return std::to_string(used) + " pairs " + std::to_string(mgr.m_zoneMap.size()) + " warned " +
             std::to_string(warned) + (late ? " late" : "");
    });
    EXPECT_EQ(report, "0 pairs 0 warned 1") << c.kind;
  }
}

// A file of 1 MiB is read to its end and a line of 64 KiB is read whole; a
// longer line is a failed read, which ends the reading.
TEST(TimeZoneMgr, ReadsUpToItsBounds) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // With the 4 characters of "w = " the line has 65536, exactly the bound, its newline not
  // counted.
  const std::string widest = std::string(kLineBound - 4, 'x');
  std::string text = "w = " + widest + "\n";
  const std::string last = "last = end\n";
  for (int i = 0; text.size() + last.size() < static_cast<size_t>(kBound); ++i) {
    const size_t room = static_cast<size_t>(kBound) - text.size() - last.size();
    // The last filler line takes the whole rest once less than 2048 is left: room starts at
    // 983028, 958 lines of 1024 leave 2036. A rest shorter than its key would make the length
    // below wrap around.
    const size_t line = room < 2048 ? room : 1024;  // its "\n" included
    const std::string pair = "k" + std::to_string(i) + "=";
    text += pair + std::string(line - pair.size() - 1, 'v') + "\n";
  }
  text += last;
  ASSERT_EQ(text.size(), static_cast<size_t>(kBound));
  CTimeZoneMgr full;
  full.m_fileName = dir.file("full.txt");
  ASSERT_TRUE(clirt_test::writeFile(full.m_fileName, text));
  EXPECT_TRUE(full.useFile());
  EXPECT_EQ(full.m_zoneMap["last"], "end");
  EXPECT_EQ(full.m_zoneMap["w"], widest);

  CTimeZoneMgr wide;
  wide.m_fileName = dir.file("wide.txt");
  // The added y makes 65537 characters, one too many. The pair read before that line stays, c
  // after it is not reached, and the result is still true.
  ASSERT_TRUE(clirt_test::writeFile(wide.m_fileName, "a = b\nw = " + widest + "y\nc = d\n"));
  EXPECT_TRUE(wide.useFile());
  const std::map<std::string, std::string> expected = {{"a", "b"}};
  EXPECT_EQ(wide.m_zoneMap, expected);
}

}  // namespace
