// A private temporary directory for a test, removed with everything in it.
#ifndef CLIRT_TESTS_SUPPORT_TEMP_DIR_H
#define CLIRT_TESTS_SUPPORT_TEMP_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace clirt_test {

class TempDir {
 public:
  // A fresh directory (mode 0700) below base; path() is empty when none
  // could be made.
  explicit TempDir(const std::string& base = "/tmp") {
    std::string pattern = base + "/clirt-test-XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) {
      m_path = pattern;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!m_path.empty()) {
      std::filesystem::remove_all(m_path, ignored);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // The path of name inside the directory.
  std::string file(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_TEMP_DIR_H
