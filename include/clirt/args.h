// A command's arguments and the command as entered.
#ifndef CLIRT_ARGS_H
#define CLIRT_ARGS_H

#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)

// Ordered name/value pairs; a name may occur more than once. Names compare
// exactly (case-sensitive, no trimming).
class CArgs {
 public:
  // Value of the first pair named name; false (value untouched) when none.
  bool getParamValue(const std::string& name, std::string& value) const;
  bool haveParam(const std::string& name) const;
  // Pair i in insertion order; i must be below getParamCount().
  std::string& getParamValue(unsigned int i);
  std::string& getParamName(unsigned int i);
  unsigned int getParamCount() const;
  // Replaces the value of the first pair named name, else appends.
  void setArg(const std::string& name, const std::string& value);
  // Always appends.
  void addArg(const std::string& name, const std::string& value);
  void clear();
  // "name=value\n" for every pair, unescaped.
  std::string toString() const;

 private:
  std::vector<std::pair<std::string, std::string>> m_params;
};

// The command id, the implementation serving it and its arguments (not owned).
class CInputCmd {
 public:
  CInputCmd() = default;

  std::string& getCmdID() { return m_cmdID; }
  void setCmdID(const std::string& id) { m_cmdID = id; }
  std::string& getCmdImp() { return m_cmdImp; }
  void setCmdImp(const std::string& imp) { m_cmdImp = imp; }
  CArgs* getArgs() { return m_args; }
  void setArgs(CArgs* args) { m_args = args; }

 private:
  std::string m_cmdID;
  std::string m_cmdImp;
  CArgs* m_args = nullptr;
};

#pragma GCC visibility pop

#endif  // CLIRT_ARGS_H
