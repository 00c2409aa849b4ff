// Finds the curl process that a transfer of this process started (a
// grandchild: this process runs the wrapper script, which runs curl).
#ifndef CLIRT_GREP_CURL_H
#define CLIRT_GREP_CURL_H

#include <sys/types.h>

#include <string>
#include <vector>

#pragma GCC visibility push(default)

class CGrepCurl {
 public:
  // 0 with pid set to the first curl grandchild found; 0 with pid unchanged
  // when no process has "curl" in its name; -1 when none is a grandchild.
  int pgrepCurl(int& pid);
  // Appends the ids of the processes whose name contains "curl".
  int getPidsWhichNameisCurl(std::vector<int>& pids);
  // Appends the ids of all processes above 100.
  int getPidsInCurrentNode(std::vector<int>& pids);
  int getParentProcessPid(pid_t pid, pid_t& ppid);
  // Reads at most size bytes of the process's status file into buf and ends
  // the buffer with a zero byte at buf[size - 1].
  int readProcStatus(pid_t pid, char* buf, unsigned int size);
  // name = what follows "Name:" on its line, the tab included.
  int findProcessNameFormStatus(std::string& status, std::string& name);
  // ppid = the digits on the line that starts with "PPid:" (0 when none);
  // -1 when no line starts with it.
  int findPPidFormStatus(std::string& status, pid_t& ppid);
};

#pragma GCC visibility pop

#endif  // CLIRT_GREP_CURL_H
