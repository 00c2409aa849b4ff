#include <clirt/shell_cmd.h>
#include <clirt/system_helpers.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/fresh_process.h"
#include "support/log_lines.h"
#include "support/memory_cap.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef CLIRT_TEST_SANITIZED
// Every operator new of at least this many bytes fails while it is not 0:
// how a test makes the runner meet allocation failures where the address
// space limit cannot place them. Sanitizers keep their own allocator.
static std::atomic<size_t> g_failNewFrom{0};

void* operator new(size_t size) {
  const size_t from = g_failNewFrom.load(std::memory_order_relaxed);
  void* block = from != 0 && size >= from ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}
// The compiler cannot tell that these free what the operator new above took.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
#endif

namespace {

using clirt_test::hasTrace;
using clirt_test::linesAt;
using clirt_test::recordLog;

// Runs argv[0] with the argument vector form.
int run(std::vector<std::string> args, std::string& out) {
  // The pointers lead into args, which is taken by value so that the strings are writable and live
  // until the call returns. The null at the end marks the end of the vector for execv.
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(&a[0]);
  }
  argv.push_back(nullptr);
  std::string program = args[0];
  return CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, argv.data(), out);
}

int shell(const std::string& text, std::string& out) {
  // The runner takes a non-const reference, so literals need this copy.
  std::string command = text;
  return CExcuteShellCmd_And_Get_Echo::excuteShellCmd(command, out);
}

// The text that seq prints for 1 to last: numbers(3) is "1\n2\n3\n".
std::string numbers(int last) {
  std::ostringstream os;
  for (int i = 1; i <= last; ++i) {
    os << i << '\n';
  }
  return os.str();
}

// The two overloads share one name, so the parameter list is what selects the argument vector
// form.
const char* const kRunWhere =
    "static int CExcuteShellCmd_And_Get_Echo::excuteShellCmd(std::string&, char* const*, "
    "std::string&)";
const char* const kStatusWhere =
    "static int CExcuteShellCmd_And_Get_Echo::checkStatusResult(std::string&, int)";

// The number of a field of /proc/self/status ("Threads", "VmSize" in KiB).
unsigned long long statusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  const std::string head = name + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, head.size(), head) == 0) {
      return std::stoull(line.substr(head.size()));
    }
  }
  return 0;
}

