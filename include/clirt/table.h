// Result-table model: a named table of columns, each with its header, cell
// type, widths, visibility per display style and cells.
//
// A row is one position across the columns' cell vectors (its row index).
// The table keeps the indices of the existing rows in display order; row
// filters drop entries from that list and the sort permutes it, and neither
// touches the cells.
#ifndef CLIRT_TABLE_H
#define CLIRT_TABLE_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

// Display style of a table. The model tells style 0 apart from every other
// style; a new table has style 2. Every 32-bit value is a valid style.
enum DISPLAY_TYPE : std::int32_t {};

// Process-wide display settings written by the host.
class CCliCfg {
 public:
  // 1 selects the raw capacity display, every other value the scaled one.
  static int m_capacityMode;
  // Belongs to the host; the library does not read it.
  static int m_perfDispalyMode;
};

// One table cell: a text that may hold several lines separated by "\n".
class CTableCell {
 public:
  CTableCell(std::string text = std::string());

  std::string getValue() const { return cellValue; }
  // Empties lines and fills it with the non-empty lines of the text; an empty
  // text gives one empty line.
  void getValueList(std::list<std::string>& lines) const;
  // Byte length of the longest line, 0 when there is none.
  int getSize() const;

  std::string cellValue;
};

class CTableColumn {
 public:
  // Capacity unit of a column, in steps of 1024.
  enum e_size_unit { B = 0, KB = 1, MB = 2, GB = 3, TB = 4, PB = 5, EB = 6 };

  // Kind: 1 capacity, 2 time, 3 number, anything else text. Unit: for
  // capacity and number an e_size_unit; for time 1 means milliseconds.
  struct ETableCellType {
    int kind;
    int unit;
  };

  // size is a fixed width; -1 means none.
  CTableColumn(std::string head, const ETableCellType& type, int size = -1);

  const std::string& getHeadName() const { return headName; }
  // The fixed width when one was given, else the measured width.
  int getColSize() const { return fixedSize != -1 ? fixedSize : colSize; }
  int getColDataSize() const { return fixedSize != -1 ? fixedSize : colDataSize; }
  // Number of cells.
  int getSize() const { return static_cast<int>(cells.size()); }
  // The cell at row, or a shared empty cell for any index outside the cells.
  const CTableCell& getCell(int row) const;
  // Appends a copy and widens the column to the cell's widest line.
  void addCell(const CTableCell& cell);
  // Erases the cell at row (later cells move up); widths stay.
  void delCell(int row);
  // Removes every cell; widths stay.
  void clearCell() { cells.clear(); }

  // Display text of one cell: capacities as a size with a unit name, times
  // as local date and time, everything else unchanged.
  static std::string getCellValue(const std::string& text, const ETableCellType& type);
  // Local date and time of an epoch-seconds text, e.g.
  // "1970-01-01/08:00:00 UTC+08:00"; a text that is not an integer is
  // returned unchanged, an invalid time as "Invalid time value:" + text.
  static std::string getTimeValue(const std::string& text);
  // Size text of a capacity cell, raw or scaled after CCliCfg::m_capacityMode.
  static std::string getCapacityValue(const std::string& text, const ETableCellType& type);

  std::string headName;
  int colSize;
  int colDataSize;
  int fixedSize;
  ETableCellType cellType;
  std::vector<CTableCell> cells;
  // 0 shown in every style, 1 hidden in style 0 only, 2 hidden in every style
  // but 0, 3 hidden in every style; any other code is shown everywhere.
  int visibility;
};

// Orders row indices by the cells of one column: capacity and number cells
// as byte counts (NumCmp over unsigned 64-bit keys), every other kind as
// byte strings (StrCmp).
template <class NumCmp, class StrCmp>
class CRowCmpByColumn {
 public:
  explicit CRowCmpByColumn(const CTableColumn* column) : m_column(column) {}
  bool operator()(unsigned int a, unsigned int b) const;

  const CTableColumn* m_column;
};

class CTable {
 public:
  // Copies the columns; the rows are 0 .. n-1, n the first column's cells.
  CTable(std::string name, std::vector<CTableColumn> columns);

  const std::string& getTableName() const { return tableName; }
  // The live list of existing row indices in display order.
  std::vector<unsigned int>& getExistRowIndx() { return existRowIndx; }

  int getRowNum() const { return static_cast<int>(existRowIndx.size()); }
  int getColNum() const { return static_cast<int>(columns.size()); }
  // Number of columns visible in style.
  int getColNum(DISPLAY_TYPE style) const;

  // Gives each column the cell at its own position and shows the new row
  // last. False, and nothing changes, when rowCells is shorter than the
  // column list or the table has no column; surplus cells are dropped.
  bool addRow(const std::vector<CTableCell>& rowCells);
  // Empties out and fills it with the cells visible in style of the row at
  // display position pos; out stays empty for a position outside the rows.
  void getRow(int pos, std::vector<CTableCell>& out, DISPLAY_TYPE style) const;
  // Removes the first entry equal to row from the row list; cells stay.
  void delRow(int row);
  // Removes every cell and row; columns, headers and widths stay.
  void clearBody();

  // Column at position i, the last one for i past the end. A table without
  // columns gives an empty column held for that purpose, emptied again on
  // every such call.
  CTableColumn& getCol(unsigned int i);
  // The i-th column visible in style, else the table's last column; an empty
  // column on a table without columns.
  const CTableColumn& getCol(unsigned int i, DISPLAY_TYPE style) const;
  // First column whose trimmed header equals name exactly; null when none.
  const CTableColumn* getCol(const std::string& name) const;
  // Position of that column, or the number of columns when there is none.
  int getColIDNum_By_ColName(const std::string& name) const;
  // Erases the first column whose untrimmed header equals name; the row
  // list is emptied when no column is left.
  void delColmn(const std::string& name);

  // Appends the headers visible in style to heads.
  void getHeadName(std::vector<std::string>& heads, DISPLAY_TYPE style) const;

  // Width queries over the columns visible in style; 0 when none qualifies.
  unsigned int getMaxColSize(DISPLAY_TYPE style) const;
  int getHeadsMaxLen(DISPLAY_TYPE style) const;
  // Longest header that is at most limit long.
  int getHeadsMaxLen(DISPLAY_TYPE style, int limit) const;
  int getDataMaxLen(DISPLAY_TYPE style) const;
  // 0 when i is not below the number of all columns, else the width of the
  // column getCol(i, style) gives.
  int getColSize(int i, DISPLAY_TYPE style) const;

  void setStyle(DISPLAY_TYPE s) { style = s; }
  DISPLAY_TYPE getStyle() const { return style; }

  // Fixed widths by column position, kept for the host's display.
  void setFixedWidth(const std::vector<unsigned int>& widths);
  bool isFixedWidth() const { return fixedWidth; }
  unsigned int getFixedColWidth(unsigned int i) const;

  // Orders the rows by the column found as getCol(name) does; capacity and
  // number columns compare as byte counts, others as byte strings. A name
  // that matches no column changes nothing. Not stable.
  void sortBy(const std::string& colName, bool ascending);

  std::vector<unsigned int> existRowIndx;
  std::string tableName;
  std::vector<CTableColumn> columns;
  DISPLAY_TYPE style;
  std::vector<unsigned int> fixedColWidth;
  bool fixedWidth;
};

#pragma GCC visibility pop

#endif  // CLIRT_TABLE_H
