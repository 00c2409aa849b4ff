// A host-wide C++ locale with decimal comma and "." between groups of three,
// as some hosts install with std::locale::global. The library's number texts
// (values, capacities, hex codes, numbers in files) must not change with it.
#ifndef CLIRT_TESTS_SUPPORT_COMMA_LOCALE_H
#define CLIRT_TESTS_SUPPORT_COMMA_LOCALE_H

#include <locale>
#include <string>

namespace clirt_test {

struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// Installs the comma locale as the global one for the life of the object.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale()
      : m_previous(std::locale::global(std::locale(std::locale::classic(), new CommaDecimals))) {}
  ~ScopedCommaLocale() { std::locale::global(m_previous); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

 private:
  std::locale m_previous;
};

}  // namespace clirt_test

#endif  // CLIRT_TESTS_SUPPORT_COMMA_LOCALE_H