// The stack size of a thread started without attributes.
rlim_t defaultStackSize() {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_default_np(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

// waitpid fails with ECHILD only when no child exists, neither running nor waiting to be reaped. A
// running child would give 0 and an ended one its id.
bool noChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// A host thread's body: runs the command text it is given.
void* runCommandText(void* command) {
  std::string out;
  CExcuteShellCmd_And_Get_Echo::excuteShellCmd(*static_cast<std::string*>(command), out);
  return nullptr;
}

class ShellCmd : public ::testing::Test {
 protected:
  // A run that hangs fails the test quickly instead of at the suite timeout.
  void SetUp() override { alarm(60); }
  // A pending alarm would otherwise end the whole test program during a later test.
  void TearDown() override { alarm(0); }
};

TEST_F(ShellCmd, ResultsAndOutputOfArgumentVectorRuns) {
  struct Case {
    std::vector<std::string> args;
    int result;
    const char* out;
  };
  const Case cases[] = {
      {{"/bin/true"}, 0, ""},
      {{"/bin/sh", "-c", "printf hello; exit 3"}, 3, "hello"},
      {{"/bin/echo", "-n", "a  b", "$HOME", ";", "|"}, 0, "a  b $HOME ; |"},  // no shell
      {{"/no/such/program"}, 1, ""},
      {{"/bin/sh", "-c", "echo visible; echo hidden >&2"}, 0, "visible\n"},
      {{"/bin/sh", "-c", "kill -KILL $$"}, SIGKILL, ""},
      {{"/bin/sh", "-c", "kill -TERM $$"}, SIGTERM, ""},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(run(c.args, out), c.result) << c.args.back();
    EXPECT_EQ(out, c.out) << c.args.back();
  }
  EXPECT_TRUE(noChildLeft());
}

TEST_F(ShellCmd, NullArgumentVectorRunsNothing) {
  std::string program = "/bin/true";
  std::string out = "kept";
  EXPECT_EQ(CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, nullptr, out), -1);
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(noChildLeft());
}

// Zero bytes are output like any other: every byte value, and zeros where
// the first small reads, a large read or a chunk of the pipe ends.
TEST_F(ShellCmd, OutputKeepsEveryByteZerosIncluded) {
  const clirt_test::TempDir dir;
  std::string everyValue;
  for (int i = 0; i < 256; ++i) {
    everyValue.push_back(static_cast<char>(i));
  }
  std::string large(3u << 20, 'x');
  for (size_t at : {0ul, 254ul, 255ul, 4095ul, 4096ul, 65535ul, 65536ul, 262144ul, 1048575ul,
                    large.size() - 1}) {
    large[at] = '\0';
  }
  for (const std::string& content : {everyValue, large}) {
    const std::string file = dir.file("content");
    ASSERT_TRUE(clirt_test::writeFile(file, content));
    std::string out;
    EXPECT_EQ(run({"/bin/cat", file}, out), 0);
    EXPECT_TRUE(out == content) << out.size() << " of " << content.size() << " bytes";
  }
  std::string out;
  EXPECT_EQ(run({"/usr/bin/printf", "ab\\000cd"}, out), 0);
  EXPECT_EQ(out, std::string("ab\0cd", 5));
}

// All a program wrote before it ended is captured, however large it made its
// pipe: also when a busy background thread shares the processor with the
// reader, which then often gets to read only after the program has ended.
TEST_F(ShellCmd, ProgramThatEnlargesItsPipeIsCapturedWhole) {
  alarm(240);
  constexpr size_t kBytes = 1u << 20;
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
      return std::string("cannot pin");
    }
    std::string expected(kBytes, '\0');
    for (size_t i = 0; i < kBytes; ++i) {
      expected[i] = static_cast<char>(1 + i % 251);
    }
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
      setpriority(PRIO_PROCESS, 0, 19);  // this thread only
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
    int failures = 0;
    std::string sizes;
    for (int i = 0; i < 1000; ++i) {
      std::string out;
      const int result =
          run({CLIRT_TEST_PIPE_WRITER, std::to_string(kBytes), std::to_string(kBytes)}, out);
      if (result != 0 || out != expected) {
        if (++failures <= 5) {
          sizes += " " + std::to_string(result) + ":" + std::to_string(out.size());
        }
      }
    }
    stop = true;
    busy.join();
    return std::to_string(failures) + " failures" + sizes;
  });
  EXPECT_EQ(child.report, "0 failures");
}

TEST_F(ShellCmd, CommandTextRunsThroughTheShell) {
  std::string out;
  // The pipe and the semicolon work only if a shell parses the text. The result is the shell's
  // exit code, 7, not that of the pipeline.
  EXPECT_EQ(shell("echo one | tr o O; exit 7", out), 7);
  EXPECT_EQ(out, "One\n");
  // An empty command succeeds and still clears the "One" left from the run before.
  EXPECT_EQ(shell("", out), 0);
  EXPECT_EQ(out, "");
}

TEST_F(ShellCmd, LargeOutputIsCapturedWhole) {
  std::string out;
  // This is 1288895 bytes, far more than a pipe usually holds. The output must be drained while
  // the program runs, or seq would block on a full pipe and never end.
  ASSERT_EQ(shell("seq 1 200000", out), 0);
  EXPECT_GT(out.size(), 64u * 1024u);
  // EXPECT_TRUE with the size keeps a failure from printing both texts in full.
  EXPECT_TRUE(out == numbers(200000)) << out.size();
}

