/*
 * Checks the order sortBy gives to a table's rows. Cells stay where they are in their columns;
 * sorting rearranges the table's list of row indices, and the tests read cells through that list.
 * The column's type decides the key: number and capacity cells compare as unsigned 64-bit values,
 * other kinds as bytes. The last test calls the comparison object directly with row indices.
 */
#include <clirt/table.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a table with a single column, so a test can compare the sorted texts without other data.
// The -1 leaves the column width to be measured from its content.
CTable oneColumn(const std::string& head, CTableColumn::ETableCellType type,
                 const std::vector<std::string>& texts) {
  CTableColumn col(head, type, -1);
  for (const std::string& t : texts) {
    col.addCell(CTableCell(t));
  }
  return CTable("t", {col});
}

// The column's texts in display order.
std::vector<std::string> shown(const CTable& t) {
  std::vector<std::string> out;
  // Works on a copy so the caller's table is left as it was.
  CTable copy = t;
  for (unsigned int row : copy.getExistRowIndx()) {
    out.push_back(copy.getCol(0u).getCell(static_cast<int>(row)).getValue());
  }
  return out;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(SortBy, NumbersByValueTextsByBytes) {
  CTable numbers = oneColumn("N", {3, 0}, {"10", "9", "100"});
  numbers.sortBy("N", true);
  EXPECT_EQ(shown(numbers), (Texts{"9", "10", "100"}));
  numbers.sortBy("N", false);
  EXPECT_EQ(shown(numbers), (Texts{"100", "10", "9"}));

  // Bytes compare as unsigned, so "\xff" comes after "a", and "100" comes before "9" because the
  // first characters decide.
  CTable texts = oneColumn("T", {0, 0}, {"10", "9", "100", "\xff", "a"});
  texts.sortBy("T", true);
  EXPECT_EQ(shown(texts), (Texts{"10", "100", "9", "a", "\xff"}));
  texts.sortBy("T", false);
  EXPECT_EQ(shown(texts), (Texts{"\xff", "a", "9", "100", "10"}));

  CTable times = oneColumn("When", {2, 0}, {"100", "20"});  // time cells sort as texts
  times.sortBy("When", true);
  EXPECT_EQ(shown(times), (Texts{"100", "20"}));
}

TEST(SortBy, CapacityKeysShareTheColumnsFactor) {
  // Known and unknown units must give the same order, because one factor applies to the whole
  // column.
  for (int unit : {0, 1, 2, 3, 4, 5, 6, -1, 9}) {
    CTable t = oneColumn("Cap", {1, unit}, {"1500", "2", "1.5", "-1", "", "0x10"});
    t.sortBy("Cap", true);
    // "" and "0x10" read 0; "1.5" reads 1; "-1" is the largest unsigned key.
    const Texts order = shown(t);
    ASSERT_EQ(order.size(), 6u);
    // The first two rows have equal keys, so their relative order is left open and the comparison
    // starts at the third.
    EXPECT_EQ(Texts(order.begin() + 2, order.end()), (Texts{"1.5", "2", "1500", "-1"}))
        << "unit " << unit;
  }
}

TEST(SortBy, KeysAreThoseOfSizeToByte) {
  // Leading zeros, blanks, signs, trailing text and saturation as strtoll reads them.
  CTable bytes = oneColumn("C", {3, 0},
                           {"-1", "9999999999999999999", "999999999999999999", "10abc", "8",
                            " 9", "007"});
  bytes.sortBy("C", true);
  EXPECT_EQ(shown(bytes), (Texts{"007", "8", " 9", "10abc", "999999999999999999",
                                 "9999999999999999999", "-1"}));
  // 2^54 MB is 2^74 bytes, which wraps to 0 as sizeToByte's product does.
  CTable wrapped = oneColumn("C", {1, 2}, {"3", "18014398509481984", "1"});
  wrapped.sortBy("C", true);
  EXPECT_EQ(shown(wrapped), (Texts{"18014398509481984", "1", "3"}));
}

TEST(SortBy, CountsInLargeUnitsDoNotWrap) {
  for (int unit : {5, 6}) {
    // 16384 PB and 16 EB are both 2^64 bytes, which a 64-bit product would turn into 0. The
    // expected order rules out keys taken from such a product.
    CTable t = oneColumn("Cap", {1, unit}, {"16384", "16", "15"});
    t.sortBy("Cap", true);
    EXPECT_EQ(shown(t), (Texts{"15", "16", "16384"})) << "unit " << unit;
  }
}

TEST(SortBy, MissingCellsSortAsEmpty) {
  // The first column sets the number of rows, so the two shorter columns have no cell for row 2.
  CTableColumn full("A", {0, 0}, -1);
  CTableColumn numbers("N", {3, 0}, -1);
  CTableColumn texts("T", {0, 0}, -1);
  for (const char* a : {"r0", "r1", "r2"}) {
    full.addCell(CTableCell(a));
  }
  numbers.addCell(CTableCell("5"));
  numbers.addCell(CTableCell("7"));
  texts.addCell(CTableCell("b"));
  texts.addCell(CTableCell("c"));
  CTable t("t", {full, numbers, texts});

  t.sortBy("N", true);
  // The missing cell reads as 0 in a number column and as an empty text in a text column. It
  // therefore comes first in ascending order and last in descending order.
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{2, 0, 1}));
  t.sortBy("T", false);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{1, 0, 2}));
  t.sortBy("T", true);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{2, 0, 1}));
}

TEST(SortBy, FindsTrimmedHeaderAndIgnoresUnknownNames) {
  CTable t = oneColumn("  Count ", {3, 0}, {"3", "1", "2"});
  // An unknown column name leaves the row order untouched instead of failing.
  t.sortBy("Nope", true);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 1, 2}));
  t.sortBy("Count", true);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{1, 2, 0}));
}

TEST(SortBy, PermutesOnlyTheListedRows) {
  CTable t = oneColumn("N", {3, 0}, {"4", "3", "2", "1"});
  // Row 2 leaves the list but its cell stays in the column. Sorting then reorders rows 0, 1 and 3,
  // whose values 4, 3 and 1 give 3, 1, 0, and must not bring row 2 back.
  t.delRow(2);
  t.sortBy("N", true);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{3, 1, 0}));
  EXPECT_EQ(t.getCol(0u).getSize(), 4);
}

TEST(RowCmpByColumn, ComparesRowIndicesByTheirCells) {
  CTableColumn col("C", {1, 2}, -1);
  col.addCell(CTableCell("2"));
  col.addCell(CTableCell("10"));
  // The first comparison serves numeric keys and the second text keys. The object takes the
  // column's address, so col has to outlive it.
  const CRowCmpByColumn<std::less<unsigned long long>, std::less<std::string>> asc(&col);
  const CRowCmpByColumn<std::greater<unsigned long long>, std::greater<std::string>> desc(&col);
  // As numbers 2 is below 10; as texts the answer would be the reverse.
  EXPECT_TRUE(asc(0, 1));
  EXPECT_FALSE(asc(1, 0));
  // Equal keys must compare false in both directions, as the standard sort requires of its
  // comparison.
  EXPECT_FALSE(asc(0, 0));
  EXPECT_TRUE(desc(1, 0));
  EXPECT_TRUE(asc(5, 0));  // a missing cell reads 0
}
