// What one evaluation may hold: the byte budget over its pending values,
// call arguments and variables, and the length of the strings "+" builds.
#include <clirt/interpreter.h>

#include "interp_test_util.h"
#include "interpreter/limits.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/memory_cap.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <sstream>
#include <string>

namespace {

using clirt_test::repeat;

const char kBudgetError[] = "express memory too large.";
constexpr std::size_t kMiB = 1024 * 1024;

// The end of a long text, for traces.
std::string tail(const std::string& text) {
  return text.size() > 40 ? "..." + text.substr(text.size() - 40) : text;
}

std::string literal(std::size_t bytes, char c) { return "\"" + std::string(bytes, c) + "\""; }

// "v0 = expr; v1 = expr; ..." with count statements, each followed by
// "vN = then; " when then is given.
std::string numberedAssignments(const std::string& expr, int count, const char* then = nullptr) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string name = "v" + std::to_string(i);
    text += name + " = " + expr + "; ";
    if (then != nullptr) {
      text += name + " = " + then + "; ";
    }
  }
  return text;
}

struct Logged {
  int rc = 0;
  std::string log;
  std::size_t length = 0;  // of the result's text
};

Logged evalLogged(const std::string& text, SymtableEntry* table = nullptr, int count = 0) {
  CInterpreter_SI interp(table, count);
  CValue_SI result;
  clirt_test::LogCapture capture;
  Logged run;
  run.rc = interp.eval(text, result);
  run.log = capture.text();
  run.length = result.asString().size();
  return run;
}

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct ChildRun {
  int rc = 0;
  bool budgetLogged = false;
  long grewKiB = 0;
};

// Evaluates text in a child with capped memory and reports how far its peak
// of resident memory grew during the evaluation.
ChildRun evalInChild(const std::string& text, SymtableEntry* table, int count) {
  clirt_test::ChildResult child = clirt_test::runInChild([&] {
    clirt_test::capChildMemory();
    const long before = peakResidentKiB();
    Logged run = evalLogged(text, table, count);
    const long grew = peakResidentKiB() - before;
    std::ostringstream report;
    report << run.rc << ' ' << (run.log.find(kBudgetError) != std::string::npos) << ' ' << grew;
    return report.str();
  });
  ChildRun out;
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
  std::istringstream in(child.report);
  in >> out.rc >> out.budgetLogged >> out.grewKiB;
  EXPECT_TRUE(in) << "child report: " << child.report;
  return out;
}

// Each text would hold gigabytes without the budget: thousands of copies of
// a long string kept at once in one of the places an evaluation holds
// values.
TEST(InterpreterLimits, AmplifyingTextsStayWithinTheBudget) {
  clirt_test::logToStdout(2);
  CValue_SI host(std::string(kMiB, 'h'));
  SymtableEntry table[] = {{"host", &host}};
  const std::string doubled = "a = \"a\"; " + repeat("a = a + a; ", 18);  // 256 KiB
  const std::string big = "a = " + literal(kMiB, 'x') + "; ";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"doubled string copied into 9000 arguments",
       doubled + "time(" + repeat("str(a), ", 8999) + "str(a))"},
      {"literal copied into 2000 arguments", big + "time(" + repeat("str(a), ", 1999) + "1)"},
      {"variable passed as 2000 arguments, then replaced",
       big + "time(" + repeat("a, ", 1999) + "a = 1)"},
      {"literal copied into 2000 variables", big + numberedAssignments("str(a)", 2000)},
      {"substrings kept in 2000 variables", big + numberedAssignments("substr(a, 0)", 2000)},
      {"literal copies pending", big + repeat("str(a) ? ", 2000) + "1" + repeat(" : 1", 2000)},
      {"sums pending", doubled + "b = substr(a, 1); " + repeat("b + \"c\" ? ", 2000) + "1"},
      {"host value copied into 2000 arguments", "time(" + repeat("str(host), ", 1999) + "1)"},
      {"2,000,000 small variables", numberedAssignments("1", 2000000)},
  };
  // The budget, the longest string held twice while it moves, and what the
  // allocator keeps around; without the budget each text takes gigabytes.
  // AddressSanitizer keeps up to 256 MiB of freed blocks from reuse, and
  // every copy an evaluation makes and drops counts there.
  std::size_t limit = 2 * clirt::interp::kMaxEvalBytes;
#ifdef CLIRT_TEST_SANITIZED
  limit += 384 * kMiB;
#endif
  const long limitKiB = static_cast<long>(limit / 1024);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildRun run = evalInChild(c.text, table, 1);
    EXPECT_EQ(run.rc, -1);
    EXPECT_TRUE(run.budgetLogged);
    EXPECT_LT(run.grewKiB, limitKiB);
  }
}

