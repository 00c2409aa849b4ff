/*
 * Runs expression texts through the interpreter and checks the built-in functions by result type,
 * result text or error message. Two kinds of refusal are kept apart: a null result, where
 * evaluation still succeeds, and an error, where it fails with a message. Host values reach an
 * expression through a symbol table passed along with its entry count. The time tests set TZ for
 * the whole process and do not restore it, so each test that depends on the zone sets its own.
 */
#include "interp_test_util.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

using clirt_test::ErrorCase;
using clirt_test::evalExpr;
using clirt_test::Outcome;
using clirt_test::ValueCase;

// A numeric literal is normalised, so 007 gives "7", while int of a digit string keeps its text,
// so "0042" stays "0042". Fractions are cut toward zero: -2.9 gives -2. str keeps a literal's own
// spelling, but a computed double prints six decimals. hex reads "0042" as decimal 42, hence 0x2A,
// and shows -1 as its 64-bit two's complement.
TEST(Builtins, Conversions) {
  const ValueCase cases[] = {
      {"double(3)", SI_T_DOUBLE, "3.000000"},
      {"double(1.5)", SI_T_DOUBLE, "1.500000"},
      {"int(007)", SI_T_INT, "7"},
      {"int(2.9)", SI_T_INT, "2"},
      {"int(-2.9)", SI_T_INT, "-2"},
      {"int(3.99)", SI_T_INT, "3"},
      {"int(\"12\")", SI_T_INT, "12"},
      {"int(\"-12\")", SI_T_INT, "-12"},
      {"int(\"0042\")", SI_T_INT, "0042"},
      {"int(\"-\")", SI_T_INT, "-"},
      {"int(\"--5\")", SI_T_INT, "--5"},
      {"int(\" 12\")", SI_T_NULL, ""},
      {"int(\"12a\")", SI_T_NULL, ""},
      {"int(\"1.5\")", SI_T_NULL, ""},
      {"int(\"\")", SI_T_NULL, ""},
      {"int(true)", SI_T_NULL, ""},
      {"int(null)", SI_T_NULL, ""},
      {"str(1.5)", SI_T_STRING, "1.5"},
      {"str(1.5 * 1)", SI_T_STRING, "1.500000"},
      {"str(true)", SI_T_STRING, "true"},
      {"str(null)", SI_T_STRING, ""},
      {"hex(255)", SI_T_STRING, "0xFF"},
      {"hex(0)", SI_T_STRING, "0x0"},
      {"hex(\"26\")", SI_T_STRING, "0x1A"},
      {"hex(\"0042\")", SI_T_STRING, "0x2A"},
      {"hex(2.9)", SI_T_STRING, "0x2"},
      {"hex(-1)", SI_T_STRING, "0xFFFFFFFFFFFFFFFF"},
      {"hex(\"abc\")", SI_T_NULL, ""},
  };
  EXPECT_VALUE_CASES(cases);
  CValue_SI u(SI_T_UINT, "18446744073709551615");
  SymtableEntry table[] = {{"u", &u}};
  // Conversion keeps the text of 2^64 - 1 under the int type; only arithmetic on it shows the
  // signed reading of the same 64 bits, -1.
  Outcome asInt = evalExpr("int(u)", table, 1);
  EXPECT_EQ(asInt.type, SI_T_INT);
  EXPECT_EQ(asInt.text, "18446744073709551615");
  EXPECT_EQ(evalExpr("int(u) + 0", table, 1).text, "-1");
}

