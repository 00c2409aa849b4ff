// What the ring file device uses from the process helpers and the runner.
#ifndef CLIRT_FOUNDATION_LOGGING_FILE_DEV_DEPS_H
#define CLIRT_FOUNDATION_LOGGING_FILE_DEV_DEPS_H

#include <string>

class CExcuteShellCmd_And_Get_Echo {
 public:
  static int excuteShellCmd(std::string& program, char* const* argv, std::string& out);
  static int excuteShellCmd(std::string& command, std::string& out);
};

class CZURUtility {
 public:
  static std::string& getProcessName(std::string& name);
};

#endif