TEST_F(ShellCmd, ProgramReadingItsInputSeesEndOfFile) {
  std::string out = "stale";
  // cat without arguments ends only when its input does, so a run that left the input open would
  // hang here.
  EXPECT_EQ(run({"/bin/cat"}, out), 0);
  EXPECT_EQ(out, "");
  // The shell's read gives status 1 at end of file.
  EXPECT_EQ(shell("read line; echo status $?", out), 0);
  EXPECT_EQ(out, "status 1\n");
}

TEST_F(ShellCmd, OutputOfALeftoverProcessDoesNotHoldTheRun) {
  std::string out;
  // The background process keeps the output pipe open well past the shell.
  EXPECT_EQ(shell("(sleep 3; echo late) & echo early", out), 0);
  // The run ends with the shell, not with the last process holding the pipe, so "late" must be
  // absent.
  EXPECT_EQ(out, "early\n");
}

// Once the child is reaped only a few more reads are taken: a writer it left
// behind can neither hold the run nor pour in output without end.
TEST_F(ShellCmd, LeftoverWriterGetsOnlyTheFinalReads) {
  struct Case {
    const char* command;
    const char* last;  // the child's own last output
  };
  const Case cases[] = {
      {"timeout 8 yes & sleep 0.2; echo done", "done\n"},
      {"sleep 8 & echo x", "x\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(shell(c.command, out), 0) << c.command;
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, std::chrono::seconds(5)) << c.command;
    // Nothing the child wrote is lost; what follows is the leftover's, taken
    // while the runner notices the end and by the four reads after it.
    const std::string::size_type at = out.find(c.last);
    ASSERT_NE(at, std::string::npos) << c.command;
    EXPECT_LT(out.size() - at, 64u << 20) << c.command;
  }
}

TEST_F(ShellCmd, ChildHasOnlyItsStandardDescriptors) {
  // One the host leaves inheritable, as hosts often do.
  const int opened = open("/dev/null", O_RDONLY);
  const int leaked = fcntl(opened, F_DUPFD, 40);
  close(opened);
  ASSERT_GE(leaked, 40);
  std::string out;
  EXPECT_EQ(shell("ls /proc/$$/fd", out), 0);
  EXPECT_EQ(out, "0\n1\n2\n");
  close(leaked);
}

TEST_F(ShellCmd, ChildGetsTheSavedMaskAndDefaultSignalDispositions) {
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    signal(SIGPIPE, SIG_IGN);  // as many hosts do
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_SETMASK, &usr1, nullptr);
    // The program started below must get the mask that was in force before this call, not the one
    // that blocks everything.
    block_all_signal();
    std::string out;
    // grep reads its own status, so the output shows the signal state that the started program was
    // given.
    run({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, out);
    return out;
  });
  // Only SIGUSR1 (bit 10) stays blocked; SIGPIPE (bit 13) is no longer ignored.
  EXPECT_NE(child.report.find("SigBlk:\t0000000000000200\n"), std::string::npos) << child.report;
  // The offset 8 skips the label and its tab. Signal n is bit n-1 of the mask: SIGUSR1 is 1 << 9,
  // or 0x200, and SIGPIPE 1 << 12. Only the SIGPIPE bit is tested, as the environment may have
  // other signals ignored.
  std::istringstream lines(child.report.substr(child.report.find("SigIgn:\t") + 8));
  unsigned long long ignored = 0;
  lines >> std::hex >> ignored;
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << child.report;
}

TEST_F(ShellCmd, ChildRunsWithTheRealUserAndGroup) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to switch effective ids";
  }
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    // The group goes first, because after seteuid the process may no longer change it. The real
    // ids are left alone.
    if (setegid(65534) != 0 || seteuid(65534) != 0) {
      return std::string("cannot switch effective ids");
    }
    std::string out;
    // id prints effective ids, so zeros mean that the child took its real ids as effective ones
    // before the program started.
    run({"/bin/sh", "-c", "id -u; id -g"}, out);
    return out;
  });
  EXPECT_EQ(child.report, "0\n0\n");
}

