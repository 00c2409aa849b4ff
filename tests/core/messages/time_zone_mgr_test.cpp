#include <clirt/time_zone_mgr.h>

#include "support/files.h"
#include "support/log_lines.h"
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

TEST(TimeZoneMgr, ReadsPairsAndKeepsFirstValues) {
  CTimeZoneMgr mgr;
  mgr.m_fileName = std::string(CLIRT_TEST_DATA_DIR) + "/messages/zones.txt";
  mgr.m_zoneMap["a"] = "earlier";
  auto journal = recordLog(DBG_LEVEL_TRACE);
  ASSERT_TRUE(mgr.useFile());
  const std::map<std::string, std::string> expected = {
      {"UTC+8", "Asia"}, {"a", "earlier"}, {"# c", "d"}, {"UTC-5", "America"}, {"last", "end"}};
  EXPECT_EQ(mgr.m_zoneMap, expected);
  EXPECT_EQ(countLines(*journal, 7, "ERR", kWhere, 484, "resource file error."), 1);
  EXPECT_EQ(countLines(*journal, 7, "ERR", kWhere, 484, "resource file error.no pair here"), 1);
  EXPECT_EQ(countErrors(*journal), 2);
  EXPECT_TRUE(hasTrace(*journal, "leave useFile: NOK"));
}

TEST(TimeZoneMgr, LineTextIsNeverAPrintfFormat) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("zones_format.txt");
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

}  // namespace
