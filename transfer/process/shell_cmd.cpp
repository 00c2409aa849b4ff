#include <clirt/shell_cmd.h>

#include "foundation/logging/log.h"
#include "foundation/system/file_descriptor.h"
#include "foundation/system/signal_mask.h"
#include "foundation/text/log_escape.h"
#include "transfer/process/shell_cmd_input.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

const char* const kRunWhere =
    "static int CExcuteShellCmd_And_Get_Echo::excuteShellCmd(std::string&, char* const*, "
    "std::string&)";
const char* const kStatusWhere =
    "static int CExcuteShellCmd_And_Get_Echo::checkStatusResult(std::string&, int)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kNoDevNull = 259;
constexpr unsigned int kReaderNotReady = 269;
constexpr unsigned int kNoExec = 278;
constexpr unsigned int kNoFork = 282;
constexpr unsigned int kReaderNotStarted = 295;
constexpr unsigned int kOutOfMemory = 300;
constexpr unsigned int kExited = 325;
constexpr unsigned int kKilled = 332;
constexpr unsigned int kKilledAgain = 334;
constexpr unsigned int kStopped = 338;
constexpr unsigned int kStoppedAgain = 340;
constexpr unsigned int kUnknownStatus = 344;
}  // namespace fixed_line

// posix_spawn reports with one error code both a child that could not be
// made and a child that could not run the program. These codes are what
// making the child fails with (no memory for its stack, no room for another
// process); any other code comes from the child and counts as its exit
// with status 1, as a forked child's would.
bool isStartFailure(int err) { return err == EAGAIN || err == ENOMEM || err == ENOSPC; }

// Moves a new descriptor off 0..2, so a host with closed standard
// descriptors cannot have the child's dup2 onto 0..2 clobber another one.
bool raiseAboveStdio(int* fd) {
  if (*fd > 2) {
    return true;
  }
  const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  clirt::closeDescriptor(*fd);
  *fd = moved;
  return moved >= 0;
}

bool makePipe(int* fds) {
  if (pipe2(fds, O_CLOEXEC) != 0) {
    fds[0] = fds[1] = -1;
    return false;
  }
  if (raiseAboveStdio(&fds[0]) && raiseAboveStdio(&fds[1])) {
    return true;
  }
  CPipeGuard::closeOne(&fds[0]);
  CPipeGuard::closeOne(&fds[1]);
  return false;
}

// The child's standard error, opened by the runner so that a failure is
// told apart from one of the program's start.
clirt::FileDescriptor openDevNull() {
  int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0 && !raiseAboveStdio(&fd)) {
    fd = -1;
  }
  return clirt::FileDescriptor(fd);
}

// How the child starts: the saved signal mask, SIGPIPE and SIGCHLD at their
// defaults, the real user and group ids, the two pipes and /dev/null as its
// standard descriptors, the run's own file (when there is one, above 2) as
// kChildFileFd, and no other descriptor of the host. posix_spawn
// starts it without copying the host's address space, and its child code
// changes the ids with plain system calls, never through the C library's
// all-threads id change.
class SpawnSetup {
 public:
  SpawnSetup(int in, int out, int err, int file) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    m_error = posix_spawnattr_init(&m_attr);
    keep(posix_spawn_file_actions_init(&m_actions));
    keep(posix_spawnattr_setflags(
        &m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_RESETIDS));
    keep(posix_spawnattr_setsigmask(&m_attr, &clirt::savedSignalMask()));
    keep(posix_spawnattr_setsigdefault(&m_attr, &defaults));
    keep(posix_spawn_file_actions_adddup2(&m_actions, in, 0));
    keep(posix_spawn_file_actions_adddup2(&m_actions, out, 1));
    keep(posix_spawn_file_actions_adddup2(&m_actions, err, 2));
    if (file >= 0) {
      keep(posix_spawn_file_actions_adddup2(&m_actions, file, clirt::kChildFileFd));
    }
    keep(posix_spawn_file_actions_addclosefrom_np(&m_actions,
                                                  file >= 0 ? clirt::kChildFileFd + 1 : 3));
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&m_actions);
    posix_spawnattr_destroy(&m_attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 with *pid set, or the error code of the setup or of the start.
  int spawn(pid_t* pid, const char* program, char* const* argv) {
    if (m_error != 0) {
      return m_error;
    }
    return posix_spawn(pid, program, &m_actions, &m_attr, argv, environ);
  }

 private:
  void keep(int error) {
    if (m_error == 0) {
      m_error = error;
    }
  }

  posix_spawnattr_t m_attr;
  posix_spawn_file_actions_t m_actions;
  int m_error;
};

