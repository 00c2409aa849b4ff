/*
 * Exercises CValue_SI directly, with no script evaluated. A value carries a type tag and a text:
 * the first tests check what the constructors put there, the next ones how the numeric and bool
 * reads parse that text, including overflow, non-finite numbers and the host's locale. The last
 * tests cover values that refer to other values by pointer, where a read follows the chain to its
 * end and a missing target or a loop has to end in an exception.
 */
#include <clirt/interpreter.h>

#include "support/comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Returns the message of the std::runtime_error that f throws. The marker text for a normal return
// makes a missing throw show up as a mismatch in EXPECT_EQ; exceptions of other types pass through
// to the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(Value, ConstructorsGiveTagAndText) {
  // A typed text is kept as written, so "007" stays "007", while a double is formatted with six
  // decimals and 0.0000001 shows as zero. The bare "ab" guards the choice of constructor: C++
  // prefers turning a const char* into bool over building a std::string, which would give the
  // value true.
  struct Case {
    CValue_SI value;
    Type_SI type;
    const char* text;
  } cases[] = {
      {CValue_SI(), SI_T_NULL, ""},
      {CValue_SI(std::string("ab")), SI_T_STRING, "ab"},
      {CValue_SI("ab"), SI_T_STRING, "ab"},
      {CValue_SI(SI_T_INT, "007"), SI_T_INT, "007"},
      {CValue_SI(true), SI_T_BOOL, "true"},
      {CValue_SI(false), SI_T_BOOL, "false"},
      {CValue_SI(-42LL), SI_T_INT, "-42"},
      {CValue_SI(std::numeric_limits<unsigned long long>::max()), SI_T_UINT,
       "18446744073709551615"},
      {CValue_SI(2.5), SI_T_DOUBLE, "2.500000"},
      {CValue_SI(-0.25), SI_T_DOUBLE, "-0.250000"},
      {CValue_SI(0.0000001), SI_T_DOUBLE, "0.000000"},
      {CValue_SI(-3.0), SI_T_DOUBLE, "-3.000000"},
      {CValue_SI(1e20), SI_T_DOUBLE, "100000000000000000000.000000"},
      {CValue_SI(HUGE_VAL), SI_T_DOUBLE, "inf"},
      {CValue_SI(-HUGE_VAL), SI_T_DOUBLE, "-inf"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.type(), c.type);
    EXPECT_EQ(c.value.asString(), c.text);
    EXPECT_FALSE(c.value.isRef());
  }
  EXPECT_EQ(CValue_SI::SI_V_TRUE.asString(), "true");
  EXPECT_EQ(CValue_SI::SI_V_FALSE.asString(), "false");
  EXPECT_TRUE(CValue_SI::SI_V_NULL.isNull());
}

TEST(Value, IntegerReadsBehaveLikeStreamExtraction) {
  // A read takes the longest numeric start and gives 0 when there is none. Text below the signed
  // range clamps to the minimum, but 18446744073709551615 keeps its 64 bits, all ones, and reads
  // as -1. Doubles are cut toward zero and clamped; the range has to be checked before the cast,
  // because converting an out-of-range double to an integer is undefined in C++.
  struct Case {
    Type_SI type;
    const char* text;
    long long asInt;
  } cases[] = {
      {SI_T_INT, "12abc", 12},
      {SI_T_INT, "", 0},
      {SI_T_INT, "abc", 0},
      {SI_T_INT, "-", 0},
      {SI_T_INT, " 7", 7},
      {SI_T_INT, "-9223372036854775808", std::numeric_limits<long long>::min()},
      {SI_T_INT, "-99999999999999999999", std::numeric_limits<long long>::min()},
      {SI_T_INT, "18446744073709551615", -1},
      {SI_T_INT, "007", 7},
      {SI_T_DOUBLE, "2.9", 2},
      {SI_T_DOUBLE, "-2.9", -2},
      {SI_T_DOUBLE, "1e30", std::numeric_limits<long long>::max()},
      {SI_T_DOUBLE, "-1e30", std::numeric_limits<long long>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CValue_SI(c.type, c.text).asInt(), c.asInt);
  }
  EXPECT_EQ(CValue_SI(SI_T_UINT, "99999999999999999999").asUint(),
            std::numeric_limits<unsigned long long>::max());
  // Negative doubles clamp to 0 when read as unsigned; they do not wrap.
  EXPECT_EQ(CValue_SI(SI_T_DOUBLE, "-1.5").asUint(), 0u);
  EXPECT_EQ(CValue_SI(SI_T_DOUBLE, "1e30").asUint(),
            std::numeric_limits<unsigned long long>::max());
  EXPECT_EQ(CValue_SI(SI_T_DOUBLE, "1.50").asDouble(), 1.5);
  EXPECT_EQ(CValue_SI(SI_T_DOUBLE, "12.").asDouble(), 12.0);
  EXPECT_EQ(CValue_SI(SI_T_DOUBLE, "3.5x").asDouble(), 3.5);
  EXPECT_EQ(CValue_SI(SI_T_UINT, "5").asDouble(), 5.0);
}

