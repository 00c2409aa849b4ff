#include <clirt/shell_cmd.h>
#include <clirt/system_helpers.h>

#include "foundation/logging/log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

const char* const kRunWhere =
    "static int CExcuteShellCmd_And_Get_Echo::excuteShellCmd(std::string&, char* const*, "
    "std::string&)";
const char* const kStatusWhere =
    "static int CExcuteShellCmd_And_Get_Echo::checkStatusResult(std::string&, int)";

constexpr int kEchoPipeSize = 1024 * 1024;

// What a child that failed before exec tells its parent. The child may not
// log itself: a logging lock held by another thread at the fork would
// deadlock it.
struct ChildFailure {
  int line;
  int ret;
  int err;
};

// Moves a new pipe end off 0..2, so a host with closed standard descriptors
// cannot have the child's dup2 onto 0 and 1 clobber another pipe end.
bool raiseAboveStdio(int* fd) {
  if (*fd > 2) {
    return true;
  }
  const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  close(*fd);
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

[[noreturn]] void childFail(int statusFd, int line, int ret, int err) {
  const ChildFailure failure{line, ret, err};
  ssize_t written;
  do {
    written = write(statusFd, &failure, sizeof failure);
  } while (written < 0 && errno == EINTR);
  _exit(1);
}

// Between fork and execv: async-signal-safe calls only.
[[noreturn]] void runChild(const char* program, char* const* argv, const int* goPipe,
                           const int* echoPipe, int statusFd) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGPIPE, &dfl, nullptr);
  sigaction(SIGCHLD, &dfl, nullptr);
  setmask_signal();

  // Group first: once the user id is dropped the group could not be changed.
  if (setegid(getgid()) != 0 || seteuid(getuid()) != 0) {
    _exit(1);
  }
  if (dup2(goPipe[0], 0) < 0 || dup2(echoPipe[1], 1) < 0) {
    _exit(1);
  }
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull < 0) {
    childFail(statusFd, 259, 0, errno);
  }
  if (devNull != 2) {
    dup2(devNull, 2);
    close(devNull);
  }
  close(goPipe[1]);
  close(echoPipe[0]);

  char go = 0;
  ssize_t got;
  do {
    got = read(goPipe[0], &go, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1 || go == 0) {
    childFail(statusFd, 269, 0, 0);
  }
  close(goPipe[0]);
  close(echoPipe[1]);

  const int ret = execv(program, argv);
  childFail(statusFd, 278, ret, errno);
}

// Logs, on the child's behalf, why it ended before running the program.
// These lines belong to the child, so they leave the runner's trace alone.
void logChildFailure(int statusFd, const std::string& program) {
  ChildFailure failure{};
  if (read(statusFd, &failure, sizeof failure) != static_cast<ssize_t>(sizeof failure)) {
    return;
  }
  switch (failure.line) {
    case 259:
      clirt::logf(0, DBG_LEVEL_ERROR, 0, kRunWhere, 259, "Open /dev/null failed.");
      break;
    case 269:
      clirt::logf(0, DBG_LEVEL_ERROR, 0, kRunWhere, 269, "Read pipe task is not ready.");
      break;
    case 278:
      clirt::logf(0, DBG_LEVEL_ERROR, 0, kRunWhere, 278, "execv( %s )  failed, ret:%d. errno -> %d.",
                  program.c_str(), failure.ret, failure.err);
      break;
    default:
      break;
  }
}

bool reap(pid_t pid, int& status) {
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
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

void CPipeGuard::closeOne(int* fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

// ---- runner ---------------------------------------------------------------

int CExcuteShellCmd_And_Get_Echo::excuteShellCmd(std::string& program, char* const* argv,
                                                 std::string& out) {
  CZURDebugKitGuard trace(0, "excuteShellCmd");
  int goPipe[2] = {-1, -1};
  int echoPipe[2] = {-1, -1};
  int statusPipe[2] = {-1, -1};
  CPipeGuard pipes(goPipe, echoPipe);
  CPipeGuard statusGuard(statusPipe, nullptr);
  if (!makePipe(goPipe) || !makePipe(echoPipe) || !makePipe(statusPipe)) {
    return -1;
  }
  // The status pipe is only read once the child has ended.
  fcntl(statusPipe[0], F_SETFL, O_NONBLOCK);
  // A roomier output pipe lets a chatty program write with fewer hand-overs
  // to the reader; the default size is fine when the system refuses.
  fcntl(echoPipe[1], F_SETPIPE_SZ, kEchoPipeSize);

  const pid_t pid = fork();
  if (pid < 0) {
    const int err = errno;
    trace.error(0, kRunWhere, 282, "fork() failed. errno -> %d.", err);
    return -1;
  }
  if (pid == 0) {
    runChild(program.c_str(), argv, goPipe, echoPipe, statusPipe[1]);
  }

  CPipeGuard::closeOne(&goPipe[0]);
  CPipeGuard::closeOne(&echoPipe[1]);
  CPipeGuard::closeOne(&statusPipe[1]);
  // The task owns the go pipe's write end from here: its thread closes it
  // right after the go byte.
  CReadPIPETask task(goPipe[1], echoPipe[0]);
  goPipe[1] = -1;

  int status = 0;
  if (task.start() == -1) {
    task.cancelChild();
    trace.error(0, kRunWhere, 295, "Create read pipe task thread failed. Shell cmd: %s",
                program.c_str());
    // The child gives up at once; reap it so no zombie is left behind.
    if (reap(pid, status)) {
      logChildFailure(statusPipe[0], program);
    }
    return -1;
  }
  const bool reaped = reap(pid, status);
  task.finish();
  if (!reaped) {
    return -1;
  }
  logChildFailure(statusPipe[0], program);
  task.takeEcho(out);
  return checkStatusResult(program, status);
}

int CExcuteShellCmd_And_Get_Echo::excuteShellCmd(std::string& command, std::string& out) {
  CZURDebugKitGuard trace(0, "excuteShellCmd");
  std::string shell = "/bin/sh";
  char sh[] = "sh";
  char dashC[] = "-c";
  char* const argv[] = {sh, dashC, &command[0], nullptr};
  return excuteShellCmd(shell, argv, out);
}

int CExcuteShellCmd_And_Get_Echo::checkStatusResult(std::string& program, int status) {
  CZURDebugKitGuard trace(0, "checkStatusResult");
  const char* name = program.c_str();
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code != 0) {
      trace.error(0, kStatusWhere, 325, "execv:%s. EXIT result -> %d", name, code);
    }
    return code;
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    trace.error(0, kStatusWhere, 332, "execv:%s. TERMSIG result -> %d", name, sig);
    trace.error(0, kStatusWhere, 334, "WIFSIGNALED execv:%s.  %d", name, sig);
    return status;
  }
  if (WIFSTOPPED(status)) {
    const int sig = WSTOPSIG(status);
    if (sig != 0) {
      trace.error(0, kStatusWhere, 338, "execv:%s. process stop -> %d", name, sig);
    }
    trace.error(0, kStatusWhere, 340, "WIFSTOPPED execv:%s.  %d", name, sig);
    return status;
  }
  trace.error(0, kStatusWhere, 344, "execv:%s. result unknow -> %d", name, status);
  return status;
}
