// FTP and SFTP transfers of 256 MiB and the size queries through the
// library, each against the same curl command run directly, with the real
// vsftpd and sshd of the transfer tests on loopback. Every iteration runs
// both sides, the first one alternating; the "ratio" counter is the library's
// time over the direct run's (its median over the repetitions is the figure).
#include <clirt/ftp_service.h>
#include <clirt/sftp_service.h>

#include "tests/transfer/support/servers.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kBigSize = 256u << 20;

bool writeBigFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "we");
  if (f == nullptr) return false;
  const std::string block(1 << 20, 'x');
  bool ok = true;
  for (size_t done = 0; done < kBigSize && ok; done += block.size()) {
    ok = fwrite(block.data(), 1, block.size(), f) == block.size();
  }
  return fclose(f) == 0 && ok;
}

// curl started the way the command runner starts it (no shell, the
// credentials on its standard input, standard error discarded, standard
// output captured).
bool runCurl(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> texts = args;
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(&text[0]);
  argv.push_back(nullptr);
  int fds[2];
  int in[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  if (pipe2(in, O_CLOEXEC) != 0 ||
      write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  close(in[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The servers, the files and the credentials of the direct runs.
class Setup {
 public:
  // On a tmpfs: disk write-back would only add noise to both sides.
  Setup() : m_servers("/dev/shm") {}

  bool start() {
    if (!m_servers.start(true, true)) {
      fprintf(stderr, "servers: %s\n", m_servers.reason().c_str());
      return false;
    }
    m_userLine = "user = \"" + quoted(user() + ":" + password()) + "\"\n";
    return writeBigFile(m_servers.remote("big.bin")) &&
           chown(m_servers.remote("big.bin").c_str(), uid(), uid()) == 0 &&
           writeBigFile(local("up.bin"));
  }

  // What curl reads on its standard input for "-K" "-".
  const std::string& userLine() const { return m_userLine; }

  const std::string& user() const { return m_servers.user().name; }
  const std::string& password() const { return m_servers.user().password; }
  std::string ftpHost() const { return m_servers.ftpHost(); }
  std::string sftpPort() const { return m_servers.sftpPortText(); }
  std::string remote(const std::string& name) const { return m_servers.remote(name); }
  std::string local(const std::string& name) const { return m_servers.work().file(name); }
  std::string sftpUrl(const std::string& path) const {
    return "sftp://127.0.0.1:" + sftpPort() + path;
  }
  // The options every password run of the library gives curl.
  std::vector<std::string> curl() const {
    return {"/usr/bin/curl", "-q", "-s", "-g", "--retry", "2", "--connect-timeout", "40"};
  }

 private:
  static std::string quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\t') {
        out += "\\t";
        continue;
      }
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }
  uid_t uid() const { return static_cast<uid_t>(m_servers.user().uid); }

  clirt_test::Servers m_servers;
  std::string m_userLine;
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

double timed(const std::function<bool()>& run) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = run();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return ok ? spent.count() : -1;
}

// One pair per iteration; the side that goes first alternates across the
// iterations and repetitions of one benchmark.
void comparePair(benchmark::State& state, const std::function<bool()>& library,
                 const std::function<bool()>& direct, int* order) {
  double libraryTotal = 0;
  double directTotal = 0;
  for (auto _ : state) {
    double lib;
    double dir;
    if ((*order)++ % 2 == 0) {
      lib = timed(library);
      dir = timed(direct);
    } else {
      dir = timed(direct);
      lib = timed(library);
    }
    if (lib < 0 || dir < 0) {
      state.SkipWithError(lib < 0 ? "library run failed" : "direct run failed");
      break;
    }
    state.SetIterationTime(lib);
    libraryTotal += lib;
    directTotal += dir;
  }
  if (directTotal > 0) {
    state.counters["direct_ms"] = directTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = libraryTotal / directTotal;
  }
}

struct Case {
  const char* name;
  int iterations;
  int repetitions;
  std::function<bool()> library;
  std::function<bool()> direct;
};

std::vector<Case> cases(const Setup& s) {
  const std::string down = s.local("down.bin");
  const std::string up = s.local("up.bin");
  const std::string ftpBig = "ftp://" + s.ftpHost() + "/big.bin";
  const std::string ftpUp = "ftp://" + s.ftpHost() + "/up.bin";
  const std::string sftpBig = s.sftpUrl(s.remote("big.bin"));
  const std::string sftpUp = s.sftpUrl(s.remote("up.bin"));
  const std::string sftpDir = s.sftpUrl(s.remote(""));
  const auto ftpGet = [&s, down] {
    std::string message;
    return CCLIFtpService::getFile(s.ftpHost(), s.user(), s.password(), "/big.bin", down, message,
                                   nullptr, nullptr, 0, 0, 0) == 0;
  };
  const auto ftpPut = [&s, up] {
    std::string message;
    return CCLIFtpService::putFile(s.ftpHost(), s.user(), s.password(), "/up.bin", up, message,
                                   nullptr, nullptr, 0, 0, 0) == 0;
  };
  const auto ftpSize = [&s] {
    long long size = 0;
    std::string message;
    return CCLIFtpService::getFileSize(s.ftpHost().c_str(), s.user().c_str(), s.password().c_str(),
                                       "/big.bin", "21", &size, message) == 0 &&
           size == static_cast<long long>(kBigSize);
  };
  const auto sftpGet = [&s, down] {
    std::string message;
    return CCLISFtpService::getFileFromSftp("127.0.0.1", s.user().c_str(), s.password().c_str(),
                                            s.remote("big.bin").c_str(), down.c_str(),
                                            s.sftpPort().c_str(), message) == 0;
  };
  const auto sftpPut = [&s, up] {
    std::string message;
    return CCLISFtpService::putFileFromSftp("127.0.0.1", s.user().c_str(), s.password().c_str(),
                                            s.remote("up.bin").c_str(), up.c_str(),
                                            s.sftpPort().c_str(), message) == 0;
  };
  const auto sftpSize = [&s] {
    long long size = 0;
    std::string message;
    return CCLISFtpService::getFileSize("127.0.0.1", s.user().c_str(), s.password().c_str(),
                                        s.remote("big.bin").c_str(), s.sftpPort().c_str(), &size,
                                        message) == 0 &&
           size == static_cast<long long>(kBigSize);
  };
  using Args = std::vector<std::string>;
  const Args curl = s.curl() + Args{"-K", "-"};
  const std::string input = s.userLine();
  const auto direct = [input](const Args& args) {
    return [args, input] { return runCurl(args, input); };
  };
  return {
      {"FtpDownload256MiB", 3, 15, ftpGet, direct(curl + Args{ftpBig, "-o", down})},
      {"FtpUpload256MiB", 3, 15, ftpPut, direct(curl + Args{"-T", up, ftpUp})},
      {"SftpDownload256MiB", 1, 15, sftpGet, direct(curl + Args{sftpBig, "-o", down})},
      {"SftpUpload256MiB", 1, 15, sftpPut, direct(curl + Args{"-T", up, sftpUp})},
      {"FtpSizeQuery", 10, 9, ftpSize,
       direct(s.curl() + Args{"-I", "--speed-time", "1", "-K", "-", ftpBig})},
      {"SftpSizeQuery", 10, 9, sftpSize, direct(curl + Args{sftpDir})},
  };
}

// Removes flag from the arguments; whether it was there.
bool takeFlag(int& argc, char** argv, const std::string& flag) {
  for (int i = 1; i < argc; ++i) {
    if (flag == argv[i]) {
      std::copy(argv + i + 1, argv + argc + 1, argv + i);
      --argc;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // "--once": one iteration and one repetition of each case, a quick run
  // that tries the program, not its figures.
  const bool once = takeFlag(argc, argv, "--once");
  benchmark::Initialize(&argc, argv);
  Setup setup;
  if (!setup.start()) return 1;
  const std::vector<Case> all = cases(setup);
  std::vector<int> orders(all.size(), 0);
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = all[i];
    int* order = &orders[i];
    benchmark::RegisterBenchmark(
        c.name,
        [&c, order](benchmark::State& state) { comparePair(state, c.library, c.direct, order); })
        ->UseManualTime()
        ->Iterations(once ? 1 : c.iterations)
        ->Repetitions(once ? 1 : c.repetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
