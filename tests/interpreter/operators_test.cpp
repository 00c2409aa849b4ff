/*
 * Evaluates short expressions and compares the result's type tag and text, or the error text,
 * exactly with what is expected. Expressions made of literals go through the shared case tables;
 * those that need unsigned or extreme operands name host values through a SymtableEntry array.
 * That array holds pointers to locals of the test, so the values have to outlive the evaluation.
 * The last test skips evaluation, fetches the add operator from the symbol table and calls it
 * directly.
 */
#include "interp_test_util.h"

#include "interpreter/operators.h"
#include "interpreter/symbol_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using clirt_test::ErrorCase;
using clirt_test::evalExpr;
using clirt_test::Outcome;
using clirt_test::ValueCase;

TEST(Operators, ArithmeticByPromotion) {
  // Two ints give an int truncated toward zero, so -7 / 2 is -3, and a remainder takes the sign of
  // its left side: 7 % -3 is 1, -7 % 3 is -1. One double operand makes the result a double,
  // printed with six decimals. An int divisor of zero is no error: 5 / 0 gives 0 and 5 % 0 gives
  // back 5, while 5.0 / 0 is infinite.
  const ValueCase cases[] = {
      {"7 / 2", SI_T_INT, "3"},
      {"7.0 / 2", SI_T_DOUBLE, "3.500000"},
      {"-7 / 2", SI_T_INT, "-3"},
      {"7 % -3", SI_T_INT, "1"},
      {"-7 % 3", SI_T_INT, "-1"},
      {"5 / 0", SI_T_INT, "0"},
      {"5 % 0", SI_T_INT, "5"},
      {"5 % -1", SI_T_INT, "0"},
      {"5.0 / 0", SI_T_DOUBLE, "inf"},
      {"-5.0 / 0", SI_T_DOUBLE, "-inf"},
      {"1.5 + 1", SI_T_DOUBLE, "2.500000"},
      {"2 * 3", SI_T_INT, "6"},
      {"2 - 3", SI_T_INT, "-1"},
      {"\"ab\" + \"cd\"", SI_T_STRING, "abcd"},
      {"3 < 3.5", SI_T_BOOL, "true"},
      {"2 >= 2", SI_T_BOOL, "true"},
      {"2 <= 1", SI_T_BOOL, "false"},
      {"2 > 1", SI_T_BOOL, "true"},
  };
  EXPECT_VALUE_CASES(cases);
}

// A computed infinity or NaN is used again as that value, not as 0.
TEST(Operators, NonFiniteResultsKeepTheirValue) {
  // Reading "inf" as a plain number would stop at the first letter and give 0, and then 5.0 / 0 >
  // 1 would be false. NaN counts as true in a condition but turns into 0 as an int, while the
  // infinities clamp to the int limits.
  const ValueCase cases[] = {
      {"0.0 / 0", SI_T_DOUBLE, "nan"},
      {"-(0.0 / 0)", SI_T_DOUBLE, "nan"},
      {"5.0 / 0 > 1", SI_T_BOOL, "true"},
      {"-5.0 / 0 < -1", SI_T_BOOL, "true"},
      {"5.0 / 0 + 1", SI_T_DOUBLE, "inf"},
      {"-(5.0 / 0)", SI_T_DOUBLE, "-inf"},
      {"int(5.0 / 0)", SI_T_INT, "9223372036854775807"},
      {"int(-5.0 / 0)", SI_T_INT, "-9223372036854775808"},
      {"int(0.0 / 0)", SI_T_INT, "0"},
      {"(0.0 / 0) ? 1 : 2", SI_T_INT, "1"},
      {"!(5.0 / 0)", SI_T_BOOL, "false"},
  };
  EXPECT_VALUE_CASES(cases);
}

