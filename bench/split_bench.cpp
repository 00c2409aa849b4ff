// splitString_Escape over a 1 MiB text against one plain strtok_r pass over
// the same bytes (the peer tokenizes a fresh copy; the copy is not timed).
#include <clirt/string_util.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string& text() {
  static const std::string data = [] {
    std::mt19937 rng(42);
    std::string d;
    while (d.size() < (1u << 20)) {
      const int length = 1 + static_cast<int>(rng() % 12);
      for (int i = 0; i < length; ++i) d += static_cast<char>('a' + rng() % 26);
      d += (rng() % 4 == 0) ? ' ' : ',';
    }
    d.resize(1u << 20);
    return d;
  }();
  return data;
}

void BM_splitString_Escape(benchmark::State& state) {
  const std::string& data = text();
  size_t count = 0;
  for (auto _ : state) {
    std::vector<std::string> tokens;
    splitString_Escape(data, tokens, ", ", true);
    count = tokens.size();
    benchmark::DoNotOptimize(tokens.data());
  }
  state.counters["tokens"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_strtok_r(benchmark::State& state) {
  const std::string& data = text();
  std::vector<char> buffer(data.size() + 1);
  size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer.data(), data.c_str(), data.size() + 1);
    state.ResumeTiming();
    count = 0;
    char* save = nullptr;
    for (char* t = strtok_r(buffer.data(), ", ", &save); t != nullptr;
         t = strtok_r(nullptr, ", ", &save)) {
      benchmark::DoNotOptimize(t);
      ++count;
    }
  }
  state.counters["tokens"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

BENCHMARK(BM_splitString_Escape);
BENCHMARK(BM_strtok_r);

}  // namespace

BENCHMARK_MAIN();
