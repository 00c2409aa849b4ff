// The command runner against the plainest way to run a program and collect
// its output: posix_spawn, a read loop and waitpid (BM_Spawn_*). Repetitions
// run interleaved and the program ends with the ratio of each median to that
// of its baseline.
#include <clirt/shell_cmd.h>

#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kBigSize = 100u * 1000u * 1000u;
constexpr size_t kHostSize = size_t{1} << 30;

// The program's files, in a private directory that goes when it ends.
const clirt_test::TempDir& benchDir() {
  static const clirt_test::TempDir dir;
  return dir;
}

const std::string& bigFile() {
  static const std::string path = [] {
    std::string p = benchDir().file("cat_input");
    FILE* f = fopen(p.c_str(), "we");
    std::string block(1 << 20, 'x');
    for (size_t done = 0; done < kBigSize; done += block.size()) {
      fwrite(block.data(), 1, std::min(block.size(), kBigSize - done), f);
    }
    fclose(f);
    return p;
  }();
  return path;
}

// Starts program with its standard output on outFd, which it then closes;
// the process id, or -1.
pid_t spawnInto(const char* program, char* const* argv, int outFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  pid_t pid;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  return rc == 0 ? pid : -1;
}

// Reads fd to its end into a new string, as the runner hands out a new one.
std::string readAll(int fd) {
  std::string fresh;
  std::vector<char> buf(64 * 1024);
  ssize_t n;
  while ((n = read(fd, buf.data(), buf.size())) > 0) {
    fresh.append(buf.data(), static_cast<size_t>(n));
  }
  return fresh;
}

// The baseline.
int spawnAndRead(const char* program, char* const* argv, std::string& out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  const pid_t pid = spawnInto(program, argv, fds[1]);
  int status = -1;
  if (pid > 0) {
    std::string fresh = readAll(fds[0]);
    waitpid(pid, &status, 0);
    out.swap(fresh);
  }
  close(fds[0]);
  return status;
}

// The baseline with a reader thread started before the child, as the runner
// must have: the floor for any runner built that way.
int spawnThreadAndRead(const char* program, char* const* argv, std::string& out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  std::string fresh;
  std::thread reader([&fresh, fd = fds[0]] { fresh = readAll(fd); });
  const pid_t pid = spawnInto(program, argv, fds[1]);
  int status = -1;
  if (pid > 0) {
    waitpid(pid, &status, 0);
  }
  reader.join();
  close(fds[0]);
  out.swap(fresh);
  return status;
}

int runnerRun(const char* program, char* const* argv, std::string& out) {
  std::string path = program;
  return CExcuteShellCmd_And_Get_Echo::excuteShellCmd(path, argv, out);
}

using RunFn = int (*)(const char*, char* const*, std::string&);

void runTrue(benchmark::State& state, RunFn run) {
  char name[] = "true";
  char* const argv[] = {name, nullptr};
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(run("/bin/true", argv, out));
  }
}

// A host with 1 GiB resident, every page touched before the loop: what a
// fork would have to copy the page tables of.
void runTrueFromBigHost(benchmark::State& state, RunFn run) {
  std::unique_ptr<char[]> host(new char[kHostSize]);
  memset(host.get(), 1, kHostSize);
  benchmark::DoNotOptimize(host.get());
  runTrue(state, run);
  benchmark::ClobberMemory();
}

void runCat(benchmark::State& state, RunFn run) {
  std::string file = bigFile();
  char name[] = "cat";
  char* const argv[] = {name, &file[0], nullptr};
  std::string out;
  for (auto _ : state) {
    run("/bin/cat", argv, out);
    if (out.size() != kBigSize) {
      state.SkipWithError("output incomplete");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_Runner_True(benchmark::State& state) { runTrue(state, runnerRun); }
void BM_Spawn_True(benchmark::State& state) { runTrue(state, spawnAndRead); }
void BM_Thread_True(benchmark::State& state) { runTrue(state, spawnThreadAndRead); }
void BM_Runner_True_1GiBHost(benchmark::State& state) { runTrueFromBigHost(state, runnerRun); }
void BM_Spawn_True_1GiBHost(benchmark::State& state) { runTrueFromBigHost(state, spawnAndRead); }
void BM_Runner_Cat100MB(benchmark::State& state) { runCat(state, runnerRun); }
void BM_Spawn_Cat100MB(benchmark::State& state) { runCat(state, spawnAndRead); }

BENCHMARK(BM_Runner_True)->UseRealTime();
BENCHMARK(BM_Spawn_True)->UseRealTime();
BENCHMARK(BM_Thread_True)->UseRealTime();
BENCHMARK(BM_Runner_True_1GiBHost)->UseRealTime();
BENCHMARK(BM_Spawn_True_1GiBHost)->UseRealTime();
BENCHMARK(BM_Runner_Cat100MB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spawn_Cat100MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// Shows the runs as usual and, at the end, the median of each benchmark
// BM_<kind>_<case> over that of its baseline BM_Spawn_<case>.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& entry : m_medians) {
      const std::string::size_type kind = entry.first.find('_') + 1;
      const std::string::size_type rest = entry.first.find('_', kind);
      if (rest == std::string::npos || entry.first.compare(kind, rest - kind, "Spawn") == 0) {
        continue;
      }
      const auto peer = m_medians.find("BM_Spawn" + entry.first.substr(rest));
      if (peer != m_medians.end()) {
        printf("ratio %-26s time over baseline %.3f (throughput %.3f)\n", entry.first.c_str(),
               entry.second / peer->second, peer->second / entry.second);
      }
    }
  }

 private:
  std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults for honest figures on a shared machine; flags given override.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=15";
  char minTime[] = "--benchmark_min_time=0.2";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, minTime, interleave, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
