#include <clirt/row_filters.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "support/log_lines.h"

namespace {

// Puts a "Key" column with k0, k1 and so on in front, so the column under test is at index 1 and
// rows can be sorted independently of its texts.
CTable table(const std::string& head, const std::vector<std::string>& texts) {
  CTableColumn key("Key", {0, 0}, -1);
  CTableColumn col(head, {0, 0}, -1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    key.addCell(CTableCell("k" + std::to_string(i)));
    col.addCell(CTableCell(texts[i]));
  }
  return CTable("t", {key, col});
}

// Hosts write their own conditions against this exact signature.
static_assert(std::is_same<decltype(&CRowFilterCondition::isMatch),
                           bool (CRowFilterCondition::*)(const CTable&, int)>::value,
              "isMatch is a non-const member taking the table and a row index");

// A condition with a fixed answer that counts its tests and its deletion.
struct Probe {
  // The counters live outside the condition so that they can still be read after the filter has
  // deleted it. The probe must therefore outlive the condition.
  int asked = 0;
  int deleted = 0;
};

class FixedCondition : public CRowFilterCondition {
 public:
  FixedCondition(bool answer, Probe& probe) : m_answer(answer), m_probe(probe) {}
  ~FixedCondition() override { ++m_probe.deleted; }
  bool isMatch(const CTable&, int) override {
    ++m_probe.asked;
    return m_answer;
  }

 private:
  bool m_answer;
  Probe& m_probe;
};

bool matches(const std::string& pattern, const std::string& text) {
  CTable t = table("Col", {text});
  return CRegexConditaion("Col", pattern).isMatch(t, 0);
}

}  // namespace

TEST(RegexCondition, MatchesTheWholeCellCaseSensitively) {
  struct Case {
    std::string pattern;
    std::string text;
    bool match;
  };
  // The whole cell has to match: "a|ab" accepts "ab" although its first branch covers just one
  // letter, and an empty pattern accepts only an empty cell. A pattern that does not compile
  // rejects cells instead of raising an error.
  const Case cases[] = {
      {"abc", "abc", true},
      {"abc", "xabc", false},
      {"abc", "abcd", false},
      {"a.*", "abc", true},
      {"a.*", "Abc", false},
      {"(ab|cd)+", "abcdab", true},
      {"[0-9]{2,3}", "123", true},
      {"[0-9]{2,3}", "1", false},
      {"[\\n]", "\\", true},  // a backslash is ordinary inside brackets
      {"[\\n]", "n", true},
      {"[\\n]", "\n", false},
      {"a|ab", "ab", true},
      {"", "", true},
      {"", "x", false},
      {"(ab", "ab", false},  // does not compile: rejects
      {"a{2", "aa", false},
      {std::string("ab\0cd", 5), "ab", true},  // compiled up to the NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

TEST(RegexCondition, FindsTrimmedHeaderAndMissingCells) {
  CTable t = table(" State  ", {"ok"});
  EXPECT_TRUE(CRegexConditaion("State", "ok").isMatch(t, 0));
  // The table has one row, so row 5 has no cell. It is read as an empty text, which "ok" does not
  // match but the empty pattern in the next check does.
  EXPECT_FALSE(CRegexConditaion("State", "ok").isMatch(t, 5));
  EXPECT_TRUE(CRegexConditaion("State", "").isMatch(t, 5));  // a missing cell is ""
}

TEST(RegexCondition, MissingColumnAnswersTheHostSetting) {
  CTable t = table("Col", {"a", "b"});
  // ".*" would accept any of the cells, so losing both rows can only come from the missing column.
  // Further down, "never" matches neither cell, so keeping both rows shows the setting at work.
  CRowFilter(new CRegexConditaion("Other", ".*")).filterTable(t);
  EXPECT_EQ(t.getRowNum(), 0);

  // This setting is shared by all conditions in the process, so it has to be reset at the end, or
  // later tests would keep rows on a missing column.
  CRowFilterCondition::returnWhenColNotFound = true;
  CTable kept = table("Col", {"a", "b"});
  CRowFilter(new CRegexConditaion("Other", "never")).filterTable(kept);
  EXPECT_EQ(kept.getRowNum(), 2);
  // A bad pattern on a missing column still answers the setting.
  EXPECT_TRUE(CRegexConditaion("Other", "(").isMatch(kept, 0));
  CRowFilterCondition::returnWhenColNotFound = false;
}

TEST(RegexCondition, BadPatternTracesOkAndRejects) {
  auto journal = clirt_test::recordLog(DBG_LEVEL_TRACE);
  CRegexConditaion cond("Col", "(unbalanced");
  EXPECT_EQ(cond.m_regex, nullptr);
  ASSERT_FALSE(journal->lines.empty());
  EXPECT_NE(journal->lines.back().find("leave CRegexConditaion: OK"), std::string::npos)
      << journal->lines.back();
  CTable t = table("Col", {"(unbalanced", ""});
  EXPECT_FALSE(cond.isMatch(t, 0));
  EXPECT_FALSE(cond.isMatch(t, 1));
}

TEST(RegexCondition, EngineGivingUpRejectsTheCellAndLogs) {
  auto journal = clirt_test::recordLog(DBG_LEVEL_ERROR);
  CTable t = table("Col", {std::string(40, 'a'), std::string(3000, 'a'), "aab", "b"});
  CRowFilter filter(new CCompositionCondOR(new CRegexConditaion("Col", "(a|a)*b"),
                                           new CRegexConditaion("Col", "(a*)*b")));
  EXPECT_NO_THROW(filter.filterTable(t));
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{2, 3}));
  ASSERT_GE(journal->lines.size(), 2u);
  EXPECT_NE(journal->lines.front().find("[ERR]"), std::string::npos) << journal->lines.front();
  EXPECT_NE(journal->lines.front().find("column Col abandoned at row 0"), std::string::npos)
      << journal->lines.front();
}

