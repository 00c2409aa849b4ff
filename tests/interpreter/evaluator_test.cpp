#include "interp_test_util.h"

#include "interpreter/symbol_table.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using clirt_test::ErrorCase;
using clirt_test::evalExpr;
using clirt_test::Outcome;
using clirt_test::repeat;
using clirt_test::ValueCase;

TEST(Evaluator, PrioritiesAndGrouping) {
  // Chained selections group from the left: 1 ? 0 : 1 ? 2 : 3 is (1 ? 0 : 1) ? 2 : 3, so the 0
  // picks 3, where C would give 0. A literal that no operator touches keeps its source text, hence
  // "007" and "1.50".
  const ValueCase cases[] = {
      {"1 + 2 * 3", SI_T_INT, "7"},
      {"(1 + 2) * 3", SI_T_INT, "9"},
      {"10 - 4 - 3", SI_T_INT, "3"},
      {"2 * 3 % 4", SI_T_INT, "2"},
      {"-2 * 3", SI_T_INT, "-6"},
      {"- - 1", SI_T_INT, "1"},
      {"1 < 2 == 2 > 1", SI_T_BOOL, "true"},
      {"1 || 0 && 0", SI_T_BOOL, "true"},
      {"!0 == 1", SI_T_BOOL, "false"},
      {"((1 + 2))", SI_T_INT, "3"},
      {"len(((\"abc\")))", SI_T_INT, "3"},
      {"1 ? 2 : 3", SI_T_INT, "2"},
      {"0 ? 2 : 3", SI_T_INT, "3"},
      {"1 ? 0 : 1 ? 2 : 3", SI_T_INT, "3"},
      {"1 ? 1 ? 4 : 5 : 6", SI_T_INT, "4"},
      {"007", SI_T_INT, "007"},
      {"1.50", SI_T_DOUBLE, "1.50"},
      {"\"s\"", SI_T_STRING, "s"},
      {"", SI_T_NULL, ""},
      {"null", SI_T_NULL, ""},
      {"a = b = 3", SI_T_INT, "3"},
      {"x = 1 ? 2 : 3", SI_T_INT, "2"},
      {"y = 1", SI_T_INT, "1"},
  };
  EXPECT_VALUE_CASES(cases);
}

TEST(Evaluator, ErrorTexts) {
  // A built-in function name must be followed by its argument list, and a failure inside that
  // list, such as the unknown y in len(y), comes out as "get params failed.". A trailing comma
  // adds an empty argument, which the int check reports with nothing after its own comma.
  const ErrorCase cases[] = {
      {"1 ? 2", "express error"},
      {"(1", "express error"},
      {"1 : 2", "select express error."},
      {"1 +", "value_statck empty"},
      {"* 2", "value_statck empty"},
      {"1 = 2", "assign need left value"},
      {"1 + 2 = 3", "assign need left value"},
      {"y", "unknow symbol y"},
      {"len", "get params failed."},
      {"len + 1", "get params failed."},
      {"len(\"a\", \"b\")", "paramter check failed."},
      {"len(y)", "get params failed."},
      {"len(1;", "get params failed."},
      {"len(1", "get params failed."},
      {"substr(\"abc\", 1,)", "value is not int type,"},
      {"a # b", "unknown operato #"},
  };
  EXPECT_ERROR_CASES(cases);
}

TEST(Evaluator, EndsWithoutException) {
  // Two values side by side and a stray ")" end the expression with -1.
  for (const char* text : {"1 2", "1)", "1;", "1,"}) {
    SCOPED_TRACE(text);
    Outcome o = evalExpr(text);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.error, "");
  }
}