TEST_F(ShellCmd, HostWithClosedStandardDescriptors) {
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    close(0);
    close(1);
    close(2);
    std::string report;
    std::string out;
    report += std::to_string(run({"/bin/echo", "hello"}, out)) + ":" + out;
    report += std::to_string(run({"/bin/cat"}, out)) + ":" + out + "|";
    report += std::to_string(shell(
                  "echo err >&2; for f in 0 1 2; do readlink /proc/$$/fd/$f; done | sed 's/:.*//'",
                  out)) +
              ":" + out;
    return report;
  });
  // Standard input and output of the program are its two pipes.
  EXPECT_EQ(child.report, "0:hello\n0:|0:pipe\npipe\n/dev/null\n");
}

TEST_F(ShellCmd, ConcurrentRunsKeepTheirOutputsApart) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 10; ++i) {
        const int last = 1000 * (t + 1) + i;
        std::string out;
        if (run({"/usr/bin/seq", "1", std::to_string(last)}, out) != 0 || out != numbers(last)) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  EXPECT_EQ(failures, std::vector<int>(8, 0));
  EXPECT_TRUE(noChildLeft());
}

TEST_F(ShellCmd, ReaderThreadThatCannotStartFailsTheRunAndReapsTheChild) {
#ifdef CLIRT_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit starves the sanitizer's allocator";
#endif
  if (!clirt_test::inFreshProcess()) {
    return;  // checked in a process of its own
  }
  const clirt_test::TempDir dir;
  const std::string marker = dir.file("ran");
  const clirt_test::ChildResult child = clirt_test::runInChild([&marker] {
    std::string out = "kept";
    std::string program = "/bin/touch";
    std::vector<std::string> args = {"touch", marker};
    char* argv[] = {&args[0][0], &args[1][0], nullptr};
    // Room for small allocations, none for a thread stack.
    const rlimit limit{(statusField("VmSize") + 2048) * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    auto journal = recordLog();
    const int result = CExcuteShellCmd_And_Get_Echo::excuteShellCmd(program, argv, out);
    std::string report = std::to_string(result) + ":" + out + ":" + std::to_string(noChildLeft());
    for (const std::string& line : linesAt(*journal, "ERR", kRunWhere)) {
      report += "|" + line;
    }
    return report + "|" + std::to_string(hasTrace(*journal, "leave excuteShellCmd: NOK"));
  });
  EXPECT_EQ(child.report,
            "-1:kept:1|295 Create read pipe task thread failed. Shell cmd: /bin/touch"
            "|269 Read pipe task is not ready.|1");
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the program ran";
}

// A host near its memory limit runs a program that prints far more than
// fits: the run ends (the program is never left waiting on a full pipe),
// fails with its error line and hands over what was collected, and the host
// goes on.
TEST_F(ShellCmd, OutputBeyondTheMemoryLimitFailsTheRunAndKeepsTheHost) {
#ifdef CLIRT_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's allocator reports running out of memory instead of throwing";
#endif
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    alarm(120);  // a run that never returns ends the child, and fails the test
    const rlimit limit{(statusField("VmSize") << 10) + (384u << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    auto journal = recordLog();
    std::string out = "stale";
    const auto begin = std::chrono::steady_clock::now();
    const int result = shell("yes abcdefg | head -c 1500000000", out);
    const auto took = std::chrono::steady_clock::now() - begin;
    bool prefix = out.size() % 8 == 0;
    for (size_t at = 0; prefix && at < out.size(); at += 8) {
      prefix = out.compare(at, 8, "abcdefg\n") == 0;
    }
    std::string report = std::to_string(result) + (prefix ? " prefix" : " not a prefix") +
                         (out.size() >= (1u << 20) && out.size() < 1500000000u ? " cut" : " size?");
    report += took < std::chrono::seconds(60) ? " in time" : " late";
    for (const std::string& line : linesAt(*journal, "ERR", kRunWhere)) {
      report += "|" + line.substr(0, line.find(':'));
    }
    return report;
  });
  EXPECT_TRUE(WIFEXITED(child.status)) << "the host ended, wait status " << child.status;
  EXPECT_EQ(child.report, "-1 prefix cut in time|300 Out of memory for the output of /bin/sh");
}

// A run near the memory limit gives a result and leaves the host alive,
// also when the reader thread's stack just fits and little else does: the
// address space is capped at steps around the stack's size, each in a child
// of a process that has started no thread yet.
TEST_F(ShellCmd, RunNearTheMemoryLimitNeverEndsTheHost) {
#ifdef CLIRT_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's allocator cannot work under an address-space limit";
#endif
  if (!clirt_test::inFreshProcess()) {
    return;  // no thread stack of an earlier run may be cached for reuse
  }
  const rlim_t stack = defaultStackSize();
  ASSERT_GT(stack, 0u);
  constexpr size_t kBytes = 300000;
  std::string failures;
  for (rlim_t headroom = stack - (128u << 10); headroom <= stack + (256u << 10); headroom += 4096) {
    const clirt_test::ChildResult child = clirt_test::runInChild([headroom] {
      alarm(20);  // a run that never returns ends the child, and fails the test
      const auto journal = recordLog(DBG_LEVEL_ERROR);  // no trace allocates in a destructor
      std::string command = "head -c " + std::to_string(kBytes) + " /dev/zero";
      std::string out = "kept";
      const rlimit limit{(statusField("VmSize") << 10) + headroom, RLIM_INFINITY};
      setrlimit(RLIMIT_AS, &limit);
      const int result = CExcuteShellCmd_And_Get_Echo::excuteShellCmd(command, out);
      const bool zeros = out.find_first_not_of('\0') == std::string::npos;
      if (result == 0) {
        return std::string(out.size() == kBytes && zeros ? "whole" : "cut");
      }
      return std::to_string(result) + (out.size() < kBytes ? "" : " too long");
    });
    const bool sound = WIFEXITED(child.status) && (child.report == "whole" || child.report == "-1");
    if (!sound) {
      failures += " " + std::to_string(headroom >> 10) + " KiB: status " +
                  std::to_string(child.status) + " " + child.report;
    }
  }
  EXPECT_EQ(failures, "");
}

// Allocations that fail where the reader thread starts and collects: the
// run gives a result and the host goes on. A run whose output cannot be
// kept fails with its error line; one that needs no memory may succeed.
TEST_F(ShellCmd, AllocationFailuresInTheRunNeverEndTheHost) {
#ifdef CLIRT_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's allocator cannot be made to fail";
#else
  struct Case {
    size_t failFrom;
    const char* command;
    const char* report;
  };
  const Case cases[] = {
      {65536, "head -c 300000 /dev/zero", "-1 part|300"},
      {4097, "head -c 300000 /dev/zero", "-1 none|300"},
      {1, "head -c 300000 /dev/zero", "-1 none"},  // not even the error line can be made
      {1, "true", "0 none"},
  };
  for (const Case& c : cases) {
    const clirt_test::ChildResult child = clirt_test::runInChild([&c] {
      alarm(20);  // a run that never returns ends the child, and fails the test
      const auto journal = recordLog(DBG_LEVEL_ERROR);
      std::string command = c.command;
      std::string out = "kept";
      g_failNewFrom = c.failFrom;
      const int result = CExcuteShellCmd_And_Get_Echo::excuteShellCmd(command, out);
      g_failNewFrom = 0;
      std::string report = std::to_string(result) + (out.empty()            ? " none"
                                                     : out.size() == 300000 ? " all"
                                                                            : " part");
      for (const std::string& line : linesAt(*journal, "ERR", kRunWhere)) {
        report += "|" + line.substr(0, 3);
      }
      return report;
    });
    EXPECT_TRUE(WIFEXITED(child.status)) << c.command << ": wait status " << child.status;
    EXPECT_EQ(child.report, c.report) << c.failFrom << " " << c.command;
  }
#endif
}

TEST_F(ShellCmd, ChildThatCannotBeMadeFailsTheRunWithTheForkLine) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to take a user of its own";
  }
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    // A user nobody else runs as, with room for the threads this process has
    // and the reader thread only. A first run starts whatever threads the
    // runtime adds on its own.
    const uid_t alone = 54321;
    if (setresgid(alone, alone, alone) != 0 || setresuid(alone, alone, alone) != 0) {
      return std::string("cannot switch ids");
    }
    std::string first;
    run({"/bin/true"}, first);
    const rlim_t room = statusField("Threads") + 1;
    const rlimit limit{room, room};
    setrlimit(RLIMIT_NPROC, &limit);
    auto journal = recordLog();
    std::string out = "kept";
    const int result = run({"/bin/true"}, out);
    std::string report = std::to_string(result) + ":" + out;
    for (const std::string& line : linesAt(*journal, "ERR", kRunWhere)) {
      report += "|" + line;
    }
    return report + "|" + std::to_string(hasTrace(*journal, "leave excuteShellCmd: NOK"));
  });
  EXPECT_EQ(child.report, "-1:kept|282 fork() failed. errno -> 11.|1");
}

