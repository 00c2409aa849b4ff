// External command runner: runs a program (or a shell command text) in a
// child process, captures its standard output and returns its status.
#ifndef CLIRT_SHELL_CMD_H
#define CLIRT_SHELL_CMD_H

#include <ace/Task.h>

#include <atomic>
#include <string>

#pragma GCC visibility push(default)

class CExcuteShellCmd_And_Get_Echo {
 public:
  // Runs the program file named by program with argv (as execv takes it: the
  // name the program sees first, a null pointer last). The child's standard
  // input gets end of file, its standard error goes to /dev/null. On success
  // out is replaced by the captured output and the result is that of
  // checkStatusResult; -1 (out unchanged) when the run cannot be set up or
  // argv is null. The output is every byte the program wrote, zero bytes
  // included; when memory runs out for it, the result is -1 and out holds
  // what was collected before. -1 also when too little memory is left for
  // the run's own log lines; no std::bad_alloc leaves the runner.
  static int excuteShellCmd(std::string& program, char* const* argv, std::string& out);

  // Runs command through "/bin/sh" "-c" with the form above.
  static int excuteShellCmd(std::string& command, std::string& out);

  // Maps a wait status: the exit status of a program that exited, else the
  // raw status; logs anything but a clean exit. program names it in the log.
  // A line that cannot be made for lack of memory is dropped.
  static int checkStatusResult(std::string& program, int status);

 private:
  CExcuteShellCmd_And_Get_Echo() = delete;
};

// The reader thread of one run: sends the go byte when it was given a go
// pipe (notifyFd not -1; the runner's own runs start their child only after
// the reader and need none), then drains the child's output until the run
// reports that the child has ended, and then all the child left in the pipe.
class CReadPIPETask : public ACE_Task_Base {
 public:
  CReadPIPETask(int notifyFd, int echoFd);
  // Ends and joins a thread that was started and not joined yet.
  ~CReadPIPETask() override;
  CReadPIPETask(const CReadPIPETask&) = delete;
  CReadPIPETask& operator=(const CReadPIPETask&) = delete;

  // 0 after a normal end, -1 when the output cannot be made non-blocking.
  int svc() override;

  // Starts the one reader thread; -1 when it cannot be started or was
  // started before.
  int start();
  // Tells the reader that the child has ended and joins it; the output is
  // complete afterwards. Does nothing when no thread was started or it was
  // joined already.
  void finish();
  // Asks a child that has not been given the go byte to give up.
  void cancelChild();

  const std::string& echo() const { return m_echo; }
  // Whether memory ran out while the output was collected: echo() then holds
  // only what came before, and the rest was read and dropped.
  bool outOfMemory() const { return m_outOfMemory; }
  // Hands the collected output to the caller without copying it.
  void takeEcho(std::string& out) { out.swap(m_echo); }

 private:
  void drain();
  void waitForData(bool atEndOfFile);
  void wake();

  int m_notifyFd;  // owned: closed once the go byte is sent
  int m_echoFd;    // not owned
  std::string m_echo;
  std::atomic<bool> m_stop;
  ACE_hthread_t m_threadHandle;
  int m_wakeFd;  // readable once m_stop is set, so the reader never oversleeps
  bool m_started;
  bool m_joined;
  bool m_outOfMemory;
};

// Closes the descriptors of one run's pipes, each exactly once.
class CPipeGuard {
 public:
  CPipeGuard(int* notifyPipe, int* echoPipe);
  ~CPipeGuard();
  CPipeGuard(const CPipeGuard&) = delete;
  CPipeGuard& operator=(const CPipeGuard&) = delete;

  // Closes *fd now (if open) and marks it closed.
  static void closeOne(int* fd);

 private:
  int* m_notifyPipe;
  int* m_echoPipe;
};

#pragma GCC visibility pop

#endif  // CLIRT_SHELL_CMD_H
