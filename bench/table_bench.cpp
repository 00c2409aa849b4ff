// Row sorting, row filtering and column filtering of large result tables,
// each against the same work done by hand with the standard library or Boost.
#include <clirt/column_filters.h>
#include <clirt/row_filters.h>
#include <clirt/table.h>

#include <benchmark/benchmark.h>
#include <boost/regex.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Times sorting, filtering and copying of CTable objects with Google Benchmark. Two million-row
// tables are built once and handed out as const references, so a benchmark that changes one works
// on its own copy. The sort and row-filter runs alter only the list of existing row indexes, which
// is put back with the timer paused before each iteration. The column filters run on a separately
// built wide table, with or without a repeated header.
constexpr int kRows = 1000000;

// One capacity column (unit KB) of random counts.
const CTable& capacityTable() {
  // The static is built on the first call, which the benchmarks make before their timing loop, so
  // filling a million cells is not measured.
  static const CTable table = [] {
    // The fixed seed yields the same values in every run, which keeps timings comparable.
    std::mt19937_64 rng(42);
    CTableColumn col("Capacity", {1, 1}, -1);
    col.cells.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      col.addCell(CTableCell(std::to_string(rng() % 100000000000ULL)));
    }
    return CTable("capacity", {col});
  }();
  return table;
}

void BM_SortByCapacity(benchmark::State& state) {
  CTable table = capacityTable();
  // This must be a copy: getExistRowIndx() gives access to the live list, and the starting order
  // has to survive the sort.
  const std::vector<unsigned int> rows = table.getExistRowIndx();
  for (auto _ : state) {
    state.PauseTiming();
    table.getExistRowIndx() = rows;
    state.ResumeTiming();
    table.sortBy("Capacity", true);
    benchmark::DoNotOptimize(table.getExistRowIndx().data());
  }
}
BENCHMARK(BM_SortByCapacity)->Unit(benchmark::kMillisecond);

void BM_StdSortKeyIndexPairs(benchmark::State& state) {
  const CTable& table = capacityTable();
  std::vector<std::pair<unsigned long long, unsigned int>> keyed;
  for (int i = 0; i < kRows; ++i) {
    // Parsing and scaling happen before the timed loop, so only the sort is measured. The largest
    // possible key, 99999999999 * 1024, is about 1.02e14 and fits in 64 bits.
    keyed.emplace_back(std::stoull(table.columns[0].cells[i].cellValue) * 1024ULL,
                       static_cast<unsigned int>(i));
  }
  std::vector<std::pair<unsigned long long, unsigned int>> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = keyed;
    state.ResumeTiming();
    // Equal keys are ordered by the row index in the pair, so the result is fully determined
    // although std::sort is not stable.
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StdSortKeyIndexPairs)->Unit(benchmark::kMillisecond);

// Three columns; the State column alternates "ok-N" and "fault-N".
const CTable& stateTable() {
  static const CTable table = [] {
    CTableColumn name("Name", {0, 0}, -1);
    CTableColumn state("State", {0, 0}, -1);
    CTableColumn size("Size", {1, 0}, -1);
    for (int i = 0; i < kRows; ++i) {
      name.addCell(CTableCell("lun" + std::to_string(i)));
      // The parity of i picks the prefix and i % 97 the number: row 97 holds "fault-0", row 98
      // "ok-1".
      state.addCell(CTableCell((i % 2 == 0 ? "ok-" : "fault-") + std::to_string(i % 97)));
      size.addCell(CTableCell(std::to_string(i * 7)));
    }
    return CTable("luns", {name, state, size});
  }();
  return table;
}

const char kStatePattern[] = "ok-[0-9]+";

void BM_RowFilterHalf(benchmark::State& state) {
  CTable table = stateTable();
  const std::vector<unsigned int> rows = table.getExistRowIndx();
  CRowFilter filter(new CRegexConditaion("State", kStatePattern));
  for (auto _ : state) {
    state.PauseTiming();
    table.getExistRowIndx() = rows;
    state.ResumeTiming();
    // The filter shortens only the index list and leaves the cells alone, so restoring the list
    // resets the table. Even rows match, which leaves 500,000 of the 1,000,000 indexes.
    filter.filterTable(table);
    benchmark::DoNotOptimize(table.getExistRowIndx().data());
  }
  state.counters["kept"] = table.getRowNum();
}
BENCHMARK(BM_RowFilterHalf)->Unit(benchmark::kMillisecond);

