// Helpers shared by the interpreter tests: run one expression and capture
// its value or the text of the failure that ended it.
#ifndef CLIRT_TESTS_INTERPRETER_INTERP_TEST_UTIL_H
#define CLIRT_TESTS_INTERPRETER_INTERP_TEST_UTIL_H

#include <clirt/interpreter.h>

#include "interpreter/evaluator.h"
#include "interpreter/lexer.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace clirt_test {

struct Outcome {
  int rc = 0;
  Type_SI type = SI_T_NULL;
  std::string text;
  std::string error;  // empty unless an exception ended the expression
};

// One expression, no end tokens; failures surface as their exception text.
inline Outcome evalExpr(const std::string& text, SymtableEntry* table = nullptr, int count = 0) {
  CUserSymbols_SI vars;
  CExperssion_impl_SI evaluator(vars, table, count);
  CLexParser lexer(text);
  CValue_SI result;
  Outcome out;
  try {
    out.rc = evaluator.evalThrowing(lexer, result, nullptr, nullptr);
  } catch (const std::exception& e) {
    out.rc = -1;
    out.error = e.what();
    return out;
  }
  if (out.rc == 0) {
    out.type = result.type();
    out.text = result.asString();
  }
  return out;
}

// piece, times times over.
inline std::string repeat(const std::string& piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times > 0 ? times : 0));
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

struct ValueCase {
  const char* expr;
  Type_SI type;
  const char* text;
};

struct ErrorCase {
  const char* expr;
  const char* error;
};

}  // namespace clirt_test

#define EXPECT_VALUE_CASES(cases)                         \
  for (const clirt_test::ValueCase& c : cases) {          \
    SCOPED_TRACE(c.expr);                                 \
    clirt_test::Outcome o = clirt_test::evalExpr(c.expr); \
    EXPECT_EQ(o.rc, 0) << o.error;                        \
    EXPECT_EQ(o.type, c.type);                            \
    EXPECT_EQ(o.text, c.text);                            \
  }

#define EXPECT_ERROR_CASES(cases)                         \
  for (const clirt_test::ErrorCase& c : cases) {          \
    SCOPED_TRACE(c.expr);                                 \
    clirt_test::Outcome o = clirt_test::evalExpr(c.expr); \
    EXPECT_EQ(o.rc, -1);                                  \
    EXPECT_EQ(o.error, c.error);                          \
  }

#endif  // CLIRT_TESTS_INTERPRETER_INTERP_TEST_UTIL_H