// A negative substr start counts from the end, and a start out of range is moved to the nearest
// character: 10 on "hello" gives "o", -10 gives the whole text. A negative length means the rest.
// find returns an index into the whole text even when given a start, and null when nothing
// matches. An empty part is found at any start up to the length, so 5 works for "hello" and 6 does
// not. len, unlike substr and find, does not take a number as text.
TEST(Builtins, StringFunctions) {
  const ValueCase cases[] = {
      {"substr(\"hello\", 1)", SI_T_STRING, "ello"},
      {"substr(\"hello\", 1, 3)", SI_T_STRING, "ell"},
      {"substr(\"hello\", -2)", SI_T_STRING, "lo"},
      {"substr(\"hello\", 10)", SI_T_STRING, "o"},
      {"substr(\"hello\", -10)", SI_T_STRING, "hello"},
      {"substr(\"hello\", 1, -1)", SI_T_STRING, "ello"},
      {"substr(\"hello\", 1, 0)", SI_T_STRING, ""},
      {"substr(\"\", 0)", SI_T_STRING, ""},
      {"substr(\"\", 5, 5)", SI_T_STRING, ""},
      {"substr(12345, 1, 2)", SI_T_STRING, "23"},
      {"substr(\"hello\", 1.9, 2.2)", SI_T_STRING, "el"},
      {"find(\"hello\", \"l\")", SI_T_INT, "2"},
      {"find(\"hello\", \"l\", 3)", SI_T_INT, "3"},
      {"find(\"hello\", \"z\")", SI_T_NULL, ""},
      {"find(\"hello\", \"\")", SI_T_INT, "0"},
      {"find(\"hello\", \"\", 5)", SI_T_INT, "5"},
      {"find(\"hello\", \"\", 6)", SI_T_NULL, ""},
      {"find(\"hello\", \"h\", -1)", SI_T_NULL, ""},
      {"find(12345, 3)", SI_T_INT, "2"},
      {"find(\"aaaab\", \"aab\")", SI_T_INT, "2"},
      {"find(\"abcabd\", \"abd\")", SI_T_INT, "3"},
      {"find(\"hello\", \"lo\", 3)", SI_T_INT, "3"},
      {"find(\"hello\", \"he\", 1)", SI_T_NULL, ""},
      {"find(\"ab\", \"abc\")", SI_T_NULL, ""},
      {"len(\"\")", SI_T_INT, "0"},
      {"len(\"a\\nb\")", SI_T_INT, "3"},
      {"len(12345)", SI_T_NULL, ""},
      {"len(str(12345))", SI_T_INT, "5"},
      {"len(null)", SI_T_NULL, ""},
  };
  EXPECT_VALUE_CASES(cases);
  // Wrong argument counts or types here fail the evaluation instead of giving null. A digit string
  // does not pass for an integer position.
  const ErrorCase errors[] = {
      {"substr(\"abc\", \"1\")", "value is not int type,1"},
      {"substr(\"abc\")", "param error"},
      {"substr(\"abc\", 1, 2, 3)", "param error"},
      {"find(\"abc\")", "param error"},
      {"find(\"abc\", \"b\", \"1\")", "value is not int type,1"},
      {"double(\"x\")", "value is not double type,x"},
      {"len(\"a\", \"b\")", "paramter check failed."},
      {"double()", "value is not double type,"},
  };
  EXPECT_ERROR_CASES(errors);
}

// Built-in functions, constants, host symbols and variables assigned earlier in the same
// expression all count as defined, and case matters. With which holding "port", isdefine(which)
// asks about port, not about which.
TEST(Builtins, IsDefine) {
  CValue_SI port(SI_T_INT, "80");
  CValue_SI name("port");
  SymtableEntry table[] = {{"port", &port}, {"which", &name}};
  struct Case {
    const char* expr;
    const char* text;
  } cases[] = {
      {"isdefine(\"len\")", "true"},          {"isdefine(\"true\")", "true"},
      {"isdefine(\"port\")", "true"},         {"isdefine(which)", "true"},
      {"isdefine(\"nope\")", "false"},        {"isdefine(\"Len\")", "false"},
      {"(x = 1) && isdefine(\"x\")", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    Outcome o = evalExpr(c.expr, table, 2);
    EXPECT_EQ(o.rc, 0) << o.error;
    EXPECT_EQ(o.type, SI_T_BOOL);
    EXPECT_EQ(o.text, c.text);
  }
  // A number evaluates but cannot be a name, so it is an error rather than false.
  EXPECT_EQ(evalExpr("isdefine(1)").error, "param_error");
  // The argument is evaluated: an undefined bare name fails inside it.
  EXPECT_EQ(evalExpr("isdefine(x)").error, "get params failed.");
}

// The seconds must be an integer and the format a string; a digit string, a fraction or a numeric
// format gives null without an error.
TEST(Builtins, StrftimeWritesUtc) {
  const ValueCase cases[] = {
      {"strftime(0, \"%Y-%m-%d %H:%M:%S\")", SI_T_STRING, "1970-01-01 00:00:00"},
      {"strftime(86400, \"%Y-%m-%d\")", SI_T_STRING, "1970-01-02"},
      {"strftime(0, \"\")", SI_T_STRING, ""},
      {"strftime(\"86400\", \"%Y\")", SI_T_NULL, ""},
      {"strftime(1.5, \"%Y\")", SI_T_NULL, ""},
      {"strftime(0, 5)", SI_T_NULL, ""},
  };
  EXPECT_VALUE_CASES(cases);
  // A year far beyond what a broken-down time holds is not convertible.
  CValue_SI huge(SI_T_INT, "9223372036854775807");
  SymtableEntry table[] = {{"huge", &huge}};
  // That many seconds is about 292 billion years, while tm_year is an int.
  Outcome o = evalExpr("strftime(huge, \"%Y\")", table, 1);
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.type, SI_T_NULL);
}