// Texts that are not a whole number in themselves read as formatted stream
// extraction in the classic locale reads them, to the bit.
TEST(Value, DoubleReadsBehaveLikeStreamExtraction) {
  // About 7.8e399, beyond the largest double. With e-100 behind it the value is about 7.8e299 and
  // fits, so the range can be judged only after the exponent is applied.
  const std::string longDigits(400, '7');
  // 2.4e-324 lies just under half the smallest subnormal double, about 4.94e-324, and so rounds to
  // zero. The last text equals 9007199254740993, which is 2^53 + 1 and exactly between two
  // doubles; the tie goes to the even one, 9007199254740992.
  const std::string texts[] = {
      "3.5x",
      "+1.5",
      " \t\n1.5e3x",
      "1.e2x",
      ".5e1x",
      "-.5",
      "1e",
      "1e+",
      "1ex",
      "1e5.5",
      "1.5.5",
      ".",
      "-",
      "+-1",
      "e5",
      ".e5",
      "0x10",
      "",
      "  ",
      "inf ",
      " nan",
      // Beyond the range: the largest double, or zero, with the sign.
      "1e400",
      "-1e400x",
      "1e-400",
      "-1e-400x",
      "2.4e-324x",
      "1e99999999999999999999x",
      longDigits,
      "-" + longDigits + "x",
      longDigits + "e-100x",
      "0." + longDigits + "e-330",
      "0." + std::string(400, '0') + "1x",
      "0." + std::string(400, '0') + "1e100x",
      "0." + std::string(700, '0') + "1e310x",
      "0." + std::string(400, '0') + "1e-99999999999",
      // Rounding decided by a digit far behind the first.
      "9007199254740993" + std::string(1000, '0') + "1e-1000x",
      "9007199254740993" + std::string(1000, '0') + "e-1000x",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    std::istringstream in(text);
    // Without this the stream would take the global locale, and the expected values could change
    // with it.
    in.imbue(std::locale::classic());
    double expected = 0;
    in >> expected;
    const double read = CValue_SI(SI_T_DOUBLE, text).asDouble();
    // Compares bytes because == treats 0.0 and -0.0 as equal, and a text such as "-1e-400x" has to
    // keep its sign.
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " " << expected;
  }
}

TEST(Value, NonFiniteDoublesReadBack) {
  const double inf = HUGE_VAL;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const long long maxInt = std::numeric_limits<long long>::max();
  const long long minInt = std::numeric_limits<long long>::min();
  const unsigned long long maxUint = std::numeric_limits<unsigned long long>::max();
  // Infinities clamp to the limits of the integer asked for, with 0 as the lower limit for
  // unsigned. NaN reads as 0 in both integer types yet is true as a bool. A NaN made from a double
  // prints without a sign, but a given text "-nan" is returned unchanged.
  struct Case {
    CValue_SI value;
    const char* text;
    long long asInt;
    unsigned long long asUint;
    bool asBool;
  } cases[] = {
      {CValue_SI(inf), "inf", maxInt, maxUint, true},
      {CValue_SI(-inf), "-inf", minInt, 0, true},
      {CValue_SI(nan), "nan", 0, 0, true},
      {CValue_SI(-nan), "nan", 0, 0, true},
      {CValue_SI(SI_T_DOUBLE, "-nan"), "-nan", 0, 0, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.asString(), c.text);
    EXPECT_EQ(c.value.asInt(), c.asInt);
    EXPECT_EQ(c.value.asUint(), c.asUint);
    EXPECT_EQ(c.value.asBool(), c.asBool);
  }
  EXPECT_EQ(CValue_SI(inf).asDouble(), inf);
  EXPECT_EQ(CValue_SI(-inf).asDouble(), -inf);
  // NaN is unequal even to itself, so EXPECT_EQ could not pass here.
  EXPECT_TRUE(std::isnan(CValue_SI(nan).asDouble()));
}

TEST(Value, NumbersIgnoreTheHostLocale) {
  // A named object, so that it lasts until the end of the test and covers both the formatting and
  // the reads below.
  const clirt_test::ScopedCommaLocale comma;
  EXPECT_EQ(CValue_SI(3.0).asString(), "3.000000");
  EXPECT_EQ(CValue_SI(1234567.5).asString(), "1234567.500000");
  // The comma in "2,5" ends the number and leaves 2. "1.234" tagged as an integer stops at the
  // point and gives 1; a locale that groups digits with points could make it 1234.
  struct Case {
    Type_SI type;
    const char* text;
    double asDouble;
  } cases[] = {
      {SI_T_DOUBLE, "2.5x", 2.5}, {SI_T_DOUBLE, " 2.5", 2.5}, {SI_T_DOUBLE, "2,5", 2.0},
      {SI_T_INT, "1.234", 1.0},   {SI_T_INT, "-1.234", -1.0}, {SI_T_UINT, "1.234", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CValue_SI(c.type, c.text).asDouble(), c.asDouble);
  }
}

