#include <clirt/debug_kit.h>
#include <clirt/row_filters.h>

#include <boost/regex.hpp>

#include <stdexcept>
#include <vector>

#include "foundation/logging/log.h"

bool CRowFilterCondition::returnWhenColNotFound = false;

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
  const std::string& text = col->getCell(row).cellValue;
  try {
    return boost::regex_match(text, *m_regex, boost::match_any);
  } catch (const std::runtime_error& e) {
    // The engine gave up (complexity or stack limit): treat as no match.
    clirt::logf(1, DBG_LEVEL_ERROR, 0, "bool CRegexConditaion::isMatch(const CTable&, int)",
                __LINE__, "regular expression on column %s abandoned at row %d: %s",
                m_colName.c_str(), row, e.what());
    return false;
  }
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
  // Every row is tested before any is removed.
  std::vector<char> passes(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    passes[i] = m_condition->isMatch(table, static_cast<int>(rows[i])) ? 1 : 0;
  }
  // One stable pass removes what delRow of each rejected index would: the
  // list holds every row index once.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (passes[i] != 0) {
      rows[kept++] = rows[i];
    }
  }
  rows.resize(kept);
}
