#include <clirt/error_code_mgr.h>
#include <clirt/resource_mgr.h>
#include <clirt/time_zone_mgr.h>

#include "core/messages/descriptor_probe.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using clirt_test::watchDescriptors;

// A program that another thread of the host starts while a store reads its
// file must not inherit the file. The line without "=" is logged while the
// line stores read on.
TEST(TextStores, OpenTheirFilesCloseOnExec) {
  const clirt_test::TempDir dir;
  const std::string path = dir.file("store.txt");

  clirt_test::writeFile(path, "no pair\n2 = two\n");
  CResourceMgr messages;
  ASSERT_TRUE(messages.useFile(path));
  auto watch = watchDescriptors(path);
  EXPECT_EQ(messages.getRawString(2), "two");
  EXPECT_GT(watch->held, 0);
  EXPECT_EQ(watch->inheritable, 0);

  clirt_test::writeFile(path, "no pair\nUTC+8 = Asia\n");
  CTimeZoneMgr zones;
  zones.m_fileName = path;
  watch = watchDescriptors(path);
  EXPECT_TRUE(zones.useFile());
  EXPECT_EQ(zones.m_zoneMap["UTC+8"], "Asia");
  EXPECT_GT(watch->held, 0);
  EXPECT_EQ(watch->inheritable, 0);

  // The error-text file is read whole before it is parsed: none is held
  // while the elements are read.
  clirt_test::writeFile(path, "<root><errors><error id=\"1\"/></errors></root>");
  CErrorCodeMgr errors;
  watch = watchDescriptors(path);
  EXPECT_FALSE(errors.useFile(path));
  EXPECT_EQ(watch->held, 0);
  CZURDebugOutProbe::install(*CZURDebugOut::instance(), nullptr);
}

}  // namespace
