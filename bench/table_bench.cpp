// Row sorting, row filtering and column filtering of large result tables,
// each against the bare standard-library or Boost work it stands on.
#include <clirt/column_filters.h>
#include <clirt/row_filters.h>
#include <clirt/table.h>

#include <benchmark/benchmark.h>
#include <boost/regex.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 1000000;

// One capacity column (unit KB) of random counts.
const CTable& capacityTable() {
  static const CTable table = [] {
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
    keyed.emplace_back(std::stoull(table.columns[0].cells[i].cellValue) * 1024ULL,
                       static_cast<unsigned int>(i));
  }
  std::vector<std::pair<unsigned long long, unsigned int>> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = keyed;
    state.ResumeTiming();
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
    filter.filterTable(table);
    benchmark::DoNotOptimize(table.getExistRowIndx().data());
  }
  state.counters["kept"] = table.getRowNum();
}
BENCHMARK(BM_RowFilterHalf)->Unit(benchmark::kMillisecond);

void BM_BareRegexMatchLoop(benchmark::State& state) {
  const CTable& table = stateTable();
  const boost::regex re(kStatePattern, boost::regex::extended);
  long kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (const CTableCell& cell : table.columns[1].cells) {
      kept += boost::regex_match(cell.cellValue, re, boost::match_any) ? 1 : 0;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_BareRegexMatchLoop)->Unit(benchmark::kMillisecond);

// The same loop with one match_results reused for every cell, as the row
// filter does: what the filter adds beyond the engine itself.
void BM_BareRegexMatchLoopOneResult(benchmark::State& state) {
  const CTable& table = stateTable();
  const boost::regex re(kStatePattern, boost::regex::extended);
  boost::smatch m;
  long kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (const CTableCell& cell : table.columns[1].cells) {
      const std::string& text = cell.cellValue;
      kept += boost::regex_match(text.begin(), text.end(), m, re, boost::match_any) ? 1 : 0;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_BareRegexMatchLoopOneResult)->Unit(benchmark::kMillisecond);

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

void BM_PlainTableCopy(benchmark::State& state) {
  const CTable table = wideTable(false);
  for (auto _ : state) {
    CTable copy = table;
    benchmark::DoNotOptimize(copy.columns.data());
  }
}
BENCHMARK(BM_PlainTableCopy)->Unit(benchmark::kMillisecond);

template <class Filter>
void columnFilter(benchmark::State& state) {
  const bool duplicates = state.range(0) != 0;
  const CTable source = wideTable(duplicates);
  Filter filter(std::vector<std::string>{"Column1", "Column3", "Column5"});
  CTable table = source;
  for (auto _ : state) {
    if (duplicates) {  // the first run removed them
      state.PauseTiming();
      table = source;
      state.ResumeTiming();
    }
    filter.filterTable(table);
    benchmark::DoNotOptimize(table.columns.data());
  }
}

void BM_IncludeColFilter(benchmark::State& state) { columnFilter<CIncludeColFilter>(state); }
void BM_ExcludeColFilter(benchmark::State& state) { columnFilter<CExcludeColFilter>(state); }
BENCHMARK(BM_IncludeColFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExcludeColFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
