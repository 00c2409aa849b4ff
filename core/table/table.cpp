/*
 * Holds a table column by column: a column keeps its own cells and running widths, and a row is
 * the set of cells at one index across the columns. Which rows exist, and in what order, is held
 * apart in existRowIndx, a list of indexes into those cells. Adding a row appends to both, while
 * deleting one drops only its index, so the cells stay and other indexes remain valid. Readers go
 * through that list and then pick columns by checking their visibility against a display style.
 */
#include <clirt/table.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "core/table/header_match.h"

int CCliCfg::m_capacityMode = 0;
int CCliCfg::m_perfDispalyMode = 0;

namespace {

int clampWidth(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Visibility 1 hides a column in style 0 only, 2 shows it in style 0 only, 3 hides it in both
// cases, and other values show it everywhere.
bool visibleIn(int visibility, DISPLAY_TYPE style) {
  const bool styleZero = style == 0;
  switch (visibility) {
    case 1:
      return !styleZero;
    case 2:
      return styleZero;
    case 3:
      return false;
    default:
      return true;
  }
}

// What getCol by position gives on a table without columns.
const CTableColumn& emptyColumn() {
  static const CTableColumn empty("", CTableColumn::ETableCellType{0, 0});
  return empty;
}

// The writable form, made empty again on every call so that what one caller
// wrote into it never reaches the next; one per thread, as tables of
// different threads are independent.
CTableColumn& writableEmptyColumn() {
  thread_local CTableColumn column("", CTableColumn::ETableCellType{0, 0});
  column = emptyColumn();
  return column;
}

}  // namespace

// ---- CTableCell ----

CTableCell::CTableCell(std::string text) : cellValue(std::move(text)) {}

// Empty lines are dropped, so "a\n\nb" gives "a" and "b", and a cell of newlines alone gives no
// line. An empty cell still gives one empty line.
void CTableCell::getValueList(std::list<std::string>& lines) const {
  lines.clear();
  if (cellValue.empty()) {
    lines.emplace_back();
    return;
  }
  std::size_t start = 0;
  while (start <= cellValue.size()) {
    std::size_t nl = cellValue.find('\n', start);
    std::size_t end = nl == std::string::npos ? cellValue.size() : nl;
    if (end > start) {
      lines.emplace_back(cellValue, start, end - start);
    }
    if (nl == std::string::npos) {
      break;
    }
    start = nl + 1;
  }
}

// The width is that of the longest line in bytes: "ab\ncdef" gives 4. The empty lines that
// getValueList drops measure 0 and cannot change the result.
int CTableCell::getSize() const {
  // Same lines as getValueList, measured without building them.
  std::size_t widest = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = cellValue.find('\n', start);
    std::size_t end = nl == std::string::npos ? cellValue.size() : nl;
    widest = std::max(widest, end - start);
    if (nl == std::string::npos) {
      break;
    }
    start = nl + 1;
  }
  return clampWidth(widest);
}

// ---- CTableColumn ----

CTableColumn::CTableColumn(std::string head, const ETableCellType& type, int size)
    : headName(std::move(head)),
      colSize(clampWidth(headName.size())),
      colDataSize(0),
      fixedSize(size),
      cellType(type),
      visibility(0) {}

const CTableCell& CTableColumn::getCell(int row) const {
  // Shared by all columns, so the reference returned for a row out of range stays valid after the
  // call.
  static const CTableCell empty;
  if (row < 0 || static_cast<std::size_t>(row) >= cells.size()) {
    return empty;
  }
  return cells[static_cast<std::size_t>(row)];
}

void CTableColumn::addCell(const CTableCell& cell) {
  cells.push_back(cell);
  const int w = cell.getSize();
  // Both widths only grow here. colSize starts at the header's length and colDataSize at 0: under
  // the header "name", a 2-byte cell leaves them at 4 and 2, and a 6-byte cell then makes both 6.
  colSize = std::max(colSize, w);
  colDataSize = std::max(colDataSize, w);
}

void CTableColumn::delCell(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= cells.size()) {
    return;
  }
  cells.erase(cells.begin() + row);
}

// ---- CTable ----

CTable::CTable(std::string name, std::vector<CTableColumn> cols)
    : tableName(std::move(name)),
      columns(std::move(cols)),
      style(static_cast<DISPLAY_TYPE>(2)),
      fixedWidth(false) {
  // Columns may arrive with cells already in them; the first column's count decides how many rows
  // exist, in stored order.
  if (!columns.empty()) {
    const std::size_t n = columns.front().cells.size();
    existRowIndx.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      existRowIndx.push_back(static_cast<unsigned int>(i));
    }
  }
}

int CTable::getColNum(DISPLAY_TYPE s) const {
  int n = 0;
  for (const CTableColumn& c : columns) {
    n += visibleIn(c.visibility, s) ? 1 : 0;
  }
  return n;
}

bool CTable::addRow(const std::vector<CTableCell>& rowCells) {
  // Checked before any column is touched, so a refused row cannot leave columns of unequal length.
  // Surplus cells are ignored, and hidden columns need a cell too.
  if (columns.empty() || rowCells.size() < columns.size()) {
    return false;
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    columns[k].addCell(rowCells[k]);
  }
  // The index comes from the stored cells, not from existRowIndx.size(): with three rows stored
  // and one deleted, the next row is 3, not 2.
  existRowIndx.push_back(static_cast<unsigned int>(columns.front().cells.size() - 1));
  return true;
}