// Lines a forked child would have logged before it gave up; they are the
// child's, so they leave the runner's trace alone.
void logNoDevNull() {
  clirt::logf(0, DBG_LEVEL_ERROR, 0, kRunWhere, fixed_line::kNoDevNull, "Open /dev/null failed.");
}

void logNotReady() {
  clirt::logf(0, DBG_LEVEL_ERROR, 0, kRunWhere, fixed_line::kReaderNotReady,
              "Read pipe task is not ready.");
}

void logNoExec(const std::string& program, int err) {
  clirt::logf(0, DBG_LEVEL_ERROR, 0, kRunWhere, fixed_line::kNoExec,
              "execv( %s )  failed, ret:%d. errno -> %d.", clirt::logEscaped(program).c_str(), -1,
              err);
}

// The input goes into the pipe before the child exists and is bounded by
// what a pipe holds, so the write never blocks; then the write end closes and
// the program reads end of file after it.
bool feedInput(int* writeEnd, const std::string& input) {
  const bool fed = input.empty() || (input.size() <= clirt::kMaxShellCmdInput &&
                                     clirt::setNonBlocking(*writeEnd, true) &&
                                     clirt::writeAll(*writeEnd, input.data(), input.size()));
  CPipeGuard::closeOne(writeEnd);
  return fed;
}

bool reap(pid_t pid, int& status) {
  return clirt::retryOnInterrupt([&] { return waitpid(pid, &status, 0); }) == pid;
}

// Ends and reaps a child that a run leaves while it waits for it: a host
// thread cancelled there must leave neither the program running nor a
// zombie behind.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : m_pid(pid) {}
  ~ChildGuard() {
    if (m_pid <= 0) {
      return;
    }
    int state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    kill(m_pid, SIGKILL);
    int status;
    reap(m_pid, status);
    pthread_setcancelstate(state, nullptr);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

  // Once the wait has returned the child is reaped, or not the run's to
  // reap: its id may belong to another process by now.
  void release() { m_pid = -1; }

 private:
  pid_t m_pid;
};

// The run's own copy of the caller's descriptor, above 0..2, where the
// child's standard descriptors cannot clobber it.
clirt::FileDescriptor copyForChild(int fd) {
  return clirt::FileDescriptor(fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1);
}

// The scope trace and error lines of checkStatusResult.
void logStatus(const std::string& program, int status) {
  CZURDebugKitGuard trace(0, "checkStatusResult");
  // The caller names the program: its control bytes are shown escaped.
  const std::string shown = clirt::logEscaped(program);
  const char* name = shown.c_str();
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code != 0) {
      trace.error(0, kStatusWhere, fixed_line::kExited, "execv:%s. EXIT result -> %d", name, code);
    }
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    trace.error(0, kStatusWhere, fixed_line::kKilled, "execv:%s. TERMSIG result -> %d", name, sig);
    trace.error(0, kStatusWhere, fixed_line::kKilledAgain, "WIFSIGNALED execv:%s.  %d", name, sig);
  } else if (WIFSTOPPED(status)) {
    const int sig = WSTOPSIG(status);
    if (sig != 0) {
      trace.error(0, kStatusWhere, fixed_line::kStopped, "execv:%s. process stop -> %d", name, sig);
    }
    trace.error(0, kStatusWhere, fixed_line::kStoppedAgain, "WIFSTOPPED execv:%s.  %d", name, sig);
  } else {
    trace.error(0, kStatusWhere, fixed_line::kUnknownStatus, "execv:%s. result unknow -> %d", name,
                status);
  }
}

}  // namespace

// ---- pipe guard -----------------------------------------------------------

CPipeGuard::CPipeGuard(int* notifyPipe, int* echoPipe)
    : m_notifyPipe(notifyPipe), m_echoPipe(echoPipe) {}

CPipeGuard::~CPipeGuard() {
  for (int* pipe : {m_notifyPipe, m_echoPipe}) {
    if (pipe != nullptr) {
      closeOne(&pipe[0]);
      closeOne(&pipe[1]);
    }
  }
}