TEST(Builtins, StrftimeOverflowIsAnError) {
  // 600 copies of "%Y" need 2400 bytes: more than the 1024-byte buffer.
  std::string format;
  for (int i = 0; i < 600; ++i) {
    format += "%Y";
  }
  EXPECT_EQ(evalExpr("strftime(0, \"" + format + "\")").error, "strftime result too long.");
  // 1023 characters and the terminating NUL fill the 1024-byte buffer exactly; one more character
  // no longer fits.
  std::string fits(1023, 'x');
  EXPECT_EQ(evalExpr("len(strftime(0, \"" + fits + "\"))").text, "1023");
  EXPECT_EQ(evalExpr("strftime(0, \"" + fits + "y\")").error, "strftime result too long.");
}

// A locale whose AM/PM texts are empty formats "%p" as the empty text, which
// strftime reports with the same 0 as an overflow.
TEST(Builtins, StrftimeEmptyResultIsNoOverflow) {
  const clirt_test::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string build = "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8") + " >/dev/null 2>&1";
  int rc = std::system(build.c_str());
  // LOCPATH makes the C library look for locales in the temporary directory, so nothing need be
  // installed on the system.
  setenv("LOCPATH", dir.path().c_str(), 1);
  bool haveLocale = std::setlocale(LC_TIME, "de_DE.UTF-8") != nullptr;
  // The locale is loaded: its files can go at once.
  EXPECT_GT(std::filesystem::remove_all(dir.path()), 0u);
  if (!haveLocale) {
    GTEST_SKIP() << "no de_DE locale (localedef exit " << rc << ")";
  }
  const ValueCase cases[] = {
      {"strftime(0, \"%p\")", SI_T_STRING, ""},
      {"strftime(0, \"%H%p:%M\")", SI_T_STRING, "00:00"},
  };
  EXPECT_VALUE_CASES(cases);
  // The locale is process-wide, so later tests would otherwise format dates in German. The skip
  // above needs no reset, since a failed setlocale changes nothing.
  std::setlocale(LC_TIME, "C");
}

// The clock is read before the call to give a lower bound; 600 seconds of slack allow for a slow
// machine. timezone gives seconds west of UTC, so "UTC-8", which lies east, yields -28800. Only
// setenv is called here, so evaluation itself has to notice each new TZ. Extra arguments are
// accepted.
TEST(Builtins, TimeAndTimezone) {
  long long before = static_cast<long long>(std::time(nullptr));
  Outcome now = evalExpr("time()");
  ASSERT_EQ(now.type, SI_T_INT);
  EXPECT_GE(std::stoll(now.text), before);
  EXPECT_LE(std::stoll(now.text), before + 600);

  setenv("TZ", "UTC-8", 1);
  EXPECT_EQ(evalExpr("timezone()").text, "-28800");
  setenv("TZ", "UTC+5", 1);
  EXPECT_EQ(evalExpr("timezone(1, 2)").text, "18000");
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(evalExpr("timezone()").text, "0");
}

}  // namespace

