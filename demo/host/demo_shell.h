// The demo host's command shell: parses a command line, finds its function
// in a plug-in, applies the filters named in the arguments and prints the
// result table or the rendered error.
#ifndef CLIRT_DEMO_SHELL_H
#define CLIRT_DEMO_SHELL_H

#include <clirt/context.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class CArgs;
class CFilter;
class CTable;

class DemoShell : public CShell {
 public:
  DemoShell(CContextRep& rep, std::ostream& out);

  int executeCmd(const std::string& line) override;

 private:
  std::vector<std::unique_ptr<CFilter>> filtersFrom(CArgs& args);
  void printTable(const CTable& table);
  void printError(int code, const std::string& response);

  CContextRep& m_rep;
  std::ostream& m_out;
};

#endif  // CLIRT_DEMO_SHELL_H
