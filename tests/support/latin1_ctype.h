// The character classes of a Latin-1 locale, where tolower folds bytes
// above 127 (0xC4 to 0xE4, say), built with localedef into a private
// directory, for hosts that run in such a locale.
#ifndef CLIRT_TESTS_SUPPORT_LATIN1_CTYPE_H
#define CLIRT_TESTS_SUPPORT_LATIN1_CTYPE_H

#include "support/temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace clirt_test {

// Makes de_DE.ISO-8859-1 the process's LC_CTYPE for the life of the
// object. ok() is false, and nothing changes, where localedef or the
// locale sources (Debian's package locales) are missing.
class ScopedLatin1CType {
 public:
  ScopedLatin1CType() {
    const std::string locale = m_dir.file("de_DE.ISO-8859-1");
    const std::string build = "localedef -i de_DE -f ISO-8859-1 '" + locale + "' >/dev/null 2>&1";
    if (m_dir.path().empty() || std::system(build.c_str()) != 0) {
      return;
    }
    const char* oldPath = std::getenv("LOCPATH");
    m_hadPath = oldPath != nullptr;
    if (m_hadPath) {
      m_oldPath = oldPath;
    }
    m_oldCType = std::setlocale(LC_CTYPE, nullptr);
    setenv("LOCPATH", m_dir.path().c_str(), 1);
    m_ok = std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") != nullptr;
  }
  ~ScopedLatin1CType() {
    if (m_oldCType.empty()) {
      return;
    }
    std::setlocale(LC_CTYPE, m_oldCType.c_str());
    if (m_hadPath) {
      setenv("LOCPATH", m_oldPath.c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
  }
  ScopedLatin1CType(const ScopedLatin1CType&) = delete;
  ScopedLatin1CType& operator=(const ScopedLatin1CType&) = delete;

  bool ok() const { return m_ok; }

 private:
  TempDir m_dir;
  bool m_ok = false;
  bool m_hadPath = false;
  std::string m_oldPath;
  std::string m_oldCType;
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_LATIN1_CTYPE_H