void CPipeGuard::closeOne(int* fd) { clirt::closeDescriptor(*fd); }

// ---- runner ---------------------------------------------------------------

namespace {

// One run with an argument vector; may throw std::bad_alloc while it logs.
int runProgram(std::string& program, char* const* argv, const std::string& input, int childFile,
               std::string& out) {
  CZURDebugKitGuard trace(0, "excuteShellCmd");
  if (argv == nullptr) {
    return -1;  // no vector to start the program with: nothing is run
  }
  int inPipe[2] = {-1, -1};
  int echoPipe[2] = {-1, -1};
  CPipeGuard pipes(inPipe, echoPipe);
  if (!makePipe(inPipe) || !makePipe(echoPipe)) {
    return -1;
  }
  if (!feedInput(&inPipe[1], input)) {
    return -1;
  }
  const clirt::FileDescriptor file = copyForChild(childFile);
  if (childFile >= 0 && !file.valid()) {
    return -1;
  }
  clirt::FileDescriptor devNull = openDevNull();
  if (!devNull.valid()) {
    logNoDevNull();
    out.clear();
    return CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, W_EXITCODE(1, 0));
  }

  // The reader runs before the child exists, so the program never writes
  // into a pipe nobody drains.
  CReadPIPETask task(-1, echoPipe[0]);
  if (task.start() == -1) {
    trace.error(0, kRunWhere, fixed_line::kReaderNotStarted,
                "Create read pipe task thread failed. Shell cmd: %s",
                clirt::logEscaped(program).c_str());
    logNotReady();  // no child is started, so none can run the program
    return -1;
  }
  pid_t pid = -1;
  const int err = SpawnSetup(inPipe[0], echoPipe[1], devNull.get(), file.get())
                      .spawn(&pid, program.c_str(), argv);
  ChildGuard child(err == 0 ? pid : -1);
  // The child has its copies; the reader sees end of file once they close.
  CPipeGuard::closeOne(&inPipe[0]);
  CPipeGuard::closeOne(&echoPipe[1]);
  devNull.reset();
  if (err != 0 && isStartFailure(err)) {
    task.finish();
    trace.error(0, kRunWhere, fixed_line::kNoFork, "fork() failed. errno -> %d.", err);
    return -1;
  }

  int status = W_EXITCODE(1, 0);  // what a child that cannot run the program ends with
  const bool reaped = err != 0 || reap(pid, status);
  child.release();
  task.finish();
  if (!reaped) {
    return -1;
  }
  if (err != 0) {
    logNoExec(program, err);
  }
  task.takeEcho(out);
  if (task.outOfMemory()) {
    // A cut output must not pass for the program's whole output.
    trace.error(0, kRunWhere, fixed_line::kOutOfMemory,
                "Out of memory for the output of %s: only its first %zu bytes were kept.",
                clirt::logEscaped(program).c_str(), out.size());
    return -1;
  }
  return CExcuteShellCmd_And_Get_Echo::checkStatusResult(program, status);
}

}  // namespace

int clirt::excuteShellCmdWithInput(std::string& program, char* const* argv,
                                   const std::string& input, std::string& out, int childFile) {
  try {
    return runProgram(program, argv, input, childFile, out);
  } catch (const std::bad_alloc&) {
    return -1;  // too little memory left even for the run's log lines
  }
}

int CExcuteShellCmd_And_Get_Echo::excuteShellCmd(std::string& program, char* const* argv,
                                                 std::string& out) {
  return clirt::excuteShellCmdWithInput(program, argv, std::string(), out);
}

int CExcuteShellCmd_And_Get_Echo::excuteShellCmd(std::string& command, std::string& out) {
  try {
    CZURDebugKitGuard trace(0, "excuteShellCmd");
    std::string shell = "/bin/sh";
    char sh[] = "sh";
    char dashC[] = "-c";
    char* const argv[] = {sh, dashC, &command[0], nullptr};
    return excuteShellCmd(shell, argv, out);
  } catch (const std::bad_alloc&) {
    return -1;  // too little memory left even for the run's scope trace
  }
}

int CExcuteShellCmd_And_Get_Echo::checkStatusResult(std::string& program, int status) {
  try {
    logStatus(program, status);
  } catch (const std::bad_alloc&) {
    // A log line that cannot be made is dropped: the program's result stands.
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : status;
}