TEST(Value, SignedAndUnsignedNeverConvert) {
  // The tag decides, not the text: "5" is a fine number under either tag, yet reading it with the
  // other signedness throws. The message ends with the value's text. Bools are not accepted as
  // ints either.
  EXPECT_EQ(errorOf([] { CValue_SI(SI_T_UINT, "5").asInt(); }), "value is not int type,5");
  EXPECT_EQ(errorOf([] { CValue_SI(SI_T_INT, "5").asUint(); }), "value is not uint type,5");
  EXPECT_EQ(errorOf([] { CValue_SI("ab").asDouble(); }), "value is not double type,ab");
  EXPECT_EQ(errorOf([] { CValue_SI(true).asInt(); }), "value is not int type,true");
  EXPECT_EQ(errorOf([] { CValue_SI(SI_T_INT, "1").refName(); }), "not ref");
}

TEST(Value, AsBool) {
  // Only the exact text "true" makes a bool true. A double is judged by its magnitude, with the
  // cut between 1e-14 and 1e-13, so tiny values of either sign are false. Strings count as true
  // when not empty, even "0", while an int 0 is false.
  struct Case {
    CValue_SI value;
    bool expected;
  } cases[] = {
      {CValue_SI(SI_T_BOOL, "true"), true},
      {CValue_SI(SI_T_BOOL, "TRUE"), false},
      {CValue_SI(SI_T_DOUBLE, "0.00000000000001"), false},
      {CValue_SI(SI_T_DOUBLE, "-0.00000000000001"), false},
      {CValue_SI(SI_T_DOUBLE, "0.0000000000001"), true},
      {CValue_SI(SI_T_DOUBLE, "-0.0000000000001"), true},
      {CValue_SI(std::string()), false},
      {CValue_SI("0"), true},
      {CValue_SI("false"), true},
      {CValue_SI(), false},
      {CValue_SI(SI_T_INT, "0"), false},
      {CValue_SI(SI_T_UINT, "3"), true},
      {CValue_SI(SI_T_FUNCTION, ""), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.value.asString());
    EXPECT_EQ(c.value.asBool(), c.expected);
  }
}

TEST(Value, ReferencesFollowTheirChain) {
  CValue_SI target(SI_T_INT, "41");
  // A reference stores its own name and a pointer to its target, so the target has to outlive it.
  // Reading second goes through first to target and gives 41 with the int tag, but refName stays
  // "b".
  CValue_SI first("a", &target);
  CValue_SI second("b", &first);
  EXPECT_TRUE(second.isRef());
  EXPECT_EQ(second.refName(), "b");
  EXPECT_EQ(second.type(), SI_T_INT);
  EXPECT_EQ(second.asInt(), 41);
  EXPECT_EQ(second.asString(), "41");
  EXPECT_EQ(second.asFunction(), nullptr);

  CValue_SI undefined("ghost", nullptr);
  EXPECT_TRUE(undefined.isRef());
  EXPECT_EQ(undefined.refName(), "ghost");
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the braced list needs a single element type to be deduced.
  for (auto op : {+[](CValue_SI& v) { v.type(); }, +[](CValue_SI& v) { v.asString(); },
                  +[](CValue_SI& v) { v.asInt(); }}) {
    EXPECT_EQ(errorOf([&] { op(undefined); }), "unknow symbol ghost");
  }
  // The error names the reference whose target is missing.
  CValue_SI viaGhost("alias", &undefined);
  EXPECT_EQ(errorOf([&] { viaGhost.asInt(); }), "unknow symbol ghost");
  // A conversion error carries the text of the final target.
  CValue_SI word("w");
  CValue_SI toWord("r", &word);
  EXPECT_EQ(errorOf([&] { toWord.asInt(); }), "value is not int type,w");
}

TEST(Value, LoopingReferenceChainIsAnErrorNotAHang) {
  // The loop takes three steps because neither value can point at the other before both exist. The
  // assignment replaces the reference held in a and leaves a at the same address, so the pointer
  // in b stays valid and the chain runs from a to b and back.
  CValue_SI a(std::string("a"), nullptr);
  CValue_SI b("b", &a);
  a = CValue_SI("a", &b);
  EXPECT_EQ(errorOf([&] { a.type(); }), "reference chain too deep a");
  EXPECT_EQ(errorOf([&] { a.asString(); }), "reference chain too deep a");
  EXPECT_EQ(errorOf([&] { a.asFunction(); }), "reference chain too deep a");
}

}  // namespace
