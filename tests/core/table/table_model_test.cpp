/*
 * Checks the table model: cells split their text into lines, columns hold cells and keep their
 * widths, and a table joins columns with a list of the row indices that still exist. A row is
 * asked for by its position in that list, which leads to an index into the cells of each column;
 * deleting a row changes the list and leaves the cells. Head names, rows and width queries take a
 * display style and pass over the columns hidden in it. The helpers build columns and rows from
 * plain strings and turn rows back into strings for comparing.
 */
#include <clirt/table.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

// Kind 0 is neither capacity nor time, so its text is shown without conversion.
const CTableColumn::ETableCellType kText{0, 0};
const DISPLAY_TYPE kStyle0 = static_cast<DISPLAY_TYPE>(0);
const DISPLAY_TYPE kStyle2 = static_cast<DISPLAY_TYPE>(2);

// A fixed width of -1 means the width is measured from head and cells; another value, even -2, is
// reported as it stands.
CTableColumn column(const std::string& head, const std::vector<std::string>& cells, int fixed = -1) {
  CTableColumn col(head, kText, fixed);
  for (const std::string& c : cells) {
    col.addCell(CTableCell(c));
  }
  return col;
}

std::vector<CTableCell> cells(const std::vector<std::string>& texts) {
  return std::vector<CTableCell>(texts.begin(), texts.end());
}

std::vector<std::string> texts(const std::vector<CTableCell>& row) {
  std::vector<std::string> out;
  for (const CTableCell& c : row) {
    out.push_back(c.getValue());
  }
  return out;
}

// Three columns A, B, C with rows a0 b0 c0 .. a2 b2 c2.
CTable threeByThree() {
  // Each head is one byte and each cell two, so every column measures 2; the width checks below
  // rely on that.
  return CTable("t", {column("A", {"a0", "a1", "a2"}), column("B", {"b0", "b1", "b2"}),
                      column("C", {"c0", "c1", "c2"})});
}

}  // namespace

// Text is split at "\n" and empty pieces are dropped, but an empty text still gives one empty line
// while "\n" gives none. A "\r" stays in its line and counts: "ab\r\ncd" has width 3 because of
// "ab\r".
TEST(TableCell, LinesAndWidth) {
  struct Case {
    std::string text;
    std::list<std::string> lines;
    int width;
  };
  const Case cases[] = {
      {"", {""}, 0},
      {"\n", {}, 0},
      {"\n\n", {}, 0},
      {"abc", {"abc"}, 3},
      {"ab\r\ncd", {"ab\r", "cd"}, 3},
      {"a\n\nbcd\n", {"a", "bcd"}, 3},
      {"\nxy", {"xy"}, 2},
      {"\xc3\xa9t\xc3\xa9", {"\xc3\xa9t\xc3\xa9"}, 5},  // counts bytes
  };
  for (const Case& c : cases) {
    CTableCell cell(c.text);
    // The leftover entry shows that getValueList replaces the list's content and does not append
    // to it.
    std::list<std::string> lines{"stale"};
    cell.getValueList(lines);
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(cell.getSize(), c.width) << c.text;
  }
}

// getColSize covers head and cells, getColDataSize the cells alone: "Name" gives 4 against 2 for
// "ab". A cell of several lines counts with its widest one, so "longer cell\nx" raises both to 11.
// A fixed width overrides both.
TEST(TableColumn, WidthsAndFixedSize) {
  CTableColumn measured = column("Name", {"ab", "c"});
  EXPECT_EQ(measured.getColSize(), 4);
  EXPECT_EQ(measured.getColDataSize(), 2);
  measured.addCell(CTableCell("longer cell\nx"));
  EXPECT_EQ(measured.getColSize(), 11);
  EXPECT_EQ(measured.getColDataSize(), 11);

  EXPECT_EQ(column("Name", {"ab"}, 10).getColSize(), 10);
  EXPECT_EQ(column("Name", {"ab"}, 10).getColDataSize(), 10);
  EXPECT_EQ(column("Name", {"ab"}, -2).getColSize(), -2);
  EXPECT_EQ(column("Name", {"ab"}, -2).getColDataSize(), -2);
}

