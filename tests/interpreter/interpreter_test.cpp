#include <clirt/interpreter.h>

#include "interp_test_util.h"
#include "interpreter/interpreter_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct RunResult {
  int rc;
  Type_SI type;
  std::string text;
};

RunResult run(CInterpreter_SI& interp, const std::string& text) {
  // The preset text shows whether eval wrote a result at all.
  CValue_SI result(SI_T_STRING, "untouched");
  int rc = interp.eval(text, result);
  return {rc, result.type(), result.asString()};
}

TEST(Interpreter, StatementLists) {
  struct Case {
    const char* text;
    int rc;
    Type_SI type;
    const char* value;
  } cases[] = {
      {"1 + 2", 0, SI_T_INT, "3"},
      {"a = 2; b = a * 3; b - 1", 0, SI_T_INT, "5"},
      {"x = 1;", 0, SI_T_INT, "1"},
      {"a = 1; b = a; a = 5; b", 0, SI_T_INT, "5"},
      {"a = 1; a = a; a", 0, SI_T_INT, "1"},
      {"a = 1; b = a; a = b; b", 0, SI_T_INT, "1"},
      {";; 1 ;; 2 ;", 0, SI_T_INT, "2"},
      {"", 0, SI_T_STRING, "untouched"},
      {"   ", 0, SI_T_STRING, "untouched"},
      {";;", 0, SI_T_STRING, "untouched"},
      {"1; 1 +", -1, SI_T_INT, "1"},
      {"1; y", -1, SI_T_INT, "1"},
      {"1 2", -1, SI_T_STRING, "untouched"},
      {"1)", -1, SI_T_STRING, "untouched"},
      {"#", -1, SI_T_STRING, "untouched"},
      {"1; \"open", -1, SI_T_INT, "1"},
      {"y = 1", 0, SI_T_INT, "1"},
      {"c = 1 ? (p = 1) : (q = 2); p + q", 0, SI_T_INT, "3"},
      // An argument keeps the value it had when it was evaluated.
      {"x = 1; substr(\"abcd\", x, x = 2)", 0, SI_T_STRING, "bc"},
      // So does a variable named as a statement's value, replaced or grown
      // after it, and one named as an argument, grown by a later argument.
      {"a = \"ab\"; a; (a = \"q\") + zz", -1, SI_T_STRING, "ab"},
      {"a = \"ab\"; a; len(a = a + \"q\") + zz", -1, SI_T_STRING, "ab"},
      {"a = \"ab\"; substr(a, len(a = a + \"cd\"))", 0, SI_T_STRING, "b"},
  };
  CInterpreter_SI interp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RunResult r = run(interp, c.text);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.text, c.value);
  }
}

TEST(Interpreter, UserVariablesDoNotOutliveACall) {
  CInterpreter_SI interp;
  EXPECT_EQ(run(interp, "a = 1").rc, 0);
  EXPECT_EQ(run(interp, "a").rc, -1);
  EXPECT_EQ(run(interp, "b = 1; 1 +").rc, -1);
  EXPECT_EQ(run(interp, "b").rc, -1);

  // The implementation class is used here because it exposes the variable list, which must be
  // empty after a failed call as well.
  CInterpreter_impl_SI impl;
  CValue_SI result;
  EXPECT_EQ(impl.eval("a = 1; b = 2", result), 0);
  EXPECT_TRUE(impl.userSymbols().empty());
  EXPECT_EQ(impl.eval("a = 1; b +", result), -1);
  EXPECT_TRUE(impl.userSymbols().empty());
}

// "v1 = v0 + 1; v2 = v1 + 1; ..." with count statements.
std::string chainedAssignments(int count) {
  std::string text = "v0 = 0;";
  for (int i = 1; i <= count; ++i) {
    text += " v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + 1;";
  }
  return text;
}

double fastestSeconds(CInterpreter_SI& interp, const std::string& text, const char* last) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    CValue_SI result;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(interp.eval(text, result), 0);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    EXPECT_EQ(result.asString(), last);
  }
  return best;
}

TEST(Interpreter, StatementListTimeGrowsLinearly) {
  CInterpreter_SI interp;
  double small = fastestSeconds(interp, chainedAssignments(2000), "2000");
  double large = fastestSeconds(interp, chainedAssignments(20000), "20000");
  // Ten times the statements: about ten times the time, far from the
  // hundred that looking names up one by one would take.
  EXPECT_LT(large / small, 30.0) << small << " s, " << large << " s";
}

