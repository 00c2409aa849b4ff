/*
 * Checks what a CContext keeps and reports. Contexts built on one CContextRep share its session
 * state, such as the view and the properties, while m_pwdMap and the table flag belong to each
 * context. Tests that read the log set the level with logToStdout, then open a LogCapture before
 * the call they examine and take its text afterwards.
 */
#include <clirt/context.h>

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Shell that runs nothing: it notes each command in call order and answers with a fixed result,
// which executeCmd of the context turns into true for 0 and false for 1.
class RecordingShell : public CShell {
 public:
  explicit RecordingShell(int result) : result_(result) {}
  int executeCmd(const std::string& cmd) override {
    commands.push_back(cmd);
    return result_;
  }
  std::vector<std::string> commands;

 private:
  int result_;
};

// The terminal flag is a global, so it outlives the fixture. TearDown clears it even when a test
// fails halfway; left at 1, it would make exitFlag() true in the tests that follow.
class ContextTest : public testing::Test {
 protected:
  void TearDown() override { term_cloas_flag = 0; }
  CContextRep rep_;
};

// Only the exact lower-case word is special. The "|" is set first so that the last check proves an
// empty argument is stored and not ignored.
TEST_F(ContextTest, SeparatorNoneMeansEmpty) {
  CContext ctx(rep_);
  ctx.separator("none");
  EXPECT_EQ(ctx.separator(), "");
  ctx.separator("None");
  EXPECT_EQ(ctx.separator(), "None");
  ctx.separator("|");
  ctx.separator("");
  EXPECT_EQ(ctx.separator(), "");
}

// Either source is enough: the global is back at 0 before exitFlag(true), so the last check rests
// on the context's own flag alone.
TEST_F(ContextTest, ExitFlagFollowsTerminal) {
  CContext ctx(rep_);
  EXPECT_FALSE(ctx.exitFlag());
  term_cloas_flag = 1;
  EXPECT_TRUE(ctx.exitFlag());
  term_cloas_flag = 0;
  ctx.exitFlag(true);
  EXPECT_TRUE(ctx.exitFlag());
}

// Without a shell a command fails. Setting a null shell leaves the earlier one in place, which is
// why "show lun" still reaches ok.
TEST_F(ContextTest, ExecuteCmdThroughShell) {
  CContext ctx(rep_);
  EXPECT_FALSE(ctx.executeCmd("show disk"));
  RecordingShell failing(1);
  RecordingShell ok(0);
  ctx.setShell(&failing);
  EXPECT_FALSE(ctx.executeCmd("show disk"));
  ctx.setShell(&ok);
  ctx.setShell(nullptr);
  EXPECT_TRUE(ctx.executeCmd("show lun"));
  EXPECT_EQ(ok.commands, std::vector<std::string>{"show lun"});
  EXPECT_EQ(failing.commands, std::vector<std::string>{"show disk"});
}

TEST_F(ContextTest, ContextsShareSessionButNotPasswordsOrTableFlag) {
  CContext a(rep_);
  CContext b(rep_);
  a.view("admin");
  EXPECT_EQ(b.view(), "admin");
  a.SetHaveTable(true);
  EXPECT_FALSE(b.HaveTable());
  a.m_pwdMap["PWDKEY"] = "k";
  EXPECT_TRUE(b.m_pwdMap.empty());
}

TEST_F(ContextTest, Properties) {
  CContext ctx(rep_);
  std::string value = "untouched";
  EXPECT_FALSE(ctx.getProperty("p", value));
  EXPECT_EQ(value, "untouched");
  EXPECT_FALSE(ctx.delProperty("p"));
  ctx.setProperty("p", "1");
  ctx.setProperty("p", "2");
  EXPECT_EQ(rep_.m_properties.size(), 1u);
  ASSERT_TRUE(ctx.getProperty("p", value));
  EXPECT_EQ(value, "2");
  EXPECT_TRUE(ctx.haveProperty("p"));
  EXPECT_TRUE(ctx.delProperty("p"));
  // p is already gone, so q gives clearProperty something to remove.
  ctx.setProperty("q", "x");
  ctx.clearProperty();
  EXPECT_TRUE(rep_.m_properties.empty());
}

