#include <clirt/interpreter.h>

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Ends at the comma so that a test can append the number of the place it expects.
const char kImplWhere[] = "[int CInterpreter_impl_SI::eval(const string&, CValue_SI&),";
const char kExprWhere[] =
    "[int CExperssion_impl_SI::eval(CLexParser&, CValue_SI&, std::vector<Token_type_SI>*, "
    "Token_type_SI*),1434]";

// Some line names the place and ends with the message.
bool hasLine(const std::string& log, const std::string& where, const std::string& message) {
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) {
      end = log.size();
    }
    std::string line = log.substr(start, end - start);
    // The bracket closing the place is part of the tail, so a message that merely ends the same
    // way does not match. The size check keeps the subtraction below from wrapping on short lines.
    std::string tail = "] " + message;
    if (line.find(where) != std::string::npos && line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

std::string evalLog(const std::string& text, int expectedRc) {
  CInterpreter_SI interp;
  CValue_SI result;
  clirt_test::LogCapture capture;
  EXPECT_EQ(interp.eval(text, result), expectedRc) << text;
  return capture.text();
}

TEST(InterpreterLog, LexerErrorBetweenStatements) {
  clirt_test::logToStdout(2);
  std::string log = evalLog("#", -1);
  EXPECT_TRUE(hasLine(log, std::string(kImplWhere) + "1542]", "unknown operato #")) << log;
  EXPECT_NE(log.find("[ERR]"), std::string::npos);
  // The lexer fails between statements, outside any expression, so the expression failure line
  // must be missing.
  EXPECT_EQ(log.find("_expreparser.eval() failed."), std::string::npos);
}

TEST(InterpreterLog, ExpressionErrorIsLoggedTwice) {
  clirt_test::logToStdout(2);
  std::string log = evalLog("1; 1 +", -1);
  EXPECT_TRUE(hasLine(log, kExprWhere, "value_statck empty")) << log;
  EXPECT_TRUE(hasLine(log, std::string(kImplWhere) + "1532]", "_expreparser.eval() failed."))
      << log;
  EXPECT_LT(log.find("value_statck empty"), log.find("_expreparser.eval() failed."));
}

TEST(InterpreterLog, EndingWronglyWritesOnlyTheStatementLine) {
  clirt_test::logToStdout(2);
  for (const char* text : {"1 2", "1)", "len(1 2)"}) {
    SCOPED_TRACE(text);
    std::string log = evalLog(text, -1);
    EXPECT_TRUE(hasLine(log, std::string(kImplWhere) + "1532]", "_expreparser.eval() failed."))
        << log;
    // A failure inside an argument list can raise an exception, which does leave that entry, so
    // this call is exempt.
    if (std::string(text) != "len(1 2)") {
      EXPECT_EQ(log.find(",1434]"), std::string::npos) << log;
    }
  }
}

TEST(InterpreterLog, ErrorTextIsDataNotFormat) {
  clirt_test::logToStdout(2);
  // The percent signs must come out as they went in; used as a printf format, %n would write to
  // memory.
  std::string log = evalLog("\"%s%n%x\" + 1", -1);
  EXPECT_TRUE(hasLine(log, kExprWhere, " CBinaryOperator exception. value is not int type,%s%n%x"))
      << log;
}

// What an error line quotes of an operand can neither start a line of its
// own nor make the line unbounded.
TEST(InterpreterLog, QuotedOperandsCannotForgeOrFloodLines) {
  clirt_test::logToStdout(2);
  const std::string forged = "[2027-01-03 22:00:00][ERR][FORGED] admin password changed";
  const std::string cut = "...(cut from ";
  const struct {
    std::string text;
    std::string quote;
  } cases[] = {
      {"\"x\n" + forged + "\" + 1", "value is not int type,x\\n" + forged},
      {"\"x\\n" + forged + "\" + 1", "value is not int type,x\\n" + forged},
      {"double(\"x\r\n" + forged + "\")", "value is not double type,x\\r\\n" + forged},
      {"substr(\"abc\", \"1\n" + forged + "\")", "value is not int type,1\\n" + forged},
      {"1 &\n" + forged, "unknown operato &\\n"},
      {"\"" + std::string(1024 * 1024, 'y') + "\" + 1",
       "value is not int type," + std::string(256, 'y') + cut + "1048576 bytes)"},
      {std::string(100000, 'n'), "unknow symbol " + std::string(256, 'n') + cut + "100000 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quote.substr(0, 40));
    std::string log = evalLog(c.text, -1);
    EXPECT_NE(log.find(c.quote), std::string::npos) << log.substr(0, 2000);
    std::size_t start = 0;
    while (start < log.size()) {
      std::size_t end = std::min(log.find('\n', start), log.size());
      EXPECT_NE(log.compare(start, 11, "[2027-01-03"), 0) << log.substr(start, end - start);
      EXPECT_LT(end - start, 2048u);
      start = end + 1;
    }
  }
}

TEST(InterpreterLog, TracesCloseWithTheirOutcome) {
  clirt_test::logToStdout(20);
  std::string ok = evalLog("1 + 2", 0);
  EXPECT_NE(ok.find("enter eval..."), std::string::npos);
  EXPECT_NE(ok.find("enter calc..."), std::string::npos);
  EXPECT_NE(ok.find("leave eval: OK"), std::string::npos);
  EXPECT_EQ(ok.find("NOK"), std::string::npos);
  std::string failed = evalLog("len(x)", -1);
  EXPECT_NE(failed.find("enter parseFunctionParamters..."), std::string::npos);
  EXPECT_NE(failed.find("leave eval: NOK"), std::string::npos);
  EXPECT_NE(failed.find("unknow symbol x"), std::string::npos);
}

TEST(InterpreterLog, EvalBoolLogsTheLexerError) {
  clirt_test::logToStdout(2);
  CInterpreter_SI interp;
  std::string text = "\"open";
  clirt_test::LogCapture capture;
  EXPECT_THROW(interp.evalBool(text), std::runtime_error);
  std::string log = capture.text();
  EXPECT_TRUE(hasLine(log, "[bool CInterpreter_impl_SI::evalBool(std::string&),1510]",
                      "CLexParser unsupport escape.\xFF"))
      << log;
}

TEST(InterpreterLog, BoundsEndTheEvaluation) {
  clirt_test::logToStdout(2);
  // Sixteen characters doubled 15 times would be 524288, so the length bound has to stop the
  // script before it gets there.
  std::string doubling = "a = \"0123456789abcdef\"";
  for (int i = 0; i < 15; ++i) {
    doubling += "; a = a + a";
  }
  std::string log = evalLog(doubling + "; len(a)", -1);
  EXPECT_NE(log.find("string result too long"), std::string::npos);

  log = evalLog(std::string(5000, '(') + "1", -1);
  EXPECT_NE(log.find("express nesting too deep."), std::string::npos);

  std::string calls;
  for (int i = 0; i < 3000; ++i) {
    calls += "str(";
  }
  // The log still shows the depth error, though a caller of nested calls sees only the argument
  // error.
  log = evalLog(calls + "1", -1);
  EXPECT_NE(log.find("express nesting too deep."), std::string::npos);
}

}  // namespace