TEST(TableColumn, CellAccessOutsideTheCells) {
  CTableColumn col = column("H", {"x", "y", "z"});
  EXPECT_EQ(col.getCell(1).getValue(), "y");
  EXPECT_EQ(col.getCell(-1).getValue(), "");
  EXPECT_EQ(col.getCell(3).getValue(), "");
  // The other column has no cells, so its index 0 is already outside. Equal addresses mean the
  // empty cell belongs to neither column, and writing to it would show up wherever a cell is
  // missing.
  EXPECT_EQ(&col.getCell(3), &CTableColumn("other", kText, -1).getCell(0));  // one shared cell

  col.delCell(7);
  col.delCell(-1);
  EXPECT_EQ(col.getSize(), 3);
  // Later cells move up by one, unlike a row deleted through the table, whose cells stay in place.
  col.delCell(0);
  EXPECT_EQ(col.getCell(0).getValue(), "y");
  col.clearCell();
  EXPECT_EQ(col.getSize(), 0);
  EXPECT_EQ(col.getColSize(), 1);
}

// The row list starts with one index per cell of the first column. A table built without columns
// therefore has no rows.
TEST(Table, ConstructionListsTheFirstColumnsRows) {
  CTable t = threeByThree();
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 1, 2}));
  EXPECT_EQ(t.getTableName(), "t");
  EXPECT_EQ(t.getStyle(), kStyle2);
  EXPECT_FALSE(t.isFixedWidth());

  CTable empty("e", {});
  EXPECT_EQ(empty.getRowNum(), 0);
  EXPECT_EQ(empty.getColNum(), 0);
}

TEST(Table, AddRowNeedsACellPerColumn) {
  CTable t = threeByThree();
  // The row is one cell short and has to be refused before a cell is stored: the 14-byte text
  // would otherwise have widened column A from 2.
  EXPECT_FALSE(t.addRow(cells({"long long long", "x"})));
  EXPECT_EQ(t.getRowNum(), 3);
  EXPECT_EQ(t.getCol(0u).getSize(), 3);
  EXPECT_EQ(t.getCol(0u).getColSize(), 2);

  EXPECT_TRUE(t.addRow(cells({"a3", "b3", "c3"})));
  EXPECT_EQ(t.getExistRowIndx().back(), 3u);

  // Cells beyond the last column are dropped and the row is still taken.
  EXPECT_TRUE(t.addRow(cells({"a4", "b4", "c4", "surplus"})));
  EXPECT_EQ(t.getExistRowIndx().back(), 4u);
  EXPECT_EQ(t.getCol(2u).getCell(4).getValue(), "c4");

  CTable none("n", {});
  // Without columns even a row with cells to spare is refused.
  EXPECT_FALSE(none.addRow(cells({"x"})));
  EXPECT_EQ(none.getRowNum(), 0);
}

// delRow takes a stored index, not a position. Deleting 1 turns the list {0, 1, 2} into {0, 2}, so
// position 1 now leads to the cells a2, b2, c2 while a1 is still in its column.
TEST(Table, DelRowKeepsCellsAndIndices) {
  CTable t = threeByThree();
  t.delRow(1);
  EXPECT_EQ(t.getRowNum(), 2);
  std::vector<CTableCell> row;
  t.getRow(1, row, kStyle2);
  EXPECT_EQ(texts(row), (std::vector<std::string>{"a2", "b2", "c2"}));
  EXPECT_EQ(t.getCol(0u).getCell(1).getValue(), "a1");

  ASSERT_TRUE(t.addRow(cells({"a3", "b3", "c3"})));
  // The new row gets the index of its cells, 3, although only two rows were listed; counting the
  // list would have pointed it at row 2.
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 2, 3}));

  // Index 1 is already gone, so nothing happens. Taken as a position it would have removed row 2.
  t.delRow(1);
  t.delRow(-1);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 2, 3}));

  // The vector still holds the row read earlier, so an empty result shows that getRow clears it
  // even when there is no such row.
  t.getRow(3, row, kStyle2);  // past the rows
  EXPECT_TRUE(row.empty());
  t.getRow(-1, row, kStyle2);
  EXPECT_TRUE(row.empty());
}

