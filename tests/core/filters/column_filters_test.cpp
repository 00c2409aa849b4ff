#include <clirt/column_filters.h>
#include <clirt/string_util.h>

#include "support/growth.h"
#include "support/random_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// One column per header; each cell names its column and row ("A:0").
CTable table(const Names& heads, int rows = 2) {
  // The cell text starts with the column's index, not its header: the third column's first cell is
  // "2:0". This tells columns with equal headers apart.
  std::vector<CTableColumn> cols;
  for (std::size_t k = 0; k < heads.size(); ++k) {
    CTableColumn col(heads[k], {0, 0}, -1);
    for (int r = 0; r < rows; ++r) {
      col.addCell(CTableCell(std::to_string(k) + ":" + std::to_string(r)));
    }
    cols.push_back(col);
  }
  return CTable("t", cols);
}

Names heads(CTable& t) {
  Names out;
  for (const CTableColumn& c : t.columns) {
    out.push_back(c.getHeadName());
  }
  return out;
}

std::vector<int> visibilities(const CTable& t) {
  std::vector<int> out;
  for (const CTableColumn& c : t.columns) {
    out.push_back(c.visibility);
  }
  return out;
}

}  // namespace

TEST(ColumnFilters, IncludeShowsListedExcludeHidesListed) {
  struct Case {
    Names list;
    std::vector<int> include;
    std::vector<int> exclude;
  };
  // The unknown name "nope" has no effect, and an empty list hides every column on include but
  // shows every column on exclude.
  const Case cases[] = {
      {{"B"}, {3, 0, 3}, {0, 3, 0}},
      {{}, {3, 3, 3}, {0, 0, 0}},
      {{"C", "A", "nope"}, {0, 3, 0}, {3, 0, 3}},
      {{" B", "b"}, {3, 3, 3}, {0, 0, 0}},  // names are not trimmed; case counts
  };
  for (const Case& c : cases) {
    CTable in = table({"A", "B", "C"});
    // Visibilities set beforehand, here 1 and 2, must be overwritten by the filter and not kept or
    // combined.
    in.getCol(0u).visibility = 1;
    in.getCol(2u).visibility = 2;
    CIncludeColFilter(c.list).filterTable(in);
    EXPECT_EQ(visibilities(in), c.include);

    CTable ex = table({"A", "B", "C"});
    ex.getCol(1u).visibility = 1;
    CExcludeColFilter(c.list).filterTable(ex);
    EXPECT_EQ(visibilities(ex), c.exclude);
  }
}

TEST(ColumnFilters, TrimmedHeaderMatchesListedName) {
  CTable t = table({"  Size ", "Name"});
  // Trimming applies to the header only; a listed name with blanks around it does not match, as
  // the " B" case above shows.
  CIncludeColFilter({"Size"}).filterTable(t);
  EXPECT_EQ(visibilities(t), (std::vector<int>{0, 3}));
}

TEST(ColumnFilters, DuplicateHeadersLeaveTheLastOfEachGroup) {
  struct Case {
    Names before;
    Names after;
  };
  const Case cases[] = {
      {{"A", "B", "A"}, {"B", "A"}},
      {{"A", "A", "A", "B", "B"}, {"A", "B"}},
      {{"A", "B", "C"}, {"A", "B", "C"}},
      {{"A ", " A"}, {"A ", " A"}},  // no header is exactly "A"
      {{"A", " A", "A"}, {" A"}},    // each repeat removes the first exact "A"
      {{" A", "A"}, {" A"}},
      {{"A", "B", "A", "B", "A"}, {"B", "A"}},
      {{"A", " A", "A", "A "}, {" A", "A "}},  // three repeats, two exact "A"
  };
  for (const Case& c : cases) {
    for (bool include : {true, false}) {
      CTable t = table(c.before);
      if (include) {
        CIncludeColFilter({"A"}).filterTable(t);
      } else {
        CExcludeColFilter({"A"}).filterTable(t);
      }
      EXPECT_EQ(heads(t), c.after);
      EXPECT_EQ(t.getRowNum(), 2);
    }
  }
  // The first A went with its cells: the survivor holds the third column's.
  CTable t = table({"A", "B", "A"});
  CExcludeColFilter({}).filterTable(t);
  EXPECT_EQ(t.getCol(1u).getCell(0).getValue(), "2:0");
  EXPECT_EQ(t.getCol(0u).getCell(1).getValue(), "1:1");
}