TEST(Interpreter, FindTimeGrowsLinearly) {
  // The worst case of a plain search: a run of one letter, and a target
  // that matches it up to its last byte at every position.
  auto seconds = [](std::size_t size) {
    CValue_SI text(std::string(size, 'a'));
    CValue_SI target(std::string(size / 2, 'a') + "b");
    SymtableEntry table[] = {{"s", &text}, {"t", &target}};
    CInterpreter_SI interp(table, 2);
    return fastestSeconds(interp, "find(s, t)", "");
  };
  double small = seconds(128 * 1024);
  double large = seconds(1024 * 1024);
  // Eight times the text: about eight times the time, far from the 64 a
  // search that compares the target at every position would take.
  EXPECT_LT(large / small, 25.0) << small << " s, " << large << " s";
}

TEST(Interpreter, ConcatenationTimeGrowsLinearly) {
  const std::string piece = "\"abcdefghijklmnopqrstuvwxyz\"";
  auto seconds = [&](int count) {
    CInterpreter_SI interp;
    std::string sum = clirt_test::repeat("abcdefghijklmnopqrstuvwxyz", count);
    return fastestSeconds(interp, clirt_test::repeat(piece + " + ", count - 1) + piece,
                          sum.c_str());
  };
  double small = seconds(1000);
  double large = seconds(9000);
  // Nine times the terms: about nine times the time, far from the 81 that
  // copying the growing sum at every "+" would take.
  EXPECT_LT(large / small, 25.0) << small << " s, " << large << " s";
}

TEST(Interpreter, ReadingAVariableCopiesNothing) {
  // A long variable read as a statement's value, as an argument and through
  // an alias, and a variable that grows by appends.
  const std::string reads = "len(a); a; substr(a, 0, 1); b = a; len(b); ";
  auto readSeconds = [&](int scale) {
    CInterpreter_SI interp;
    const std::size_t size = 128 * 1024 * static_cast<std::size_t>(scale);
    const std::string text = "a = \"" + std::string(size, 'x') + "\"; " +
                             clirt_test::repeat(reads, 1024 * scale) + "len(b)";
    return fastestSeconds(interp, text, std::to_string(size).c_str());
  };
  auto appendSeconds = [](int scale) {
    CInterpreter_SI interp;
    const int count = 32 * 1024 * scale;
    const std::string text = "a = \"\"; " + clirt_test::repeat("a = a + \"x\"; ", count) + "len(a)";
    return fastestSeconds(interp, text, std::to_string(count).c_str());
  };
  // Eight times the text: about eight times the time, far from the 64 that
  // a copy of the variable at every read would take.
  double small = readSeconds(1);
  double large = readSeconds(8);
  EXPECT_LT(large / small, 24.0) << small << " s, " << large << " s";
  small = appendSeconds(1);
  large = appendSeconds(8);
  EXPECT_LT(large / small, 24.0) << small << " s, " << large << " s";
}

TEST(Interpreter, HostTable) {
  CValue_SI port(SI_T_INT, "80");
  CValue_SI state("normal");
  CValue_SI cap(SI_T_INT, "2097152");
  CValue_SI viaRef("port", &port);
  SymtableEntry table[] = {{"port", &port}, {"state", &state}, {"cap", &cap}, {"alias", &viaRef}};
  CInterpreter_SI interp(table, 4);
  EXPECT_EQ(run(interp, "port + 1").text, "81");
  RunResult shadow = run(interp, "port = 1; port");
  EXPECT_EQ(shadow.rc, 0);
  EXPECT_EQ(shadow.text, "1");
  EXPECT_EQ(port.asString(), "80");
  EXPECT_EQ(run(interp, "port").text, "80");
  EXPECT_EQ(run(interp, "alias * 2").text, "160");
  // Arguments that name host values see them as they were, whatever later
  // arguments assign.
  EXPECT_EQ(run(interp, "substr(state, 0, state = 3)").text, "nor");
  EXPECT_EQ(run(interp, "x = state; substr(x, 1, x = 2)").text, "or");
  RunResult cond = run(interp, "state == \"normal\" && cap > 1024 * 1024");
  EXPECT_EQ(cond.type, SI_T_BOOL);
  EXPECT_EQ(cond.text, "true");

  // The host may change values between evaluations, and swap tables.
  port = CValue_SI(SI_T_INT, "8080");
  EXPECT_EQ(run(interp, "port").text, "8080");
  CValue_SI other(SI_T_INT, "1");
  SymtableEntry second[] = {{"port", &other}};
  interp.useTable(second, 1);
  EXPECT_EQ(run(interp, "port").text, "1");
  EXPECT_EQ(run(interp, "state").rc, -1);
}

