/*
 * Checks CArgs as an ordered list of name and value pairs in which names may repeat, and CInputCmd
 * as a holder that points to such a list. Pairs go in through addArg or setArg and are read back
 * by name, by position or as text, which makes insertion order visible.
 */
#include <clirt/args.h>

#include <gtest/gtest.h>

namespace {

TEST(CArgs, RepeatedNamesKeepOrder) {
  CArgs args;
  args.addArg("lun", "1");
  args.addArg("lun", "2");
  EXPECT_EQ(args.getParamCount(), 2u);
  // A marker value; a successful lookup must overwrite it, and a failed one must leave it alone.
  std::string value = "untouched";
  ASSERT_TRUE(args.getParamValue("lun", value));
  EXPECT_EQ(value, "1");
  EXPECT_EQ(args.getParamName(1), "lun");
  EXPECT_EQ(args.getParamValue(1u), "2");
  EXPECT_EQ(args.toString(), "lun=1\nlun=2\n");

  // setArg changes the first "lun" and keeps the second; an unknown name such as "pool" is
  // appended.
  args.setArg("lun", "9");
  EXPECT_EQ(args.toString(), "lun=9\nlun=2\n");
  args.setArg("pool", "p0");
  EXPECT_EQ(args.getParamCount(), 3u);
  EXPECT_EQ(args.getParamName(2), "pool");
}

TEST(CArgs, LookupIsExact) {
  CArgs args;
  args.addArg("lun", "1");
  args.addArg("", "empty-name");
  std::string value = "untouched";
  EXPECT_FALSE(args.getParamValue("LUN", value));
  EXPECT_EQ(value, "untouched");
  EXPECT_FALSE(args.haveParam("lun "));
  ASSERT_TRUE(args.getParamValue("", value));
  EXPECT_EQ(value, "empty-name");
}

TEST(CArgs, TextFormIsNotEscapedAndClearEmpties) {
  CArgs args;
  args.addArg("expr", "a=b\nc");
  EXPECT_EQ(args.toString(), "expr=a=b\nc\n");
  args.clear();
  EXPECT_EQ(args.getParamCount(), 0u);
  EXPECT_EQ(args.toString(), "");
}

TEST(CInputCmd, ArgumentsAreNotOwned) {
  CArgs first;
  first.addArg("a", "1");
  CArgs second;
  CInputCmd cmd;
  EXPECT_EQ(cmd.getArgs(), nullptr);
  EXPECT_TRUE(cmd.getCmdID().empty());
  cmd.setArgs(&first);
  cmd.setArgs(&second);
  EXPECT_EQ(cmd.getArgs(), &second);
  // Replacing the pointer must leave the earlier argument list intact.
  EXPECT_EQ(first.getParamCount(), 1u);
  cmd.setCmdID("show disk");
  cmd.setCmdImp("disk");
  EXPECT_EQ(cmd.getCmdID(), "show disk");
  EXPECT_EQ(cmd.getCmdImp(), "disk");
}

}  // namespace
