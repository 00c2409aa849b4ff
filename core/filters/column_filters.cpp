#include <clirt/column_filters.h>
#include <clirt/string_util.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/table/header_match.h"

namespace {

// Removes every later column of a group of equal trimmed headers: for each
// repeat, the first column whose header is exactly the trimmed text. The
// names are gathered over the table as it was; the k-th removal of a name
// takes the k-th column whose header is exactly that name (a removal of
// one name never takes a column of another), so all are marked in one pass
// and removed together instead of one erase per repeat.
void dropDuplicateColumns(CTable& table) {
  // Trimmed header -> how many columns after the first carry it.
  std::unordered_map<std::string, std::size_t> repeats;
  bool any = false;
  for (const CTableColumn& col : table.columns) {
    auto entry = repeats.try_emplace(trim(col.getHeadName()), 0);
    if (!entry.second) {
      ++entry.first->second;
      any = true;
    }
  }
  if (!any) {
    return;
  }
  std::vector<char> drop(table.columns.size(), 0);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    auto it = repeats.find(table.columns[i].getHeadName());
    if (it != repeats.end() && it->second > 0) {
      --it->second;
      drop[i] = 1;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (drop[i] == 0) {
      if (kept != i) {
        table.columns[kept] = std::move(table.columns[i]);
      }
      ++kept;
    }
  }
  table.columns.erase(table.columns.begin() + static_cast<std::ptrdiff_t>(kept),
                      table.columns.end());
}

// Visibility 0 shows a column in every style, 3 hides it in every style.
// The names are looked up in a set, so many names and many columns cost
// their sum, not their product; it is built before the table changes, so
// running out of memory leaves the table as it was.
void setVisibility(CTable& table, const std::vector<std::string>& names, bool showListed) {
  const std::unordered_set<std::string_view> listed(names.begin(), names.end());
  dropDuplicateColumns(table);
  for (CTableColumn& col : table.columns) {
    const bool isListed = listed.count(clirt::trimmedView(col.getHeadName())) != 0;
    col.visibility = isListed == showListed ? 0 : 3;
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
