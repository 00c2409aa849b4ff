#include <clirt/error_code_mgr.h>
#include <clirt/resource_mgr.h>
#include <clirt/time_zone_mgr.h>

#include "core/messages/fifo_probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// A program that another thread of the host starts while a store reads its
// file must not inherit the file.
TEST(TextStores, OpenTheirFilesCloseOnExec) {
  // The path exactly as /proc names it: no doubled "/".
  std::string dir = ::testing::TempDir();
  while (dir.size() > 1 && dir.back() == '/') {
    dir.pop_back();
  }
  const std::string path = dir + "/store_fifo." + std::to_string(getpid());

  std::ofstream(path) << "1 = one\n";
  CResourceMgr messages;
  ASSERT_TRUE(messages.useFile(path));
  std::string found;
  EXPECT_TRUE(msgtest::loadsCloseOnExec(path, "2 = two\n",
                                        [&] { found = messages.getRawString(2); }));
  EXPECT_EQ(found, "two");

  CTimeZoneMgr zones;
  zones.m_fileName = path;
  EXPECT_TRUE(msgtest::loadsCloseOnExec(path, "UTC+8 = Asia\n", [&] { zones.useFile(); }));
  EXPECT_EQ(zones.m_zoneMap["UTC+8"], "Asia");

  // The XML library cannot size a FIFO and fails the load; the descriptor
  // it read from is what counts here.
  CErrorCodeMgr errors;
  EXPECT_TRUE(msgtest::loadsCloseOnExec(path, "<root/>", [&] { errors.useFile(path); }));
}

}  // namespace