// A null context is accepted. Result 0 records nothing, and it does not clear a timeout recorded
// earlier by 264 either.
TEST_F(ContextTest, UpdateCmdResultRecordsTimeouts) {
  CContext ctx(rep_);
  update_cmd_result(263, nullptr);
  update_cmd_result(0, &ctx);
  EXPECT_FALSE(ctx.haveProperty(__cmd_result_prop));
  update_cmd_result(264, &ctx);
  update_cmd_result(0, &ctx);
  std::string value;
  ASSERT_TRUE(ctx.getProperty("__cmd_result", value));
  EXPECT_EQ(value, "timeout");
  EXPECT_EQ(__not_show_processing_str, "__NotShowProcessingStr");
}

TEST_F(ContextTest, GetIvKeyStopsAtFirstMissingEntry) {
  clirt_test::logToStdout(20);
  CContext ctx(rep_);
  ctx.m_pwdMap["PWDIV"] = "iv";
  ctx.m_pwdMap["PWDSTR"] = "00ff";
  // The iterators start in a different map, so one that getIvKey did not assign can be told by its
  // old position.
  CContext::PwdMap other{{"x", "y"}};
  auto key = other.begin();
  auto iv = other.begin();
  auto str = other.begin();
  clirt_test::LogCapture capture;
  EXPECT_EQ(ctx.getIvKey(key, iv, str), -1);
  const std::string log = capture.text();
  // The failed lookup is stored in key itself, so after -1 a caller must not dereference it; the
  // two later iterators were not assigned.
  EXPECT_EQ(key, ctx.m_pwdMap.end());
  EXPECT_EQ(iv, other.begin());
  EXPECT_EQ(str, other.begin());
  EXPECT_NE(log.find("get PWDKEY fail."), std::string::npos) << log;
  EXPECT_NE(log.find("leave getIvKey: NOK"), std::string::npos) << log;
  // The password material itself never reaches the log.
  EXPECT_EQ(log.find("00ff"), std::string::npos) << log;

  ctx.m_pwdMap["PWDKEY"] = "k";
  clirt_test::LogCapture second;
  EXPECT_EQ(ctx.getIvKey(key, iv, str), 0);
  const std::string ok = second.text();
  EXPECT_EQ(key->second, "k");
  EXPECT_EQ(iv->second, "iv");
  EXPECT_EQ(str->second, "00ff");
  EXPECT_EQ(ok.find("[ERR]"), std::string::npos) << ok;
}

// Each missing entry gives one error line with its own message and line.
TEST_F(ContextTest, GetIvKeyNamesTheMissingEntry) {
  clirt_test::logToStdout(4);
  struct Case {
    std::vector<std::string> present;
    std::string message;
    unsigned int line;
  };
  const std::vector<Case> cases = {
      {{"PWDIV", "PWDSTR"}, "get PWDKEY fail.", 54},
      {{"PWDKEY", "PWDSTR"}, "get PWDIV fail.", 61},
      {{"PWDKEY", "PWDIV"}, "get PWDSTR fail.", 67},
  };
  for (const Case& c : cases) {
    CContext ctx(rep_);
    for (const std::string& entry : c.present) {
      ctx.m_pwdMap[entry] = "x";
    }
    CContext::PwdMap::iterator key;
    CContext::PwdMap::iterator iv;
    CContext::PwdMap::iterator str;
    clirt_test::LogCapture capture;
    EXPECT_EQ(ctx.getIvKey(key, iv, str), -1) << c.message;
    const std::string log = capture.text();
    // For the first case this is ",54][][". The message is found first, with its newline so that
    // nothing may follow it, and rfind then searches backwards from there for the header that
    // precedes it.
    const std::string tail = "," + std::to_string(c.line) + "][][";
    const std::string::size_type at = log.find("] " + c.message + "\n");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("] " + c.message, at + 1), std::string::npos) << log;  // once
    EXPECT_NE(log.find("[0][ERR][unknown][int CContext::getIvKey("), std::string::npos) << log;
    EXPECT_NE(log.rfind(tail, at), std::string::npos) << log;
  }
}