// All repeats of a header go in one pass, however many there are.
TEST(ColumnFilters, ManyDuplicateHeadersCostLinearTime) {
  const double ratio = clirt_test::growth(2000, 20000, [](std::size_t columns) {
    const CTable source = table(Names(columns, "A"), 0);
    return [source] {
      CTable t = source;
      CIncludeColFilter({"A"}).filterTable(t);
      ASSERT_EQ(heads(t), Names{"A"});
    };
  });
  // Ten times the columns: about 10 when linear, about 100 when quadratic.
  EXPECT_LT(ratio, 30);
}

// Which columns are listed, as asking every name about each trimmed
// header tells it.
TEST(ColumnFilters, ListedColumnsAsEveryNameAskedInTurn) {
  clirt_test::RandomText randomText("AAB \t", 17);
  for (int round = 0; round < 5000; ++round) {
    Names headers;
    Names names;
    for (std::size_t k = randomText.below(6); k > 0; --k) {
      headers.push_back(randomText(4));
    }
    for (std::size_t k = randomText.below(4); k > 0; --k) {
      names.push_back(randomText(3));
    }
    for (const bool include : {true, false}) {
      CTable t = table(headers, 0);
      if (include) {
        CIncludeColFilter(names).filterTable(t);
      } else {
        CExcludeColFilter(names).filterTable(t);
      }
      std::vector<int> expected;
      for (const CTableColumn& col : t.columns) {
        const std::string head = trim(col.getHeadName());
        const bool listed = std::find(names.begin(), names.end(), head) != names.end();
        expected.push_back(listed == include ? 0 : 3);
      }
      ASSERT_EQ(visibilities(t), expected)
          << ::testing::PrintToString(headers) << " " << ::testing::PrintToString(names);
    }
  }
}

// Many columns and many names: each header is looked up once, not compared
// with every name.
TEST(ColumnFilters, ManyColumnsAndNamesCostLinearTime) {
  const double ratio = clirt_test::growth(1000, 10000, [](std::size_t n) {
    Names headers;
    Names names;
    for (std::size_t i = 0; i < n; ++i) {
      headers.push_back(" c" + std::to_string(i));
      names.push_back("c" + std::to_string(2 * i));
    }
    const CTable source = table(headers, 0);
    return [source, names, n] {
      CTable t = source;
      CIncludeColFilter(names).filterTable(t);
      ASSERT_EQ(t.getCol(n - 2).visibility, 0);
      ASSERT_EQ(t.getCol(n - 1).visibility, 3);
    };
  });
  // Ten times the columns and names: about 10 when linear, about 100 when
  // they multiply.
  EXPECT_LT(ratio, 30);
}

TEST(ColumnFilters, ApplyingTwiceEqualsOnce) {
  CIncludeColFilter filter({"B", "A"});
  CTable once = table({"A", "B", "A", "C"});
  filter.filterTable(once);
  CTable twice = once;
  filter.filterTable(twice);
  EXPECT_EQ(heads(twice), heads(once));
  EXPECT_EQ(visibilities(twice), visibilities(once));
  EXPECT_EQ(twice.getExistRowIndx(), once.getExistRowIndx());
  // Running the filter must not change its own name list, or a second table would be treated
  // differently.
  EXPECT_EQ(filter.m_colNames, (Names{"B", "A"}));
}

TEST(ColumnFilters, RowListStays) {
  CTable t = table({"A", "A"}, 4);
  t.delRow(1);
  CIncludeColFilter({"A"}).filterTable(t);
  // Row 1 was deleted before a duplicate column is removed, and it must not come back into the
  // list.
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 2, 3}));
}

TEST(SortAndStyleFilters, ForwardToTheTable) {
  CTableColumn col("N", {3, 0}, -1);
  for (const char* v : {"2", "30", "4"}) {
    col.addCell(CTableCell(v));
  }
  CTable t("t", {col});
  CSortFilter("N", false).filterTable(t);
  // false sorts downwards and by number: 30, 4, 2 are rows 1, 2, 0. Sorting as text would put "4"
  // before "30" and give 2, 1, 0.
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{1, 2, 0}));
  CSortFilter("N", true).filterTable(t);
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 2, 1}));
  CSortFilter("missing", false).filterTable(t);
  // An unknown column leaves the order of the previous sort in place.
  EXPECT_EQ(t.getExistRowIndx(), (std::vector<unsigned int>{0, 2, 1}));

  CChangeStyleFilter(static_cast<DISPLAY_TYPE>(0)).filterTable(t);
  EXPECT_EQ(t.getStyle(), 0);

  // Applied through the base.
  CFilter* filter = new CChangeStyleFilter(static_cast<DISPLAY_TYPE>(5));
  // The pointer has the base type, so the style changes only if the call reaches the derived
  // class.
  filter->filterTable(t);
  delete filter;
  EXPECT_EQ(t.getStyle(), 5);
}
