#include <clirt/column_filters.h>
#include <clirt/string_util.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/table/header_match.h"

namespace {

// Removes every later column of a group of equal trimmed headers: for each
// repeat, the first column whose header is exactly the trimmed text. The
// names are gathered over the table as it was, then removed in order, which
// is what removing them from a copy and assigning it back would give.
void dropDuplicateColumns(CTable& table) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> repeats;
  for (const CTableColumn& col : table.columns) {
    std::string head = trim(col.getHeadName());
    if (!seen.insert(head).second) {
      repeats.push_back(std::move(head));
    }
  }
  for (const std::string& head : repeats) {
    table.delColmn(head);
  }
}

bool isListed(const std::vector<std::string>& names, const std::string& header) {
  return std::any_of(names.begin(), names.end(),
                     [&header](const std::string& n) { return clirt::trimmedEquals(header, n); });
}

// Visibility 0 shows a column in every style, 3 hides it in every style.
void setVisibility(CTable& table, const std::vector<std::string>& names, bool showListed) {
  dropDuplicateColumns(table);
  for (CTableColumn& col : table.columns) {
    col.visibility = isListed(names, col.getHeadName()) == showListed ? 0 : 3;
  }
}

}  // namespace

CIncludeColFilter::CIncludeColFilter(std::vector<std::string> colNames)
    : m_colNames(std::move(colNames)) {}

void CIncludeColFilter::filterTable(CTable& table) { setVisibility(table, m_colNames, true); }

CExcludeColFilter::CExcludeColFilter(std::vector<std::string> colNames)
    : m_colNames(std::move(colNames)) {}

void CExcludeColFilter::filterTable(CTable& table) { setVisibility(table, m_colNames, false); }

CSortFilter::CSortFilter(std::string colName, bool ascending)
    : m_colName(std::move(colName)), m_ascending(ascending) {}

void CSortFilter::filterTable(CTable& table) { table.sortBy(m_colName, m_ascending); }

CChangeStyleFilter::CChangeStyleFilter(DISPLAY_TYPE style) : m_style(style) {}

void CChangeStyleFilter::filterTable(CTable& table) { table.setStyle(m_style); }