// Integer arithmetic wraps in 64 bits and never traps.
TEST(Operators, IntegerEdgesWrapWithoutTrapping) {
  CValue_SI minInt(std::numeric_limits<long long>::min());
  CValue_SI maxInt(std::numeric_limits<long long>::max());
  CValue_SI maxUint(std::numeric_limits<unsigned long long>::max());
  CValue_SI minusOne(-1LL);
  CValue_SI one(1LL);
  CValue_SI uOne(1ULL);
  CValue_SI uZero(0ULL);
  SymtableEntry table[] = {{"min", &minInt}, {"max", &maxInt}, {"umax", &maxUint},
                           {"m1", &minusOne}, {"one", &one},   {"uone", &uOne},
                           {"uzero", &uZero}};
  // The true quotient of min / m1 is 2^63, one more than a signed 64-bit value holds, and a plain
  // C++ division there is undefined and traps on some processors. The square of max is 2^126 -
  // 2^64 + 1, whose low 64 bits are 1. Negating an unsigned value gives a signed one: umax has all
  // bits set, which is -1 when signed, so -umax is 1.
  const ValueCase cases[] = {
      {"min / m1", SI_T_INT, "-9223372036854775808"},
      {"min % m1", SI_T_INT, "0"},
      {"max + one", SI_T_INT, "-9223372036854775808"},
      {"min - one", SI_T_INT, "9223372036854775807"},
      {"max * max", SI_T_INT, "1"},
      {"-min", SI_T_INT, "-9223372036854775808"},
      {"umax + uone", SI_T_UINT, "0"},
      {"uzero - uone", SI_T_UINT, "18446744073709551615"},
      {"umax / uzero", SI_T_UINT, "0"},
      {"umax % uzero", SI_T_UINT, "18446744073709551615"},
      {"-uone", SI_T_INT, "-1"},
      {"-uzero", SI_T_INT, "0"},
      {"-umax", SI_T_INT, "1"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.expr);
    // The count is passed apart from the table, so a new entry has to raise this 7 as well.
    Outcome o = evalExpr(c.expr, table, 7);
    EXPECT_EQ(o.rc, 0) << o.error;
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.text, c.text);
  }
}

TEST(Operators, NullRules) {
  // Ordering two strings or two bools gives null instead of an error, and so does multiplying two
  // strings, which is why that product equals null. Equality still answers with a bool when an
  // operand is null.
  const ValueCase cases[] = {
      {"null - 1", SI_T_NULL, ""},   {"null < 1", SI_T_NULL, ""},
      {"null % 1", SI_T_NULL, ""},   {"\"a\" < \"b\"", SI_T_NULL, ""},
      {"true < false", SI_T_NULL, ""}, {"\"a\" * \"b\" == null", SI_T_BOOL, "true"},
      {"null == null", SI_T_BOOL, "true"}, {"!null", SI_T_BOOL, "true"},
  };
  EXPECT_VALUE_CASES(cases);
}

TEST(Operators, Equality) {
  const ValueCase cases[] = {
      {"007 == 7", SI_T_BOOL, "true"},     {"2.50 == 2.5", SI_T_BOOL, "true"},
      {"1 == 1.0", SI_T_BOOL, "true"},     {"3 == 3.0", SI_T_BOOL, "true"},
      {"\"1\" == 1", SI_T_BOOL, "false"},  {"1 == \"1\"", SI_T_BOOL, "false"},
      {"\"abc\" == \"abc\"", SI_T_BOOL, "true"}, {"\"abc\" != \"abd\"", SI_T_BOOL, "true"},
      {"true == true", SI_T_BOOL, "true"}, {"true != false", SI_T_BOOL, "true"},
      {"1 != 1.0", SI_T_BOOL, "false"},
  };
  EXPECT_VALUE_CASES(cases);
  // An unsigned 3 equals neither the int 3 nor the double 3.0, though an int does equal a double
  // of the same value. The mismatch is a plain false here, whereas u < 3 is an error.
  CValue_SI u(SI_T_UINT, "3");
  SymtableEntry table[] = {{"u", &u}};
  EXPECT_EQ(evalExpr("u == 3", table, 1).text, "false");
  EXPECT_EQ(evalExpr("u == 3.0", table, 1).text, "false");
  EXPECT_EQ(evalExpr("u == u", table, 1).text, "true");
}

