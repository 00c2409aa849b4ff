// Ordered argument texts for expanding a message or error text: argument i
// takes the place of the (i+1)-th "%s" of the text.
#ifndef CLIRT_MESSAGE_ARGS_H
#define CLIRT_MESSAGE_ARGS_H

#include <string>
#include <vector>

#pragma GCC visibility push(default)

class CMessageArgs {
 public:
  CMessageArgs() = default;
  CMessageArgs(const std::string& a1);
  CMessageArgs(const std::string& a1, const std::string& a2);
  CMessageArgs(const std::string& a1, const std::string& a2, const std::string& a3);
  CMessageArgs(const std::string& a1, const std::string& a2, const std::string& a3,
               const std::string& a4);
  CMessageArgs(const std::string& a1, const std::string& a2, const std::string& a3,
               const std::string& a4, const std::string& a5);
  CMessageArgs(const std::vector<std::string>& v);

  // Appends s as the last argument.
  void addArg(const std::string& s);
  // Removes every argument.
  void clear();
  // Argument i; i must be below size().
  const std::string& operator[](unsigned int i) const { return m_argList[i]; }
  unsigned int size() const { return static_cast<unsigned int>(m_argList.size()); }

 private:
  std::vector<std::string> m_argList;
};

#pragma GCC visibility pop

#endif  // CLIRT_MESSAGE_ARGS_H