// The give-up byte can meet a child that already ended: the broken pipe must
// neither end the host nor leave a SIGPIPE pending or blocked in its thread.
TEST_F(ShellCmd, GiveUpByteToAnEndedChildKeepsTheHostAlive) {
  const clirt_test::ChildResult child = clirt_test::runInChild([] {
    // Under the default action a stray SIGPIPE ends the process; with an inherited SIG_IGN this
    // test would prove nothing.
    signal(SIGPIPE, SIG_DFL);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      return std::string("no pipe");
    }
    close(fds[0]);  // the child is gone
    {
      // The inner block destroys the task before the signal state is read, so its destructor is
      // covered as well.
      CReadPIPETask task(fds[1], -1);
      task.cancelChild();
    }
    sigset_t pending;
    sigpending(&pending);
    sigset_t mask;
    // With a null set the call changes nothing and only reads the current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return "alive pending:" + std::to_string(sigismember(&pending, SIGPIPE)) +
           " blocked:" + std::to_string(sigismember(&mask, SIGPIPE));
  });
  EXPECT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
  EXPECT_EQ(child.report, "alive pending:0 blocked:0");
}

// A host thread cancelled while its run waits for the program leaves no
// child behind: the program is ended and reaped.
TEST_F(ShellCmd, ACancelledRunLeavesNoChildBehind) {
  const clirt_test::TempDir dir;
  const std::string pidFile = dir.file("pid");
  std::string command =
      "echo $$ > '" + pidFile + "'.new; mv '" + pidFile + "'.new '" + pidFile + "'; exec sleep 30";
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, &runCommandText, &command), 0);
  for (int i = 0; i < 5000 && access(pidFile.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const pid_t child = static_cast<pid_t>(std::atoi(clirt_test::readFile(pidFile).c_str()));
  ASSERT_GT(child, 0);
  ASSERT_EQ(pthread_cancel(thread), 0);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(thread, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_EQ(kill(child, 0), -1) << "the program runs on, or is a zombie";
  EXPECT_TRUE(noChildLeft());
}

// A task's thread is joined once: finish() of a task never started, or
// already finished, returns at once, and a second start is refused.
TEST_F(ShellCmd, ReaderTaskStartsAndFinishesOnce) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    CReadPIPETask idle(-1, fds[0]);
    idle.finish();
    idle.finish();
  }
  {
    CReadPIPETask task(-1, fds[0]);
    ASSERT_EQ(task.start(), 0);
    EXPECT_EQ(task.start(), -1);
    ASSERT_EQ(write(fds[1], "out", 3), 3);
    close(fds[1]);
    task.finish();
    task.finish();
    EXPECT_EQ(task.echo(), "out");
  }
  close(fds[0]);
}