// The filter's pass by hand: the listed rows' cells tested with one
// match_results reused for every cell, the passing rows kept in order.
void BM_RegexRowsByHand(benchmark::State& state) {
  CTable table = stateTable();
  const std::vector<unsigned int> rows = table.getExistRowIndx();
  const std::vector<CTableCell>& cells = table.columns[1].cells;
  const boost::regex re(kStatePattern, boost::regex::extended);
  boost::smatch m;
  std::vector<unsigned int>& kept = table.getExistRowIndx();
  for (auto _ : state) {
    state.PauseTiming();
    kept = rows;
    state.ResumeTiming();
    std::size_t n = 0;
    for (const unsigned int row : kept) {
      const std::string& text = cells[row].cellValue;
      if (boost::regex_match(text.begin(), text.end(), m, re, boost::match_any)) {
        kept[n++] = row;
      }
    }
    kept.resize(n);
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["kept"] = static_cast<double>(kept.size());
}
BENCHMARK(BM_RegexRowsByHand)->Unit(benchmark::kMillisecond);

// 100,000 rows by 10 columns; with duplicates, columns 3 and 8 share a header.
CTable wideTable(bool duplicates) {
  std::vector<CTableColumn> cols;
  for (int c = 0; c < 10; ++c) {
    const int head = duplicates && c == 8 ? 3 : c;
    CTableColumn col("Column" + std::to_string(head), {0, 0}, -1);
    col.cells.reserve(100000);
    for (int r = 0; r < 100000; ++r) {
      col.addCell(CTableCell("value-" + std::to_string(r) + "-in-column-" + std::to_string(c)));
    }
    cols.push_back(std::move(col));
  }
  return CTable("wide", cols);
}

const std::vector<std::string> kListed = {"Column1", "Column3", "Column5"};

// The column filters' work by hand: the earlier column of a repeated
// header goes with its cells, and every column gets visibility 0 or 3.
void dropDuplicatesAndFlag(CTable& table, bool showListed) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> repeats;
  for (const CTableColumn& col : table.columns) {
    if (!seen.insert(col.headName).second) {
      repeats.push_back(col.headName);
    }
  }
  for (const std::string& head : repeats) {
    table.columns.erase(
        std::find_if(table.columns.begin(), table.columns.end(),
                     [&head](const CTableColumn& c) { return c.headName == head; }));
  }
  for (CTableColumn& col : table.columns) {
    const bool listed = std::find(kListed.begin(), kListed.end(), col.headName) != kListed.end();
    col.visibility = listed == showListed ? 0 : 3;
  }
}

std::vector<std::pair<std::string, int>> shape(const CTable& table) {
  std::vector<std::pair<std::string, int>> out;
  for (const CTableColumn& col : table.columns) {
    out.emplace_back(col.headName, col.visibility);
  }
  return out;
}

// One filter pass per iteration; with duplicates, the table is rebuilt
// (untimed) before each, as the first pass removed them. work is the
// filter or the same work by hand.
template <class Work>
void columnPass(benchmark::State& state, bool showListed, Work work) {
  const bool duplicates = state.range(0) != 0;
  const CTable source = wideTable(duplicates);
  CTable byHand = source;
  dropDuplicatesAndFlag(byHand, showListed);
  CTable table = source;
  work(table);
  if (shape(table) != shape(byHand)) {
    state.SkipWithError("the two sides do not give the same table");
    return;
  }
  for (auto _ : state) {
    if (duplicates) {
      state.PauseTiming();
      table = source;
      state.ResumeTiming();
    }
    work(table);
    benchmark::DoNotOptimize(table.columns.data());
  }
}

void BM_IncludeColFilter(benchmark::State& state) {
  CIncludeColFilter filter(kListed);
  columnPass(state, true, [&filter](CTable& t) { filter.filterTable(t); });
}
void BM_ExcludeColFilter(benchmark::State& state) {
  CExcludeColFilter filter(kListed);
  columnPass(state, false, [&filter](CTable& t) { filter.filterTable(t); });
}
void BM_IncludeByHand(benchmark::State& state) {
  columnPass(state, true, [](CTable& t) { dropDuplicatesAndFlag(t, true); });
}
void BM_ExcludeByHand(benchmark::State& state) {
  columnPass(state, false, [](CTable& t) { dropDuplicatesAndFlag(t, false); });
}
BENCHMARK(BM_IncludeColFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExcludeColFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncludeByHand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExcludeByHand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