TEST(RowFilter, KeepsPassingRowsInOrderAndTheCells) {
  CTable t = table("Col", {"match-1", "other", "match-2", "match-3"});
  t.sortBy("Key", false);  // rows 3, 2, 1, 0
  CRowFilter(new CRegexConditaion("Col", "match-[12]")).filterTable(t);
  // After the sort the list is 3, 2, 1, 0. Rows 2 and 0 pass and keep that order, which shows that
  // the filter does not return to the original row order.
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{2, 0}));
  // Filtering shortens the row list only; the column still holds its four cells, the rejected
  // "other" included.
  EXPECT_EQ(t.getCol(1u).getSize(), 4);
  EXPECT_EQ(t.getCol(1u).getCell(1).getValue(), "other");
}

TEST(RowFilter, TestsEveryListedRowOnce) {
  Probe probe;
  CTable empty = table("Col", {});
  {
    // The inner block ends the filter's life before the deletion count is read. The same filter
    // runs on two tables, and its condition must still be deleted exactly once.
    CRowFilter filter(new FixedCondition(false, probe));
    filter.filterTable(empty);
    EXPECT_EQ(probe.asked, 0);
    CTable t = table("Col", {"a", "b", "c"});
    t.delRow(0);
    filter.filterTable(t);
    // Row 0 was deleted beforehand, so just rows 1 and 2 are asked about.
    EXPECT_EQ(probe.asked, 2);
    EXPECT_EQ(t.getRowNum(), 0);
  }
  EXPECT_EQ(probe.deleted, 1);

  CTable t = table("Col", {"a", "b"});
  CRowFilter(nullptr).filterTable(t);  // no condition: nothing dropped
  EXPECT_EQ(t.getRowNum(), 2);
}

TEST(Composition, ShortCircuitsAndTruthTable) {
  CTable t = table("Col", {"x"});
  for (bool left : {false, true}) {
    for (bool right : {false, true}) {
      Probe l;
      Probe r;
      CCompositionCondOR anyOf(new FixedCondition(left, l), new FixedCondition(right, r));
      EXPECT_EQ(anyOf.isMatch(t, 0), left || right);
      // The right operand is asked only when the left one has not settled the answer: for OR after
      // a false, for AND after a true.
      EXPECT_EQ(r.asked, left ? 0 : 1);

      Probe l2;
      Probe r2;
      CCompositionCondAnd allOf(new FixedCondition(left, l2), new FixedCondition(right, r2));
      EXPECT_EQ(allOf.isMatch(t, 0), left && right);
      EXPECT_EQ(r2.asked, left ? 1 : 0);
    }
  }
}

TEST(Composition, MissingOperandAnswersFalse) {
  CTable t = table("Col", {"x"});
  Probe p;
  // A missing operand counts as false and does not spoil the other one, so OR can still answer
  // true while AND cannot.
  EXPECT_TRUE(CCompositionCondOR(nullptr, new FixedCondition(true, p)).isMatch(t, 0));
  EXPECT_FALSE(CCompositionCondOR(nullptr, nullptr).isMatch(t, 0));
  EXPECT_FALSE(CCompositionCondAnd(new FixedCondition(true, p), nullptr).isMatch(t, 0));
  EXPECT_FALSE(CCompositionCondAnd(nullptr, new FixedCondition(true, p)).isMatch(t, 0));
}

TEST(Composition, DeletingTheFilterDeletesTheTreeLeftFirst) {
  std::vector<std::string> order;
  // Writes its name to the shared log when destroyed. The log is held by reference and is declared
  // outside the block so that it outlives the tree.
  struct Named : CRowFilterCondition {
    Named(std::string n, std::vector<std::string>& o) : name(std::move(n)), log(o) {}
    ~Named() override { log.push_back(name); }
    bool isMatch(const CTable&, int) override { return true; }
    std::string name;
    std::vector<std::string>& log;
  };
  {
    CRowFilter filter(new CCompositionCondAnd(
        new CCompositionCondOR(new Named("or-left", order), new Named("or-right", order)),
        new Named("and-right", order)));
    CTable t = table("Col", {"x"});
    filter.filterTable(t);
    EXPECT_EQ(t.getRowNum(), 1);
  }
  // The OR node is the left operand of the AND, so both of its leaves are gone before "and-right"
  // is deleted.
  EXPECT_EQ(order, (std::vector<std::string>{"or-left", "or-right", "and-right"}));
}