// pos counts in display order: with existRowIndx {2, 0, 1}, position 0 reads cell 2 of each
// visible column.
void CTable::getRow(int pos, std::vector<CTableCell>& out, DISPLAY_TYPE s) const {
  out.clear();
  if (pos < 0 || static_cast<std::size_t>(pos) >= existRowIndx.size()) {
    return;
  }
  const int row = static_cast<int>(existRowIndx[static_cast<std::size_t>(pos)]);
  for (const CTableColumn& c : columns) {
    if (visibleIn(c.visibility, s)) {
      out.push_back(c.getCell(row));
    }
  }
}

// row is a stored index, not a display position: with {2, 0, 1}, delRow(0) removes the middle
// entry.
void CTable::delRow(int row) {
  auto it = std::find(existRowIndx.begin(), existRowIndx.end(), static_cast<unsigned int>(row));
  if (it != existRowIndx.end()) {
    existRowIndx.erase(it);
  }
}

void CTable::clearBody() {
  for (CTableColumn& c : columns) {
    c.clearCell();
  }
  existRowIndx.clear();
}

CTableColumn& CTable::getCol(unsigned int i) {
  if (columns.empty()) {
    return writableEmptyColumn();
  }
  return i < columns.size() ? columns[i] : columns.back();
}

// i counts only the columns visible in s: with visibilities 0, 3, 0, index 1 is the third column,
// whereas the overload without a style gives the second. Past the end, the last column is returned
// even if hidden.
const CTableColumn& CTable::getCol(unsigned int i, DISPLAY_TYPE s) const {
  if (columns.empty()) {
    return emptyColumn();
  }
  unsigned int seen = 0;
  for (const CTableColumn& c : columns) {
    if (visibleIn(c.visibility, s)) {
      if (seen == i) {
        return c;
      }
      ++seen;
    }
  }
  return columns.back();
}

// Gives the first match, ignoring white space around the header but not around name. The pointer
// leads into columns, so erasing a column can invalidate it.
const CTableColumn* CTable::getCol(const std::string& name) const {
  for (const CTableColumn& c : columns) {
    if (clirt::trimmedEquals(c.headName, name)) {
      return &c;
    }
  }
  return nullptr;
}

int CTable::getColIDNum_By_ColName(const std::string& name) const {
  const CTableColumn* c = getCol(name);
  // Columns lie contiguously, so the pointer distance is the index, hidden columns included.
  return c == nullptr ? getColNum() : static_cast<int>(c - columns.data());
}

void CTable::delColmn(const std::string& name) {
  auto it = std::find_if(columns.begin(), columns.end(),
                         [&name](const CTableColumn& c) { return c.headName == name; });
  if (it != columns.end()) {
    columns.erase(it);
  }
  // Row indexes refer to cells of columns; with the last column gone they would point at nothing.
  if (columns.empty()) {
    existRowIndx.clear();
  }
}

// Appends to heads without clearing it, unlike getRow.
void CTable::getHeadName(std::vector<std::string>& heads, DISPLAY_TYPE s) const {
  for (const CTableColumn& c : columns) {
    if (visibleIn(c.visibility, s)) {
      heads.push_back(c.headName);
    }
  }
}

// The sum of the visible columns' widths, not the largest of them.
unsigned int CTable::getMaxColSize(DISPLAY_TYPE s) const {
  unsigned int sum = 0;
  for (const CTableColumn& c : columns) {
    if (visibleIn(c.visibility, s)) {
      sum += static_cast<unsigned int>(c.getColSize());
    }
  }
  return sum;
}

int CTable::getHeadsMaxLen(DISPLAY_TYPE s) const { return getHeadsMaxLen(s, INT_MAX); }

int CTable::getHeadsMaxLen(DISPLAY_TYPE s, int limit) const {
  int longest = 0;
  for (const CTableColumn& c : columns) {
    const int len = clampWidth(c.headName.size());
    // A header longer than limit is left out, not cut: lengths 4, 30 and 9 with limit 20 give 9.
    if (visibleIn(c.visibility, s) && len <= limit) {
      longest = std::max(longest, len);
    }
  }
  return longest;
}

int CTable::getDataMaxLen(DISPLAY_TYPE s) const {
  bool any = false;
  int largest = 0;
  for (const CTableColumn& c : columns) {
    if (visibleIn(c.visibility, s)) {
      largest = any ? std::max(largest, c.getColDataSize()) : c.getColDataSize();
      any = true;
    }
  }
  return largest;
}

int CTable::getColSize(int i, DISPLAY_TYPE s) const {
  if (columns.empty() || i >= getColNum()) {
    return 0;
  }
  return getCol(static_cast<unsigned int>(i), s).getColSize();
}

void CTable::setFixedWidth(const std::vector<unsigned int>& widths) {
  fixedColWidth = widths;
  fixedWidth = true;
}

unsigned int CTable::getFixedColWidth(unsigned int i) const {
  return i < fixedColWidth.size() ? fixedColWidth[i] : 0;
}
