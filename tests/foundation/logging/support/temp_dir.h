// A private temporary directory, removed with everything in it.
#ifndef CLIRT_TESTS_TEMP_DIR_H
#define CLIRT_TESTS_TEMP_DIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace clirt_test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/clirt_dev_XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array; m_path copies the result before
    // that array goes away.
    m_path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// A file that cannot be opened reads as empty text.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Replaces the old content; the temporary stream closes at the end of the statement, so a reload
// signalled next finds the full text.
inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace clirt_test

#endif  // CLIRT_TESTS_TEMP_DIR_H