// The three calls cover an insert, an overwrite and, after the erase, an insert again. The length
// 5 is passed because the constructor would otherwise stop at the NUL itself.
TEST_F(ContextTest, SetPwdStrStopsAtNul) {
  CContext ctx(rep_);
  std::string value("ab\0cd", 5);
  EXPECT_EQ(ctx.set_PWDSTR(value), 0);
  std::string again = "ef";
  EXPECT_EQ(ctx.set_PWDSTR(again), 0);
  EXPECT_EQ(ctx.m_pwdMap.count("PWDSTR"), 1u);
  EXPECT_EQ(ctx.m_pwdMap["PWDSTR"], "ef");
  ctx.m_pwdMap.erase("PWDSTR");
  ctx.set_PWDSTR(value);
  EXPECT_EQ(ctx.m_pwdMap["PWDSTR"], "ab");
}

// Storing the entry's own text (as the caller holds it after getIvKey)
// keeps that text.
TEST_F(ContextTest, SetPwdStrGivenItsOwnEntryKeepsIt) {
  // The 100 characters exceed the inline buffer of common std::string implementations, so that
  // text lives on the heap and would be lost if the entry were freed before it was read.
  const std::string cases[] = {"00ff10", std::string("ab\0cd", 5), std::string(100, 'e'), ""};
  for (const std::string& text : cases) {
    CContext ctx(rep_);
    ctx.m_pwdMap["PWDKEY"] = "k";
    ctx.m_pwdMap["PWDIV"] = "iv";
    ctx.m_pwdMap["PWDSTR"] = text;
    CContext::PwdMap::iterator key;
    CContext::PwdMap::iterator iv;
    CContext::PwdMap::iterator str;
    ASSERT_EQ(ctx.getIvKey(key, iv, str), 0);
    EXPECT_EQ(ctx.set_PWDSTR(str->second), 0);
    // c_str() cuts the expected text at its first NUL as set_PWDSTR does: the five characters of
    // the second case become "ab".
    EXPECT_EQ(ctx.m_pwdMap["PWDSTR"], text.c_str()) << text;
    EXPECT_EQ(ctx.m_pwdMap.size(), 3u);
  }
}

// Mode and paging switch values are the host's: any 32-bit value, out of
// the library's enumerators too, comes back as stored.
TEST_F(ContextTest, HostModeAndSwitchValuesRoundTrip) {
  static_assert(sizeof(SHELL_MODE) == 4 && sizeof(MoreSwitch) == 4, "int-sized as before");
  EXPECT_TRUE((std::is_same<std::underlying_type<SHELL_MODE>::type, std::int32_t>::value));
  EXPECT_TRUE((std::is_same<std::underlying_type<MoreSwitch>::type, std::int32_t>::value));
  CContext ctx(rep_);
  // Casting a number far outside the enumerators is well defined only for an enum with a fixed
  // underlying type. The two extremes would expose any narrowing on the way.
  for (const std::int32_t value : {3, 2, -1, INT32_MAX, INT32_MIN}) {
    ctx.setShellMode(static_cast<SHELL_MODE>(value));
    ctx.ForceSwitchMore(static_cast<MoreSwitch>(value));
    EXPECT_EQ(static_cast<std::int32_t>(ctx.getShellMode()), value);
    EXPECT_EQ(static_cast<std::int32_t>(ctx.ForceSwitchMore()), value);
  }
}

}  // namespace