namespace {

// Trailing text, dates missing from the calendar such as 30 February, and times before the epoch
// all give null. For "1970-02 01:00" the day defaults to the first: 31 * 86400 + 3600 = 2682000.
// Day 032 of a year is 1 February.
TEST(Builtins, StrptimeReadsUtc) {
  setenv("TZ", "UTC-8", 1);  // the zone plays no part
  const ValueCase cases[] = {
      {"strptime(\"1970-01-02\", \"%Y-%m-%d\")", SI_T_INT, "86400"},
      {"strptime(\"2000-03-01 00:00:00\", \"%Y-%m-%d %H:%M:%S\")", SI_T_INT, "951868800"},
      {"strptime(\"2024-02-29\", \"%Y-%m-%d\")", SI_T_INT, "1709164800"},
      {"strptime(\"1970-01-02 x\", \"%Y-%m-%d\")", SI_T_NULL, ""},
      {"strptime(\"2023-02-30\", \"%Y-%m-%d\")", SI_T_NULL, ""},
      {"strptime(\"2023-04-31\", \"%Y-%m-%d\")", SI_T_NULL, ""},
      {"strptime(\"1969-12-31\", \"%Y-%m-%d\")", SI_T_NULL, ""},
      {"strptime(20230101, \"%Y%m%d\")", SI_T_NULL, ""},
      {"strptime(\"x\", \"%Y\")", SI_T_NULL, ""},
      // A format without a day reads the first of the month.
      {"strptime(\"2023-05\", \"%Y-%m\")", SI_T_INT, "1682899200"},
      {"strptime(\"2023-03\", \"%Y-%m\")", SI_T_INT, "1677628800"},
      {"strptime(\"1970-02 01:00\", \"%Y-%m %H:%M\")", SI_T_INT, "2682000"},
      {"strptime(\"2023\", \"%Y\")", SI_T_INT, "1672531200"},
      {"strptime(\"2023-032\", \"%Y-%j\")", SI_T_INT, "1675209600"},
      {"strptime(\"2023-13\", \"%Y-%m\")", SI_T_NULL, ""},
      {"strftime(strptime(\"2021-07-04 10:20:30\", \"%Y-%m-%d %H:%M:%S\"), \"%d/%m/%Y %T\")",
       SI_T_STRING, "04/07/2021 10:20:30"},
  };
  EXPECT_VALUE_CASES(cases);
  EXPECT_EQ(evalExpr("strptime(\"1970\")").error, "paramter check failed.");
}

// The same rules as strptime, but read in the local zone: May 2023 starts 28800 seconds earlier
// than in UTC, 1682899200 - 28800 = 1682870400.
TEST(Builtins, ParseLocalTime) {
  setenv("TZ", "UTC-8", 1);
  const ValueCase cases[] = {
      {"parselocaltime(\"1970-01-01 08:00:00\", \"%Y-%m-%d %H:%M:%S\")", SI_T_INT, "0"},
      {"parselocaltime(\"1970-01-02 08:00:00\", \"%Y-%m-%d %H:%M:%S\")", SI_T_INT, "86400"},
      {"parselocaltime(\"2023-02-30 08:00:00\", \"%Y-%m-%d %H:%M:%S\")", SI_T_NULL, ""},
      {"parselocaltime(\"1970-01-01 08:00\", \"%Y-%m-%d %H:%M:%S\")", SI_T_NULL, ""},
      {"parselocaltime(1, \"%s\")", SI_T_NULL, ""},
      {"parselocaltime(\"2023-05\", \"%Y-%m\")", SI_T_INT, "1682870400"},
      {"parselocaltime(\"1970-01 08\", \"%Y-%m %H\")", SI_T_INT, "0"},
  };
  EXPECT_VALUE_CASES(cases);
  // The zone must still be in force after the parsing calls.
  EXPECT_EQ(evalExpr("timezone()").text, "-28800");
}

}  // namespace