// The budget counts what is held at once: values that are popped, replaced
// or left behind by an earlier statement no longer count.
TEST(InterpreterLimits, BudgetCountsOnlyWhatIsHeld) {
  clirt_test::logToStdout(2);
  const std::string big = "a = " + literal(kMiB, 'x') + "; ";
  const struct {
    std::string text;
    bool fits;
  } cases[] = {
      {big + repeat("len(str(a)) + ", 200) + "0", true},
      {big + repeat("v = str(a); ", 200) + "len(v)", true},
      {big + repeat("str(a); ", 200) + "1", true},
      {big + "time(" + repeat("str(a), ", 40) + "1)", true},
      {big + "time(" + repeat("str(a), ", 70) + "1)", false},
      {big + numberedAssignments("str(a)", 40) + "1", true},
      {big + numberedAssignments("str(a)", 70) + "1", false},
      // Arguments that name a variable read it in place.
      {big + "time(" + repeat("a, ", 1999) + "1)", true},
      // A replaced value frees its text, however short the new one.
      {big + numberedAssignments("str(a)", 200, "0") + "1", true},
      // A variable holds the only copy of what is assigned to it.
      {"a = " + literal(33 * kMiB, 'y') + "; 1", true},
      {"a = " + literal(33 * kMiB, 'y') + "; b = a; a", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(tail(c.text));
    Logged run = evalLogged(c.text);
    EXPECT_EQ(run.rc, c.fits ? 0 : -1);
    EXPECT_EQ(run.log.find(kBudgetError) == std::string::npos, c.fits) << run.log.substr(0, 2000);
  }
}

// A copy whose size is known is refused before it is made: the host value
// is larger than the budget, and the evaluation grows by far less.
TEST(InterpreterLimits, CopiesBeyondTheBudgetAreNotMade) {
  clirt_test::logToStdout(2);
  CValue_SI huge(std::string(clirt::interp::kMaxEvalBytes + 16 * kMiB, '1'));
  CValue_SI hugeDouble(SI_T_DOUBLE, huge.asString() + "x");
  SymtableEntry table[] = {{"huge", &huge}, {"hugeDouble", &hugeDouble}};
  const struct {
    const char* text;
    int rc;
  } cases[] = {
      {"str(huge)", -1},
      {"substr(huge, 0)", -1},
      {"substr(huge, 1, -1)", -1},
      {"x = huge; 0; str(x)", -1},
      {"int(huge)", -1},
      {"strftime(0, huge)", -1},
      // hex and the double operations read the number in place: there is
      // no copy to refuse.
      {"hex(huge)", 0},
      {"double(hugeDouble)", 0},
      {"-hugeDouble < 1 ? 1 : 0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ChildRun run = evalInChild(c.text, table, 2);
    EXPECT_EQ(run.rc, c.rc);
    EXPECT_EQ(run.budgetLogged, c.rc != 0);
    EXPECT_LT(run.grewKiB, 16 * 1024);
  }
}

// A literal is held twice while the text is evaluated: in the lexer's copy
// of the text and as its value, which the budget counts.
TEST(InterpreterLimits, LiteralsAreNotCopiedFurther) {
  clirt_test::logToStdout(2);
  const std::size_t size = 32 * kMiB;
  const std::string cases[] = {
      literal(size, 'x') + "; 1",
      "len(" + literal(size, 'x') + ")",
      std::string(size, '7') + "; 1",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(tail(text));
    ChildRun run = evalInChild(text, nullptr, 0);
    EXPECT_EQ(run.rc, 0);
    EXPECT_LT(run.grewKiB, static_cast<long>(5 * size / 2 / 1024));
  }
}

// Host values are read in place: only a copy of one counts, so a host value
// beyond the budget can still be measured, searched and compared.
TEST(InterpreterLimits, HostValuesAreReadWithoutCopies) {
  clirt_test::logToStdout(2);
  const std::size_t size = clirt::interp::kMaxEvalBytes + kMiB;
  CValue_SI huge(std::string(size, 'h') + "needle");
  SymtableEntry table[] = {{"huge", &huge}};
  const struct {
    const char* text;
    int rc;
    std::size_t length;
  } cases[] = {
      {"len(huge)", 0, std::to_string(size + 6).size()},
      {"find(huge, \"needle\")", 0, std::to_string(size).size()},
      {"huge == huge", 0, 4},
      {"substr(huge, -6)", 0, 6},
      {"x = huge; x", 0, size + 6},
      {"str(huge)", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Logged run = evalLogged(c.text, table, 1);
    EXPECT_EQ(run.rc, c.rc) << run.log.substr(0, 3000);
    if (c.rc == 0) {
      EXPECT_EQ(run.length, c.length);
    } else {
      EXPECT_NE(run.log.find(kBudgetError), std::string::npos);
    }
  }
}

// "+" is the one operation that builds a string longer than its operands,
// and it stops at 256 KiB; a longer literal or host value still comes back
// whole through a variable, str and substr.
TEST(InterpreterLimits, OnlyPlusIsBoundedInLength) {
  clirt_test::logToStdout(2);
  const std::size_t size = 300 * 1024;
  CValue_SI host(std::string(size, 'h'));
  SymtableEntry table[] = {{"host", &host}};
  const std::string a = "a = " + literal(size, 'x') + "; ";
  const struct {
    std::string text;
    int rc;
  } cases[] = {
      {a + "a", 0},
      {a + "str(a)", 0},
      {a + "substr(a, 0)", 0},
      {a + "x = a; x", 0},
      {"str(host)", 0},
      {"x = host; substr(x, 0)", 0},
      {a + "a + \"\"", -1},
      {a + "\"\" + a", -1},
      {"host + \"\"", -1},
      {"substr(host, 1) + substr(host, 1)", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(tail(c.text));
    Logged run = evalLogged(c.text, table, 1);
    EXPECT_EQ(run.rc, c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(run.length, size);
    } else {
      EXPECT_NE(run.log.find("string result too long"), std::string::npos);
    }
  }
  std::string atLimit = "a = \"a\"; " + repeat("a = a + a; ", 18) + "a";
  EXPECT_EQ(evalLogged(atLimit).length, clirt::interp::kMaxStringBytes);
}

}  // namespace
