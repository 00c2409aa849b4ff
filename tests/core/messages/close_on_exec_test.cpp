#include <clirt/error_code_mgr.h>
#include <clirt/resource_mgr.h>
#include <clirt/time_zone_mgr.h>

#include "core/messages/fifo_probe.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using clirt_test::loadsCloseOnExec;

// A program that another thread of the host starts while a store reads its
// file must not inherit the file.
TEST(TextStores, OpenTheirFilesCloseOnExec) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("store_fifo");

  clirt_test::writeFile(path, "1 = one\n");
  CResourceMgr messages;
  ASSERT_TRUE(messages.useFile(path));
  std::string found;
  EXPECT_TRUE(loadsCloseOnExec(path, "2 = two\n", [&] { found = messages.getRawString(2); }));
  EXPECT_EQ(found, "two");

  CTimeZoneMgr zones;
  zones.m_fileName = path;
  EXPECT_TRUE(loadsCloseOnExec(path, "UTC+8 = Asia\n", [&] { zones.useFile(); }));
  EXPECT_EQ(zones.m_zoneMap["UTC+8"], "Asia");

  // The XML library cannot size a FIFO and fails the load; the descriptor
  // it read from is what counts here.
  CErrorCodeMgr errors;
  EXPECT_TRUE(loadsCloseOnExec(path, "<root/>", [&] { errors.useFile(path); }));
}

}  // namespace
