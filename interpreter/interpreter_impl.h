// What a CInterpreter_SI owns: the evaluator and the user variables of the
// statement list being evaluated.
#ifndef CLIRT_INTERPRETER_INTERPRETER_IMPL_H
#define CLIRT_INTERPRETER_INTERPRETER_IMPL_H

#include <clirt/interpreter.h>

#include "interpreter/evaluator.h"

#include <string>

class CInterpreter_impl_SI {
 public:
  CInterpreter_impl_SI();
  CInterpreter_impl_SI(SymtableEntry* table, int count);
  ~CInterpreter_impl_SI();
  CInterpreter_impl_SI(const CInterpreter_impl_SI&) = delete;
  CInterpreter_impl_SI& operator=(const CInterpreter_impl_SI&) = delete;

  void useTable(SymtableEntry* table, int count);
  // Forgets the user variables (and the stacks that may point at them).
  void resetTable() noexcept;
  int eval(const std::string& text, CValue_SI& result);
  bool evalBool(std::string& text);

  const CUserSymbols_SI& userSymbols() const { return _userSymbols; }

 private:
  // Writes the value of the last statement that succeeded into result, when
  // it is still pending as a reference.
  void deliver(CValue_SI& named, bool pending, CValue_SI& result);

  // Built before the evaluator, which keeps a reference to it.
  CUserSymbols_SI _userSymbols;
  CExperssion_impl_SI _expreparser;
};

#endif  // CLIRT_INTERPRETER_INTERPRETER_IMPL_H
