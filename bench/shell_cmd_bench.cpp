// The command runner against the plainest way to run a program and collect
// its output: posix_spawn, a read loop and waitpid.
#include <clirt/shell_cmd.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kBigSize = 100u * 1000u * 1000u;

const std::string& bigFile() {
  static const std::string path = [] {
    std::string p = "/tmp/clirt_bench_cat_" + std::to_string(getpid());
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

int spawnAndRead(const char* program, char* const* argv, std::string& out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  out = std::string();  // a fresh string per run, as the runner must hand out
  std::vector<char> buf(64 * 1024);
  ssize_t n;
  while ((n = read(fds[0], buf.data(), buf.size())) > 0) {
    out.append(buf.data(), static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void BM_Runner_True(benchmark::State& state) {
  std::string program = "/bin/true";
  char name[] = "true";
  char* const argv[] = {name, nullptr};
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, argv, out));
  }
}

void BM_Spawn_True(benchmark::State& state) {
  char name[] = "true";
  char* const argv[] = {name, nullptr};
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spawnAndRead("/bin/true", argv, out));
  }
}

void BM_Runner_Cat100MB(benchmark::State& state) {
  std::string program = "/bin/cat";
  std::string file = bigFile();
  char name[] = "cat";
  char* const argv[] = {name, &file[0], nullptr};
  std::string out;
  for (auto _ : state) {
    CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, argv, out);
    if (out.size() != kBigSize) {
      state.SkipWithError("output incomplete");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_Spawn_Cat100MB(benchmark::State& state) {
  std::string file = bigFile();
  char name[] = "cat";
  char* const argv[] = {name, &file[0], nullptr};
  std::string out;
  for (auto _ : state) {
    spawnAndRead("/bin/cat", argv, out);
    if (out.size() != kBigSize) {
      state.SkipWithError("output incomplete");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

BENCHMARK(BM_Runner_True)->UseRealTime();
BENCHMARK(BM_Spawn_True)->UseRealTime();
BENCHMARK(BM_Runner_Cat100MB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spawn_Cat100MB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(bigFile().c_str());
  return 0;
}
