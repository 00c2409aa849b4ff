// Row filters: CRowFilter drops from a table's row list every row that its
// condition rejects; conditions test one column's cell against a regular
// expression or join two conditions by AND or OR. The cells stay.
#ifndef CLIRT_ROW_FILTERS_H
#define CLIRT_ROW_FILTERS_H

#include <clirt/column_filters.h>
#include <clirt/table.h>

#include <boost/regex_fwd.hpp>

#include <memory>
#include <string>

#pragma GCC visibility push(default)

class CRowFilterCondition {
 public:
  // Whether the row with that row index (a position in the cells) passes.
  virtual bool isMatch(const CTable& table, int row) = 0;
  virtual ~CRowFilterCondition() = default;

  // Answer of a regular-expression condition whose column the table lacks;
  // false at load, written by the host.
  static bool returnWhenColNotFound;
};

// Passes a row when the expression matches the whole text of its cell in the
// first column whose trimmed header is colName. The pattern (up to its first
// NUL) is compiled once, as a case-sensitive POSIX extended expression; one
// that does not compile rejects every row. A match that the engine gives up
// on (too complex) rejects the row and logs an error line.
class CRegexConditaion : public CRowFilterCondition {
 public:
  CRegexConditaion(const std::string& colName, const std::string& pattern);
  ~CRegexConditaion() override;
  CRegexConditaion(const CRegexConditaion&) = delete;
  CRegexConditaion& operator=(const CRegexConditaion&) = delete;

  bool isMatch(const CTable& table, int row) override;

  std::string m_colName;
  std::unique_ptr<boost::regex> m_regex;  // null when the pattern did not compile
};

// Two owned operands, left tested first. A missing operand answers false.
class CCompositionCond : public CRowFilterCondition {
 public:
  // Takes ownership of both.
  CCompositionCond(CRowFilterCondition* left, CRowFilterCondition* right);
  ~CCompositionCond() override;

  std::unique_ptr<CRowFilterCondition> m_left;
  std::unique_ptr<CRowFilterCondition> m_right;
};

// Left's answer when true, else right's; right is not asked when left passes.
class CCompositionCondOR : public CCompositionCond {
 public:
  using CCompositionCond::CCompositionCond;
  bool isMatch(const CTable& table, int row) override;
};

// False when left rejects, without asking right; else right's answer.
class CCompositionCondAnd : public CCompositionCond {
 public:
  using CCompositionCond::CCompositionCond;
  bool isMatch(const CTable& table, int row) override;
};

// Tests every listed row, then drops the rejected ones from the row list,
// keeping the order of the others. Without a condition nothing is dropped.
class CRowFilter : public CFilter {
 public:
  // Takes ownership of condition.
  explicit CRowFilter(CRowFilterCondition* condition);
  void filterTable(CTable& table) override;

  std::unique_ptr<CRowFilterCondition> m_condition;
};

#pragma GCC visibility pop

#endif  // CLIRT_ROW_FILTERS_H