TEST_F(ShellCmd, LogsTheStatusOfAFailedProgram) {
  auto journal = recordLog();
  std::string out;
  run({"/bin/sh", "-c", "exit 3"}, out);
  run({"/bin/sh", "-c", "kill -KILL $$"}, out);
  EXPECT_EQ(linesAt(*journal, "ERR", kStatusWhere),
            (std::vector<std::string>{"325 execv:/bin/sh. EXIT result -> 3",
                                      "332 execv:/bin/sh. TERMSIG result -> 9",
                                      "334 WIFSIGNALED execv:/bin/sh.  9"}));
  EXPECT_TRUE(linesAt(*journal, "ERR", kRunWhere).empty());
  EXPECT_TRUE(hasTrace(*journal, "leave checkStatusResult: NOK"));
}

// The caller's program path shows its control bytes escaped: it cannot
// start a log line of its own.
TEST_F(ShellCmd, MissingProgramIsLoggedOnTheChildsBehalf) {
  const struct {
    std::string program;
    std::string shown;
  } cases[] = {
      {"/no/such/program", "/no/such/program"},
      {"/no/such\n[2027/01/4 0:00:00][0][INFO]\r\x01\t",
       "/no/such\\n[2027/01/4 0:00:00][0][INFO]\\r\\x01\\t"},
  };
  for (const auto& c : cases) {
    auto journal = recordLog();
    std::string out = "stale";
    EXPECT_EQ(run({c.program, "%s%n"}, out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(
        linesAt(*journal, "ERR", kRunWhere),
        (std::vector<std::string>{"278 execv( " + c.shown + " )  failed, ret:-1. errno -> 2."}));
    EXPECT_EQ(linesAt(*journal, "ERR", kStatusWhere),
              (std::vector<std::string>{"325 execv:" + c.shown + ". EXIT result -> 1"}));
    // The child's failure is not a failure of the run itself.
    EXPECT_TRUE(hasTrace(*journal, "leave excuteShellCmd: OK"));
  }
}

TEST_F(ShellCmd, ProgramThatCannotBeExecutedGivesOneWithTheChildsLines) {
  const clirt_test::TempDir dir;
  const std::string script = dir.file("no_format");
  clirt_test::writeFile(script, "not a program\n", 0755);
  struct Case {
    std::string program;
    int err;
  };
  const Case cases[] = {{"/", EACCES}, {script, ENOEXEC}};
  for (const Case& c : cases) {
    auto journal = recordLog();
    std::string out = "stale";
    EXPECT_EQ(run({c.program}, out), 1) << c.program;
    EXPECT_EQ(out, "");
    EXPECT_EQ(
        linesAt(*journal, "ERR", kRunWhere),
        (std::vector<std::string>{"278 execv( " + c.program + " )  failed, ret:-1. errno -> " +
                                  std::to_string(c.err) + "."}));
    EXPECT_EQ(linesAt(*journal, "ERR", kStatusWhere),
              (std::vector<std::string>{"325 execv:" + c.program + ". EXIT result -> 1"}));
  }
}

TEST_F(ShellCmd, CommandTextGivesTwoNestedTraces) {
  auto journal = recordLog();
  std::string out;
  EXPECT_EQ(shell("echo hi", out), 0);
  int enters = 0;
  for (const std::string& line : journal->lines) {
    enters += line.find("enter excuteShellCmd...") != std::string::npos;
  }
  // The command text form runs through the argument vector form, and each logs its own entry.
  EXPECT_EQ(enters, 2);
}

TEST(CheckStatusResult, MapsEachKindOfStatus) {
  std::string program = "prog";
  EXPECT_EQ(CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, 0), 0);
  EXPECT_EQ(CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, 3 << 8), 3);
  EXPECT_EQ(CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, SIGKILL), SIGKILL);
  EXPECT_EQ(CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, SIGSEGV | 0x80),
            SIGSEGV | 0x80);  // core dumped
  const int stopped = (SIGSTOP << 8) | 0x7f;
  EXPECT_EQ(CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, stopped), stopped);
  EXPECT_EQ(CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, 0xffff), 0xffff);  // continued
}

}  // namespace