// Code 1 hides a column in style 0, code 2 in style 2 and code 3 in both; other values, negative
// ones included, show it in both.
TEST(Table, VisibilityPerStyle) {
  // Column B carries the code; A (code 0) is always shown.
  struct Case {
    int code;
    bool shownIn0;
    bool shownIn2;
  };
  const Case cases[] = {{0, true, true},  {1, false, true}, {2, true, false},
                        {3, false, false}, {7, true, true}, {-1, true, true}};
  for (const Case& c : cases) {
    CTable t("t", {column("A", {"a"}), column("Bheader", {"bbbbbbbb"})});
    t.getCol(1u).visibility = c.code;
    for (bool zero : {true, false}) {
      const DISPLAY_TYPE style = zero ? kStyle0 : kStyle2;
      const bool shown = zero ? c.shownIn0 : c.shownIn2;
      SCOPED_TRACE("code " + std::to_string(c.code) + (zero ? " style 0" : " style 2"));
      std::vector<std::string> heads;
      t.getHeadName(heads, style);
      EXPECT_EQ(heads, shown ? (std::vector<std::string>{"A", "Bheader"}) : (std::vector<std::string>{"A"}));
      EXPECT_EQ(t.getColNum(style), shown ? 2 : 1);
      std::vector<CTableCell> row;
      t.getRow(0, row, style);
      EXPECT_EQ(row.size(), shown ? 2u : 1u);
      // Adds up the column widths, 1 for A and 8 for B; the two queries below take the largest
      // head and the largest cell instead.
      EXPECT_EQ(t.getMaxColSize(style), shown ? 9u : 1u);
      EXPECT_EQ(t.getHeadsMaxLen(style), shown ? 7 : 1);
      EXPECT_EQ(t.getDataMaxLen(style), shown ? 8 : 1);
      EXPECT_EQ(t.getCol(1u, style).getHeadName(), "Bheader");  // second visible, or the last
    }
  }
}

TEST(Table, ColumnByPositionAndStyle) {
  CTable t = threeByThree();
  t.getCol(0u).visibility = 3;
  // Positions count visible columns only, so with A hidden B comes first. A position past the end
  // gives the table's last column.
  EXPECT_EQ(t.getCol(0u, kStyle2).getHeadName(), "B");
  EXPECT_EQ(t.getCol(5u, kStyle2).getHeadName(), "C");
  EXPECT_EQ(t.getCol(9u).getHeadName(), "C");

  t.getCol(2u).visibility = 3;
  EXPECT_EQ(t.getCol(1u, kStyle2).getHeadName(), "C");  // last column, though hidden

  EXPECT_EQ(t.getColSize(0, kStyle2), 2);  // B's cells
  // Past the visible columns the width is 0; there is no fallback to the last column as in getCol.
  EXPECT_EQ(t.getColSize(3, kStyle2), 0);
  EXPECT_EQ(t.getColSize(100, kStyle2), 0);

  CTable none("n", {});
  EXPECT_EQ(none.getColSize(-1, kStyle2), 0);
}

// A table without columns (built so, or emptied) gives an empty column by
// position; what a caller writes into it is not seen by the next call.
TEST(Table, ColumnByPositionOnATableWithoutColumns) {
  CTable emptied = threeByThree();
  for (const char* head : {"A", "B", "C"}) emptied.delColmn(head);
  // The usual fallback to the last column has nothing to land on here, at position 0 too.
  for (CTable t : {CTable("n", {}), emptied}) {
    for (unsigned int i : {0u, 1u, 7u}) {
      CTableColumn& col = t.getCol(i);
      EXPECT_EQ(col.getHeadName(), "");
      EXPECT_EQ(col.getSize(), 0);
      col.addCell(CTableCell("written"));
      col.visibility = 3;
      const CTableColumn& shown = t.getCol(i, kStyle2);
      EXPECT_EQ(shown.getHeadName(), "");
      EXPECT_EQ(shown.getSize(), 0);
      EXPECT_EQ(shown.visibility, 0);
      EXPECT_EQ(t.getCol(i).getSize(), 0);
    }
    EXPECT_EQ(t.getColNum(), 0);
  }
}

