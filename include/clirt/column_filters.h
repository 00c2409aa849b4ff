// Filters a result table passes through before it is shown: the abstract
// CFilter and the column, sort and style filters. Each filter edits the
// table given to filterTable in place and keeps nothing of it, so one filter
// may be applied to any number of tables.
#ifndef CLIRT_COLUMN_FILTERS_H
#define CLIRT_COLUMN_FILTERS_H

#include <clirt/table.h>

#include <string>
#include <vector>

#pragma GCC visibility push(default)

class CFilter {
 public:
  virtual void filterTable(CTable& table) = 0;
  virtual ~CFilter() = default;
};

// Drops duplicate columns (of equal trimmed headers), then shows the columns
// whose trimmed header is listed and hides all others.
class CIncludeColFilter : public CFilter {
 public:
  explicit CIncludeColFilter(std::vector<std::string> colNames);
  void filterTable(CTable& table) override;

  std::vector<std::string> m_colNames;
};

// Drops duplicate columns, then hides the listed columns and shows all others.
class CExcludeColFilter : public CFilter {
 public:
  explicit CExcludeColFilter(std::vector<std::string> colNames);
  void filterTable(CTable& table) override;

  std::vector<std::string> m_colNames;
};

// Sorts the rows by the named column (CTable::sortBy).
class CSortFilter : public CFilter {
 public:
  CSortFilter(std::string colName, bool ascending);
  void filterTable(CTable& table) override;

  std::string m_colName;
  bool m_ascending;
};

// Sets the table's display style.
class CChangeStyleFilter : public CFilter {
 public:
  explicit CChangeStyleFilter(DISPLAY_TYPE style);
  void filterTable(CTable& table) override;

  DISPLAY_TYPE m_style;
};

#pragma GCC visibility pop

#endif  // CLIRT_COLUMN_FILTERS_H