TEST(Evaluator, SelectionEvaluatesBothBranches) {
  CUserSymbols_SI vars;
  CExperssion_impl_SI evaluator(vars);
  CValue_SI result;
  ASSERT_EQ(evaluator.eval("1 ? (x = 1) : (y = 2)", result), 0);
  EXPECT_EQ(result.asString(), "1");
  EXPECT_EQ(vars.names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(vars.find("y")->asString(), "2");
}

TEST(Evaluator, ArgumentsAndCalls) {
  // The third case resolves inside out: find gives 2, len gives 2, and substr("hello", 2, 2) is
  // "ll". time accepts surplus arguments although its param_size is 0.
  const ValueCase cases[] = {
      {"len()", SI_T_NULL, ""},
      {"time(1, 2) > 0", SI_T_BOOL, "true"},
      {"substr(\"hello\", find(\"hello\", \"l\"), len(\"ab\"))", SI_T_STRING, "ll"},
      {"len(str(len(\"abcdefghij\")))", SI_T_INT, "2"},
      {"len((\"a\") + (\"b\"))", SI_T_INT, "2"},
  };
  EXPECT_VALUE_CASES(cases);
}

TEST(Evaluator, NamesResolveUserThenHostThenBuiltin) {
  CValue_SI hostX(SI_T_INT, "10");
  CValue_SI secondX(SI_T_INT, "20");
  CValue_SI five(SI_T_INT, "5");
  SymtableEntry table[] = {
      {nullptr, &secondX}, {"x", &hostX}, {"x", &secondX}, {"null", &five}, {"gone", nullptr}};
  CUserSymbols_SI vars;
  CExperssion_impl_SI evaluator(vars, table, 5);
  EXPECT_EQ(evaluator.getSymbolValue("x"), &hostX);
  EXPECT_EQ(evaluator.getSymbolValue("null"), &five);
  EXPECT_EQ(evaluator.getSymbolValue("gone"), nullptr);
  EXPECT_EQ(evaluator.getSymbolValue("len"), CSymTable::instance()->getSymbolValue("len"));
  CValue_SI one(SI_T_INT, "1");
  evaluator.setUserSymbolValue("x", std::move(one));
  EXPECT_EQ(evaluator.getSymbolValue("x")->asString(), "1");
  EXPECT_EQ(hostX.asString(), "10");

  EXPECT_EQ(evalExpr("gone", table, 5).error, "unknow symbol gone");
  EXPECT_EQ(evalExpr("null + 1", table, 5).text, "6");
  // A null table pointer, or a count of 0 or below, is no table.
  EXPECT_EQ(evalExpr("x", nullptr, 5).error, "unknow symbol x");
  EXPECT_EQ(evalExpr("x", table, 0).error, "unknow symbol x");
  EXPECT_EQ(evalExpr("x", table, -1).error, "unknow symbol x");
}

TEST(Evaluator, HostSymbolHidesFunction) {
  CValue_SI two(SI_T_INT, "2");
  SymtableEntry table[] = {{"len", &two}};
  EXPECT_EQ(evalExpr("len + 1", table, 1).text, "3");
  // Without it the name is a call, so it cannot stand on the left of "=".
  EXPECT_EQ(evalExpr("len = 2").error, "get params failed.");
}

TEST(Evaluator, StatementEndsAreReported) {
  CUserSymbols_SI vars;
  CExperssion_impl_SI evaluator(vars);
  CValue_SI result;
  CLexParser lexer("v = 2; v + 1");
  std::vector<Token_type_SI> ends{TKSemicolonSi};
  Token_type_SI endTok = TKEndSi;
  ASSERT_EQ(evaluator.evalThrowing(lexer, result, &ends, &endTok), 0);
  EXPECT_EQ(endTok, TKSemicolonSi);
  ASSERT_EQ(evaluator.evalThrowing(lexer, result, &ends, &endTok), 0);
  EXPECT_EQ(endTok, TKEndSi);
  EXPECT_EQ(result.asString(), "3");
}

TEST(Evaluator, AssignmentLoopsAreRefused) {
  CUserSymbols_SI vars;
  CExperssion_impl_SI evaluator(vars);
  CValue_SI result;
  // a = 1; b = a; a = b would make a and b name each other.
  ASSERT_EQ(evaluator.eval("a = 1", result), 0);
  ASSERT_EQ(evaluator.eval("b = a", result), 0);
  ASSERT_EQ(evaluator.eval("c = b", result), 0);
  ASSERT_EQ(evaluator.eval("a = c", result), 0);
  EXPECT_EQ(result.asString(), "1");
  ASSERT_EQ(evaluator.eval("a = a", result), 0);
  ASSERT_EQ(evaluator.eval("c", result), 0);
  EXPECT_EQ(result.type(), SI_T_INT);
  EXPECT_EQ(result.asString(), "1");
  // Re-pointing an existing name at an undefined one reads the target.
  EXPECT_EQ(evaluator.eval("a = nothing", result), -1);
}

TEST(Evaluator, NestingIsBounded) {
  std::string deepParens(10000, '(');
  EXPECT_EQ(evalExpr(deepParens + "1").error, "express nesting too deep.");
  std::string calls;
  for (int i = 0; i < 5000; ++i) {
    calls += "len(";
  }
  // Calls nested too deep fail inside an argument list, so the text that reaches the caller is the
  // argument error.
  EXPECT_EQ(evalExpr(calls).error, "get params failed.");
  std::string fine = std::string(100, '(') + "1" + std::string(100, ')');
  EXPECT_EQ(evalExpr(fine).text, "1");
  std::string nestedCalls;
  for (int i = 0; i < 50; ++i) {
    nestedCalls += "str(";
  }
  nestedCalls += "7" + std::string(50, ')');
  EXPECT_EQ(evalExpr(nestedCalls).text, "7");
}

TEST(Evaluator, PendingOperatorsAndValuesAreBounded) {
  const std::string tooDeep = "express stack too deep.";
  // Each keeps operators or values waiting on a stack until its end.
  const std::string cases[] = {
      std::string(1000000, '!') + "1",
      repeat("- ", 20000) + "1",
      repeat("a = ", 20000) + "1",
      repeat("1 ? ", 20000) + "1",
      repeat("1 ", 20000),
      "time(" + repeat("1, ", 20000) + "1)",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(evalExpr(text).error, tooDeep);
  }
  // The calls an expression sits in share its bound; the argument that meets
  // it fails its call.
  std::string nested = repeat("str(" + std::string(900, '!'), 20) + "1" + std::string(20, ')');
  EXPECT_EQ(evalExpr(nested).error, "get params failed.");
  EXPECT_EQ(evalExpr(repeat("str(" + std::string(400, '!'), 20) + "1" + std::string(20, ')')).text,
            "true");
  EXPECT_EQ(evalExpr(std::string(9000, '!') + "1").text, "true");
  EXPECT_EQ(evalExpr(repeat("a = ", 4000) + "2").text, "2");
  EXPECT_EQ(evalExpr("time(" + repeat("1, ", 4000) + "1) > 0").text, "true");
}

TEST(SymTable, Lookups) {
  CSymTable* table = CSymTable::instance();
  ASSERT_NE(table->getSymbolValue("len"), nullptr);
  EXPECT_NE(table->getSymbolValue("len")->asFunction(), nullptr);
  EXPECT_EQ(table->getSymbolValue("len")->asFunction()->param_size(), 1);
  // -1 marks a function that takes a variable number of arguments, here two or three.
  EXPECT_EQ(table->getSymbolValue("substr")->asFunction()->param_size(), -1);
  EXPECT_EQ(table->getSymbolValue("time")->asFunction()->param_size(), 0);
  EXPECT_EQ(table->getSymbolValue("Len"), nullptr);
  EXPECT_EQ(table->getSymbolValue("LEN"), nullptr);
  EXPECT_EQ(table->getSymbolValue("true"), &CValue_SI::SI_V_TRUE);
  EXPECT_EQ(table->getOpPriority(CToken_SI(TKNegateSi, "-")), 5);
  EXPECT_EQ(table->getOpPriority(CToken_SI(TKQuestionSi, "?")), 91);
  EXPECT_EQ(table->getOpPriority(CToken_SI(TKAssignSi, "=")), 80);
  try {
    // A bracket has no priority as an operator, so the lookup throws instead of returning a
    // number.
    table->getOpPriority(CToken_SI(TKLeftParenSi, "("));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unknow op.");
  }
  // Assignment has no operator function to call, although scripts can assign, so null is an
  // expected answer here and the evaluator has to treat "=" separately.
  EXPECT_EQ(table->getBinaryOp(CToken_SI(TKAssignSi, "=")), nullptr);
  EXPECT_EQ(table->getUnaryOp(CToken_SI(TKAddSi, "+")), nullptr);
  EXPECT_NE(table->getUnaryOp(CToken_SI(TKNotSi, "!")), nullptr);
  EXPECT_EQ(table->getBinaryOp(CToken_SI(TKCommaSi, ",")), nullptr);
}

}  // namespace