// The second argument of getHeadsMaxLen is a limit that leaves longer heads out and does not
// shorten them. Of the lengths 3, 7 and 5, limit 5 gives 5 and limit 2 gives 0. A limit of -1 also
// gives 0; it does not mean unlimited.
TEST(Table, WidthQueriesOverVisibleColumns) {
  CTable t("t", {column("abc", {}), column("abcdefg", {}), column("abcde", {})});
  EXPECT_EQ(t.getHeadsMaxLen(kStyle2, 5), 5);
  EXPECT_EQ(t.getHeadsMaxLen(kStyle2, 2), 0);
  EXPECT_EQ(t.getHeadsMaxLen(kStyle2, -1), 0);
  EXPECT_EQ(t.getMaxColSize(kStyle2), 15u);
  EXPECT_EQ(t.getDataMaxLen(kStyle2), 0);

  CTable none("n", {});
  EXPECT_EQ(none.getMaxColSize(kStyle2), 0u);
  EXPECT_EQ(none.getHeadsMaxLen(kStyle2), 0);
  EXPECT_EQ(none.getDataMaxLen(kStyle2), 0);
}

TEST(Table, NameLookupTrimsHeadersButDeleteDoesNot) {
  CTable t("t", {column("A", {"a"}), column("  Size ", {"s"})});
  ASSERT_NE(t.getCol(std::string("Size")), nullptr);
  EXPECT_EQ(t.getCol(std::string("Size"))->getCell(0).getValue(), "s");
  EXPECT_EQ(t.getCol(std::string("  Size ")), nullptr);  // the name is not trimmed
  EXPECT_EQ(t.getCol(std::string("size")), nullptr);
  EXPECT_EQ(t.getColIDNum_By_ColName("Size"), 1);
  // A name that is not found gives the column count, so compare the result with getColNum before
  // using it as an index.
  EXPECT_EQ(t.getColIDNum_By_ColName("nope"), 2);

  // Nothing is deleted, since delColmn compares with the head as stored, blanks included.
  t.delColmn("Size");
  EXPECT_EQ(t.getColNum(), 2);
  t.delColmn("  Size ");
  EXPECT_EQ(t.getColNum(), 1);
  EXPECT_EQ(t.getRowNum(), 1);

  t.delColmn("A");
  EXPECT_EQ(t.getColNum(), 0);
  EXPECT_EQ(t.getRowNum(), 0);  // no column, no rows
}

// Widths are not measured again when the cells go: the 20-byte cell still sets them afterwards,
// though the head needs only 1.
TEST(Table, ClearBodyKeepsColumnsAndWidths) {
  CTable t("t", {column("H", {"twenty characters..."})});
  t.clearBody();
  EXPECT_EQ(t.getRowNum(), 0);
  EXPECT_EQ(t.getCol(0u).getSize(), 0);
  EXPECT_EQ(t.getCol(0u).getColSize(), 20);
  EXPECT_EQ(t.getCol(0u).getColDataSize(), 20);
}

TEST(Table, HeadNamesAppendAndFixedWidths) {
  CTable t = threeByThree();
  std::vector<std::string> heads;
  t.getHeadName(heads, kStyle2);
  // Names are added behind those already there, so a caller that reuses the vector has to clear it
  // first; getRow does that itself.
  t.getHeadName(heads, kStyle2);
  EXPECT_EQ(heads, (std::vector<std::string>{"A", "B", "C", "A", "B", "C"}));

  t.setFixedWidth({4, 5});
  EXPECT_TRUE(t.isFixedWidth());
  EXPECT_EQ(t.getFixedColWidth(1), 5u);
  // Only two widths were given for three columns; a column without one reads 0.
  EXPECT_EQ(t.getFixedColWidth(2), 0u);
}

// The first column has two cells, so row 1 exists, and S, which ends after row 0, fills in the
// empty cell.
TEST(Table, ShortColumnReadsEmptyCells) {
  CTableColumn shortCol = column("S", {"s0"});
  CTable t("t", {column("A", {"a0", "a1"}), shortCol});
  std::vector<CTableCell> row;
  t.getRow(1, row, kStyle2);
  EXPECT_EQ(texts(row), (std::vector<std::string>{"a1", ""}));
}
