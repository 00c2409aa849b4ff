#include <clirt/dll_mgr.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ace/DLL.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using AnswerFn = int (*)();

class DllMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    clirt_test::logToStdout(4);
    ASSERT_FALSE(dir_.path().empty());
    tmp_ = dir_.path();
  }
  void TearDown() override { mgr_.closeAll(); }
  void copyPluginInto(const fs::path& dir) {
    fs::copy_file(fs::path(CLIRT_TEST_PLUGIN_DIR) / "libtestplug.so", dir / "libtestplug.so",
                  fs::copy_options::overwrite_existing);
  }

  clirt_test::TempDir dir_;
  CDLLMgr mgr_;
  fs::path tmp_;
};

TEST_F(DllMgrTest, OpensOnceAndResolvesSymbols) {
  mgr_.setDir(CLIRT_TEST_PLUGIN_DIR);
  ACE_DLL* first = mgr_.getDll("testplug");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(mgr_.getDll("testplug"), first);
  auto fn = reinterpret_cast<AnswerFn>(mgr_.getSymbol("testplug", "clirt_test_answer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
}

TEST_F(DllMgrTest, FailedOpenIsNotCachedAndLogsBothCodes) {
  mgr_.setDir(tmp_.string());
  clirt_test::LogCapture capture;
  EXPECT_EQ(mgr_.getSymbol("testplug", "clirt_test_answer"), nullptr);
  const std::string log = capture.text();
  EXPECT_NE(log.find("[1][ERR]"), std::string::npos) << log;
  EXPECT_NE(log.find("open dll " + (tmp_ / "libtestplug.so").string() + " failed."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[6][ERR]"), std::string::npos) << log;
  EXPECT_NE(log.find("CDLLMgr  load lib failed testplug"), std::string::npos) << log;

  copyPluginInto(tmp_);
  EXPECT_NE(mgr_.getSymbol("testplug", "clirt_test_answer"), nullptr);
}

TEST_F(DllMgrTest, LibraryPathJoinsDirectoryAndShortName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/plugins-none", "/opt/plugins-none/libcli.so"},
      {"", "/libcli.so"},
  };
  for (const auto& c : cases) {
    CDLLMgr mgr;
    mgr.setDir(c.first);
    clirt_test::LogCapture capture;
    EXPECT_EQ(mgr.getDll("cli"), nullptr) << c.first;
    const std::string log = capture.text();
    EXPECT_NE(log.find("[1][ERR][unknown][ACE_DLL* CDLLMgr::getDll(const string&) const,57][]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] open dll " + c.second + " failed."), std::string::npos) << log;
  }
}

TEST_F(DllMgrTest, MissingSymbolKeepsLibraryCached) {
  mgr_.setDir(CLIRT_TEST_PLUGIN_DIR);
  ACE_DLL* dll = mgr_.getDll("testplug");
  clirt_test::LogCapture capture;
  EXPECT_EQ(mgr_.getSymbol("testplug", "no_such_symbol"), nullptr);
  const std::string log = capture.text();
  EXPECT_NE(log.find("CDLLMgr  load lib testplug sym no_such_symbol failed \n"),
            std::string::npos)
      << log;
  EXPECT_EQ(mgr_.getDll("testplug"), dll);
  EXPECT_NE(mgr_.getSymbol("testplug", "clirt_test_answer"), nullptr);
}

TEST_F(DllMgrTest, OtherDirectoryIsASecondEntry) {
  copyPluginInto(tmp_);
  mgr_.setDir(CLIRT_TEST_PLUGIN_DIR);
  ACE_DLL* first = mgr_.getDll("testplug");
  mgr_.setDir(tmp_.string());
  ACE_DLL* second = mgr_.getDll("testplug");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  mgr_.setDir(CLIRT_TEST_PLUGIN_DIR);
  EXPECT_EQ(mgr_.getDll("testplug"), first);
}

TEST_F(DllMgrTest, CloseAllThenReopen) {
  CDLLMgr empty;
  empty.closeAll();
  mgr_.setDir(CLIRT_TEST_PLUGIN_DIR);
  ASSERT_NE(mgr_.getDll("testplug"), nullptr);
  mgr_.closeAll();
  EXPECT_NE(mgr_.getSymbol("testplug", "clirt_test_answer"), nullptr);
}

TEST_F(DllMgrTest, NamesThatLeaveTheDirectoryAreRefused) {
  // A library placed where "../" would reach must stay out of reach.
  const fs::path inner = tmp_ / "inner";
  fs::create_directory(inner);
  copyPluginInto(tmp_);
  fs::rename(tmp_ / "libtestplug.so", tmp_ / "libx.so");
  mgr_.setDir(inner.string());
  for (const std::string& name :
       std::vector<std::string>{"/../../x", "../x", std::string("x\0y", 3), "a/b"}) {
    clirt_test::LogCapture capture;
    EXPECT_EQ(mgr_.getDll(name), nullptr) << name;
    EXPECT_NE(capture.text().find("[ERR]"), std::string::npos) << name;
  }
}

}  // namespace
