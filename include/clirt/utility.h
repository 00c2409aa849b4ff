// Path and process helpers, and reading unsigned numbers from text.
#ifndef CLIRT_UTILITY_H
#define CLIRT_UTILITY_H

#include <string>

#pragma GCC visibility push(default)

// Paths use "/" as separator; "\" counts as one only in a path without "/".
class CZURUtility {
 public:
  // name receives the file name without directory and extension; a null
  // path, or a file name that starts with ".", leaves name unchanged.
  static void getFileName(const char* path, std::string& name);
  // dir receives the part before the last separator (empty without one);
  // a null path leaves dir unchanged.
  static void getFileDir(const char* path, std::string& dir);
  // dir receives the running executable's directory with a trailing "/";
  // unchanged when it cannot be found. Returns dir.
  static std::string& getProcessDir(std::string& dir);
  // name receives the name the program was started under, without directory
  // and extension; empty when it cannot be found. Returns name.
  static std::string& getProcessName(std::string& name);
  // Creates path or updates its times with /usr/bin/touch: 0 on success,
  // touch's exit status on failure, -1 when it could not be run.
  static int touchFile(const std::string& path);

 private:
  CZURUtility() = delete;
};

// Reads decimal digits, or hexadecimal ones after "0x"/"0X", from the start
// of text up to the first other character. 0 for a null or non-numeric
// text; values beyond 64 bits wrap.
unsigned long long VEMO_StrToU64(const char* text);

#pragma GCC visibility pop

#endif  // CLIRT_UTILITY_H
