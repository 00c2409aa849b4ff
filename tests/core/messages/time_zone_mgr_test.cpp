#include <clirt/time_zone_mgr.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace {

TEST(TimeZoneMgr, ReadsPairsAndKeepsFirstValues) {
  CTimeZoneMgr mgr;
  mgr.m_fileName = std::string(CLIRT_TEST_DATA_DIR) + "/messages/zones.txt";
  mgr.m_zoneMap["a"] = "earlier";
  ASSERT_TRUE(mgr.useFile());
  const std::map<std::string, std::string> expected = {
      {"UTC+8", "Asia"}, {"a", "earlier"}, {"# c", "d"}, {"UTC-5", "America"}, {"last", "end"}};
  EXPECT_EQ(mgr.m_zoneMap, expected);
}

TEST(TimeZoneMgr, MissingFileIsTriedThreeTimes) {
  CTimeZoneMgr mgr;
  mgr.m_fileName = "/nonexistent/zones.txt";
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(mgr.useFile());
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_TRUE(mgr.m_zoneMap.empty());
}

}  // namespace