TEST(Interpreter, LoopingHostReferencesFail) {
  // b needs the address of a, so a starts without a target and is pointed at b afterwards, which
  // closes the loop. Reading either must then fail instead of running forever.
  CValue_SI a(std::string("a"), nullptr);
  CValue_SI b("b", &a);
  a = CValue_SI("a", &b);
  SymtableEntry table[] = {{"a", &a}, {"b", &b}};
  CInterpreter_SI interp(table, 2);
  EXPECT_EQ(run(interp, "a").rc, -1);
  EXPECT_EQ(run(interp, "c = a; 1").rc, -1);
  EXPECT_EQ(run(interp, "c = 1; c = a; c").rc, -1);
  EXPECT_EQ(run(interp, "a == 1").rc, -1);
}

// Host values h0 .. h256, each naming the next, and h256 the string "end":
// reading h1 by name follows 256 references, the most a chain may have.
struct HostChain {
  std::vector<CValue_SI> values;
  std::vector<std::string> names;
  std::vector<SymtableEntry> table;
  HostChain() : values(257), names(257) {
    values[256] = CValue_SI(std::string("end"));
    for (int i = 256; i >= 0; --i) {
      names[i] = "h" + std::to_string(i);
      if (i < 256) {
        values[i] = CValue_SI(names[i + 1], &values[i + 1]);
      }
    }
    for (int i = 0; i <= 256; ++i) {
      table.push_back({names[i].c_str(), &values[i]});
    }
  }
};

// Assigning a chain, or a variable that holds one, adds no link to it.
TEST(Interpreter, AssignmentsKeepTheReferenceChainLimit) {
  HostChain chain;
  CInterpreter_SI interp(chain.table.data(), static_cast<int>(chain.table.size()));
  std::string userChain = "v0 = \"x\"; ";
  for (int i = 1; i <= 256; ++i) {
    userChain += "v" + std::to_string(i) + " = v" + std::to_string(i - 1) + "; ";
  }
  const struct {
    std::string text;
    int rc;
    const char* value;
  } cases[] = {
      {"h1", 0, "end"},
      {"w = h1", 0, "end"},
      {"w = h1; 1", 0, "1"},
      {"len(w = h1)", 0, "3"},
      {"x = (w = h1)", 0, "end"},
      {"w = h2; x = w", 0, "end"},
      {"w = h2; x = w; 1", 0, "1"},
      {userChain + "1", 0, "1"},
      {"h0", -1, "untouched"},
      {"w = h0; 1", -1, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    RunResult r = run(interp, c.text);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.text, c.value);
  }
  // One link too many is named by the name that starts the chain.
  EXPECT_EQ(clirt_test::evalExpr("w = h0", chain.table.data(), 257).error,
            "reference chain too deep h0");
}

TEST(Interpreter, ResultIsNeverAReference) {
  CInterpreter_SI interp;
  CValue_SI result;
  ASSERT_EQ(interp.eval("a = 3; b = a; b", result), 0);
  // b refers to a, and script variables are dropped when eval returns, so the result has to carry
  // the value itself.
  EXPECT_FALSE(result.isRef());
  EXPECT_EQ(result.asString(), "3");
}

TEST(Interpreter, EvalBool) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    bool polarity;
    std::string out;
  } cases[] = {
      {" !a > 1 ", false, "a > 1"},
      {"a > 1", true, "a > 1"},
      {"!= 3", true, "!= 3"},
      {"! x", false, " x"},
      {"!!x", false, "!x"},
      {"!", false, ""},
      {"\t\r\nx\n", true, "x"},
      {"\"a\" + b", true, "\"a\" + b"},
      // The lexer skips blanks the trim keeps: the "!" goes where it stands.
      {"\v!x", false, "\vx"},
      {" \f! x", false, "\f x"},
      {"\v!!x", false, "\v!x"},
      {"\vx", true, "\vx"},
      // A NUL byte is part of the text, not its end.
      {"a\0 || 1"s, true, "a\0 || 1"s},
      {" !a\0b \0 "s, false, "a\0b \0"s},
  };
  CInterpreter_SI interp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    EXPECT_EQ(interp.evalBool(text), c.polarity);
    EXPECT_EQ(text, c.out);
  }
  auto errorOf = [&](std::string text) -> std::string {
    try {
      interp.evalBool(text);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "<no error>";
  };
  EXPECT_EQ(errorOf(" \t "), "string content is empty.");
  EXPECT_EQ(errorOf(""), "string content is empty.");
  EXPECT_EQ(errorOf(" \"open "), "Parser err for \"open");
  EXPECT_EQ(errorOf("# x"), "Parser err for # x");
  // The text is quoted as error texts quote operands.
  EXPECT_EQ(errorOf("\"open\n[2027-01-03 22:00:00][ERR][FORGED] x"),
            "Parser err for \"open\\n[2027-01-03 22:00:00][ERR][FORGED] x");
  EXPECT_EQ(errorOf("\"" + std::string(1000, 'o')),
            "Parser err for \"" + std::string(255, 'o') + "...(cut from 1001 bytes)");
}

}  // namespace
