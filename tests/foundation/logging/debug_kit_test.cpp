#include <clirt/debug_devices.h>
#include <clirt/debug_kit.h>

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(DebugKitFormat, LineHasEveryField) {
  CZURDebugKit kit("mod", 7);
  std::ostringstream os;
  kit.makeLog(os, 42, "INFO", "void f()", 12, std::string("hello"));
  const std::regex form(
      R"(^\[\d{4}/\d{2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}\]\[42\]\[INFO\]\[mod\]\[void f\(\),12\]\[\]\[\d+:\d+\] hello\n$)");
  EXPECT_TRUE(std::regex_match(os.str(), form)) << os.str();
}

TEST(DebugKitMgr, UnknownModuleAndAdd) {
  CZURDebugKitMgr* mgr = CZURDebugKitMgr::instance();
  EXPECT_EQ(mgr->find(5)->name(), "unknown");
  auto* kit = new CZURDebugKit("five", 5);
  EXPECT_TRUE(mgr->add(kit));
  CZURDebugKit other("again", 5);
  EXPECT_FALSE(mgr->add(&other));
  CZURDebugKit zero("zero", 0);
  EXPECT_FALSE(mgr->add(&zero));
  EXPECT_EQ(mgr->find(5), kit);
  CZURDebugKitMgr::close();
  EXPECT_EQ(CZURDebugKitMgr::instance()->find(5)->name(), "unknown");
}

}  // namespace