TEST(Operators, LogicAndNot) {
  // A string is true when it is not empty, whatever it spells, and a double as small as 1e-14
  // counts as zero. The result is a bool, not one of the operands.
  const ValueCase cases[] = {
      {"\"\" || 0", SI_T_BOOL, "false"},
      {"\"false\" || 0", SI_T_BOOL, "true"},
      {"1 && 2.5", SI_T_BOOL, "true"},
      {"!0.00000000000001", SI_T_BOOL, "true"},
      {"!\"x\"", SI_T_BOOL, "false"},
      {"-(2.5)", SI_T_DOUBLE, "-2.500000"},
  };
  EXPECT_VALUE_CASES(cases);
}

TEST(Operators, ErrorTexts) {
  // Errors of binary operators start with a space and the operator prefix; those of negate and not
  // come bare. A failed conversion appends the operand's text, so for null the message ends at the
  // comma. An undefined name is reported by name under && and ==, but x - 1 only reports an
  // unsupported type.
  const ErrorCase cases[] = {
      {"\"ab\" + 1", " CBinaryOperator exception. value is not int type,ab"},
      {"null + 1", " CBinaryOperator exception. value is not int type,"},
      {"true + true", " CBinaryOperator exception. add op not support type"},
      {"1.5 % 1", " CBinaryOperator exception. modulus op not support."},
      {"\"a\" % \"b\"", " CBinaryOperator exception. modulus op not support."},
      {"-true", "negate not support."},
      {"-\"a\"", "negate not support."},
      // No short-circuit: the undefined right side is still read.
      {"0 && x", " CBinaryOperator exception. unknow symbol x"},
      {"x - 1", " CBinaryOperator exception. BinaryOp not support type"},
      {"\"a\" * 2", " CBinaryOperator exception. BinaryOp not support type"},
      {"!x", "unknow symbol x"},
      {"1 == x", " CBinaryOperator exception. unknow symbol x"},
  };
  EXPECT_ERROR_CASES(cases);
  CValue_SI u(SI_T_UINT, "3");
  SymtableEntry table[] = {{"u", &u}};
  EXPECT_EQ(evalExpr("u < 3", table, 1).error,
            " CBinaryOperator exception. BinaryOp not support type");
  EXPECT_EQ(evalExpr("u % 3", table, 1).error,
            " CBinaryOperator exception. modulus op not support.");
}

TEST(Operators, StringConcatenationIsBounded) {
  // Twice 150 KiB is 300 KiB, over the 256 KiB bound, while 150 KiB and one byte stays below it.
  CValue_SI big(std::string(150u * 1024u, 'x'));
  SymtableEntry table[] = {{"big", &big}};
  EXPECT_EQ(evalExpr("big + big", table, 1).error,
            " CBinaryOperator exception. string result too long");
  EXPECT_EQ(evalExpr("len(big + \"y\")", table, 1).text, std::to_string(150u * 1024u + 1));
}

TEST(Operators, OperandsAreLeftUnchanged) {
  CFunction_SI* add = CSymTable::instance()->getBinaryOp(CToken_SI(TKAddSi, "+"));
  // Stops the test here on a null pointer, since the lines below dereference it.
  ASSERT_NE(add, nullptr);
  CValue_SI a(SI_T_INT, "2");
  CValue_SI b(SI_T_INT, "3");
  CValue_SI sum = add->asBinaryOperator()->calc(a, b);
  EXPECT_EQ(sum.asString(), "5");
  EXPECT_EQ(a.asString(), "2");
  EXPECT_EQ(b.asString(), "3");
  EXPECT_EQ(add->type(), SI_T_FUNCTION);
  EXPECT_EQ(add->asFunction(), add);
  EXPECT_EQ(add->asUnaryOperator(), nullptr);
}

}  // namespace
