// Whole files for tests: reading, writing, and what a directory or this
// process holds.
#ifndef CLIRT_TESTS_SUPPORT_FILES_H
#define CLIRT_TESTS_SUPPORT_FILES_H

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace clirt_test {

// The whole content of path; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes text the whole content of path and gives the file mode.
inline bool writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      return false;
    }
  }
  return ::chmod(path.c_str(), mode) == 0;
}

// Whether path is a directory with nothing in it.
inline bool dirIsEmpty(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    return false;
  }
  int entries = 0;
  while (::readdir(dir) != nullptr) {
    ++entries;
  }
  ::closedir(dir);
  return entries == 2;  // "." and ".."
}

// Whether a descriptor of this process refers to path.
inline bool holdsOpen(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string() == path) {
      return true;
    }
  }
  return false;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_FILES_H
