#include <clirt/debug_kit.h>
#include <clirt/row_filters.h>

#include <boost/regex.hpp>

#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "foundation/logging/log.h"

bool CRowFilterCondition::returnWhenColNotFound = false;

namespace {

// Match results reused from one cell to the next, so that a pass over many
// rows does not allocate them for every test.
using CellMatch = boost::match_results<std::string::const_iterator>;

// The cell text at row, or the empty text where the column has no cell
// (as CTableColumn::getCell gives it).
const std::string& cellText(const CTableColumn& col, int row) {
  static const std::string empty;
  if (row < 0 || static_cast<std::size_t>(row) >= col.cells.size()) {
    return empty;
  }
  return col.cells[static_cast<std::size_t>(row)].cellValue;
}

// Whether re matches the whole text. The engine may give up on an
// expression that is too complex for the text: that rejects the row.
bool matchWhole(const boost::regex& re, const std::string& text, CellMatch& scratch,
                const std::string& colName, int row) {
  try {
    return boost::regex_match(text.begin(), text.end(), scratch, re, boost::match_any);
  } catch (const std::runtime_error& e) {
    clirt::logf(1, DBG_LEVEL_ERROR, 0, "bool CRegexConditaion::isMatch(const CTable&, int)",
                __LINE__, "regular expression on column %s abandoned at row %d: %s",
                colName.c_str(), row, e.what());
    return false;
  }
}

// A condition tree made only of the library's own conditions, with every
// regular-expression test bound to its column once for a whole pass over
// one table: the pass then tests each row without looking the column up by
// name and without a virtual call per node. Trees holding a condition of
// the host's (or a subclass of ours) are not bound, since their isMatch may
// do anything.
class BoundTree {
 public:
  // False when the tree holds a condition this class cannot bind.
  bool bind(const CRowFilterCondition* cond, const CTable& table) {
    m_nodes.clear();
    return add(cond, table) >= 0;
  }

  bool isMatch(int row) { return test(0, row); }

 private:
  enum class Kind { kMissing, kRegex, kOr, kAnd };

  struct Node {
    Kind kind;
    const CRegexConditaion* regex;  // kRegex
    const CTableColumn* column;     // kRegex; null when the table lacks it
    int left;                       // kOr, kAnd: operand node indices
    int right;
  };

  // Appends cond and its operands; returns its node index, or -1.
  int add(const CRowFilterCondition* cond, const CTable& table) {
    const int at = static_cast<int>(m_nodes.size());
    if (cond == nullptr) {
      m_nodes.push_back({Kind::kMissing, nullptr, nullptr, -1, -1});
      return at;
    }
    const std::type_info& type = typeid(*cond);
    if (type == typeid(CRegexConditaion)) {
      const auto* regex = static_cast<const CRegexConditaion*>(cond);
      m_nodes.push_back({Kind::kRegex, regex, table.getCol(regex->m_colName), -1, -1});
      return at;
    }
    const bool isOr = type == typeid(CCompositionCondOR);
    if (!isOr && type != typeid(CCompositionCondAnd)) {
      return -1;
    }
    const auto* comp = static_cast<const CCompositionCond*>(cond);
    m_nodes.push_back({isOr ? Kind::kOr : Kind::kAnd, nullptr, nullptr, -1, -1});
    const int left = add(comp->m_left.get(), table);
    const int right = left < 0 ? -1 : add(comp->m_right.get(), table);
    if (right < 0) {
      return -1;
    }
    m_nodes[static_cast<std::size_t>(at)].left = left;
    m_nodes[static_cast<std::size_t>(at)].right = right;
    return at;
  }

  // The answers of CRegexConditaion and the compositions' isMatch.
  bool test(int at, int row) {
    const Node& node = m_nodes[static_cast<std::size_t>(at)];
    switch (node.kind) {
      case Kind::kRegex:
        if (node.column == nullptr) {
          return CRowFilterCondition::returnWhenColNotFound;
        }
        if (!node.regex->m_regex) {
          return false;
        }
        return matchWhole(*node.regex->m_regex, cellText(*node.column, row), m_match,
                          node.regex->m_colName, row);
      case Kind::kOr:
        return test(node.left, row) || test(node.right, row);
      case Kind::kAnd:
        return test(node.left, row) && test(node.right, row);
      case Kind::kMissing:
        break;
    }
    return false;
  }

  std::vector<Node> m_nodes;  // the root first
  CellMatch m_match;
};

}  // namespace

CRegexConditaion::CRegexConditaion(const std::string& colName, const std::string& pattern)
    : m_colName(colName) {
  CZURDebugKitGuard guard(1, "CRegexConditaion");
  try {
    m_regex.reset(new boost::regex(pattern.c_str(), boost::regex::extended));
  } catch (const std::runtime_error&) {
    // Not a valid expression: the condition rejects every row.
    m_regex.reset();
  }
}

CRegexConditaion::~CRegexConditaion() = default;

bool CRegexConditaion::isMatch(const CTable& table, int row) {
  const CTableColumn* col = table.getCol(m_colName);
  if (col == nullptr) {
    return returnWhenColNotFound;
  }
  if (!m_regex) {
    return false;
  }
  CellMatch scratch;
  return matchWhole(*m_regex, cellText(*col, row), scratch, m_colName, row);
}

CCompositionCond::CCompositionCond(CRowFilterCondition* left, CRowFilterCondition* right)
    : m_left(left), m_right(right) {}

CCompositionCond::~CCompositionCond() {
  // Left first, then right.
  m_left.reset();
  m_right.reset();
}

bool CCompositionCondOR::isMatch(const CTable& table, int row) {
  if (m_left && m_left->isMatch(table, row)) {
    return true;
  }
  return m_right && m_right->isMatch(table, row);
}

bool CCompositionCondAnd::isMatch(const CTable& table, int row) {
  if (!m_left || !m_left->isMatch(table, row)) {
    return false;
  }
  return m_right && m_right->isMatch(table, row);
}

CRowFilter::CRowFilter(CRowFilterCondition* condition) : m_condition(condition) {}

void CRowFilter::filterTable(CTable& table) {
  if (!m_condition) {
    return;
  }
  std::vector<unsigned int>& rows = table.getExistRowIndx();
  if (rows.empty()) {
    return;
  }
  BoundTree bound;
  if (bound.bind(m_condition.get(), table)) {
    // Nothing but the bound tree looks at the table during the pass, so the
    // list is compacted as it is tested; the result equals delRow of every
    // rejected index in turn, since the list holds each row index once.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const unsigned int row = rows[i];
      if (bound.isMatch(static_cast<int>(row))) {
        rows[kept++] = row;
      }
    }
    rows.resize(kept);
    return;
  }
  // A host condition may look at the row list: every row is tested before
  // any is removed.
  std::vector<char> passes(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    passes[i] = m_condition->isMatch(table, static_cast<int>(rows[i])) ? 1 : 0;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (passes[i] != 0) {
      rows[kept++] = rows[i];
    }
  }
  rows.resize(kept);
}