TEST(RowFilter, RegexTreeOverColumns) {
  CTableColumn name("Name", {0, 0}, -1);
  CTableColumn state("State", {0, 0}, -1);
  // The OR passes rows 0 and 1 by name and row 3 by its fault state. The second name pattern then
  // drops row 3, as disk[0-13-9] means the ranges 0 to 1 and 3 to 9, without 2.
  const char* rows[][2] = {{"lun1", "ok"}, {"lun2", "fault"}, {"disk1", "ok"}, {"disk2", "fault"}};
  for (const auto& r : rows) {
    name.addCell(CTableCell(r[0]));
    state.addCell(CTableCell(r[1]));
  }
  CTable t("t", {name, state});
  // (Name lun.* OR State fault) AND NOT-disk2 by name
  CRowFilter(new CCompositionCondAnd(
                 new CCompositionCondOR(new CRegexConditaion("Name", "lun.*"),
                                        new CRegexConditaion("State", "fault")),
                 new CRegexConditaion("Name", "lun[0-9]|disk[0-13-9]")))
      .filterTable(t);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 1}));
}

// filterTable keeps exactly the rows that the root's own isMatch accepts,
// in order, for trees of every shape: missing operands and columns, bad
// patterns, rows past a short column, and conditions of the host's.
TEST(RowFilter, KeepsExactlyWhatTheConditionAccepts) {
  struct HostRegex : CRegexConditaion {  // a host subclass overriding the test
    using CRegexConditaion::CRegexConditaion;
    bool isMatch(const CTable& t, int row) override { return !CRegexConditaion::isMatch(t, row); }
  };
  using Make = CRowFilterCondition* (*)();
  struct Case {
    const char* what;
    Make make;
    std::vector<unsigned int> kept;
  };
  const Case cases[] = {
      {"regex",
       []() -> CRowFilterCondition* { return new CRegexConditaion("State", "ok|"); },
       {0, 2, 4, 5, 6}},
      {"bad pattern",
       []() -> CRowFilterCondition* { return new CRegexConditaion("State", "("); },
       {}},
      {"missing column",
       []() -> CRowFilterCondition* { return new CRegexConditaion("Nope", ".*"); },
       {}},
      {"or, left missing",
       []() -> CRowFilterCondition* {
         return new CCompositionCondOR(nullptr, new CRegexConditaion("Name", "lun[12]"));
       },
       {0, 1}},
      {"or, right missing",
       []() -> CRowFilterCondition* {
         return new CCompositionCondOR(new CRegexConditaion("Name", "lun[12]"), nullptr);
       },
       {0, 1}},
      {"and, right missing",
       []() -> CRowFilterCondition* {
         return new CCompositionCondAnd(new CRegexConditaion("Name", ".*"), nullptr);
       },
       {}},
      {"and of or",
       []() -> CRowFilterCondition* {
         return new CCompositionCondAnd(
             new CCompositionCondOR(new CRegexConditaion("State", "fault"),
                                    new CRegexConditaion("Name", "lun[13]")),
             new CRegexConditaion("Name", "lun.*"));
       },
       {0, 1, 2, 3}},
      {"host subclass",
       []() -> CRowFilterCondition* { return new HostRegex("State", "ok|"); },
       {1, 3}},
      {"host subclass inside a tree",
       []() -> CRowFilterCondition* {
         return new CCompositionCondAnd(new CRegexConditaion("Name", "lun.*"),
                                        new HostRegex("State", "ok"));
       },
       {1, 3}},
  };
  for (const Case& c : cases) {
    CTableColumn name("Name", {0, 0}, -1);
    CTableColumn state(" State", {0, 0}, -1);
    for (const char* n : {"lun1", "lun2", "lun3", "lun4", "disk1"}) {
      name.addCell(CTableCell(n));
    }
    for (const char* s : {"ok", "fault", "ok", "fault"}) {  // one cell short
      state.addCell(CTableCell(s));
    }
    CTable t("t", {name, state});
    t.getExistRowIndx().push_back(5);            // past both columns
    t.getExistRowIndx().push_back(0x80000000u);  // negative as a row index
    const std::vector<unsigned int> before = t.getExistRowIndx();

    CRowFilter filter(c.make());
    std::vector<unsigned int> accepted;
    for (unsigned int row : before) {
      if (filter.m_condition->isMatch(t, static_cast<int>(row))) {
        accepted.push_back(row);
      }
    }
    filter.filterTable(t);
    std::vector<unsigned int> expected;
    for (unsigned int k : c.kept) {
      expected.push_back(before[k]);
    }
    EXPECT_EQ(t.getExistRowIndx(), expected) << c.what;
    EXPECT_EQ(accepted, expected) << c.what;
  }
}
