// The process-wide tables of the interpreter: built-in names (constants and
// functions) and operators with their binding priorities.
#ifndef CLIRT_INTERPRETER_SYMBOL_TABLE_H
#define CLIRT_INTERPRETER_SYMBOL_TABLE_H

#include <clirt/interpreter.h>

#include "interpreter/lexer.h"
#include "interpreter/operators.h"

#include <string>
#include <utility>
#include <vector>

class CSymTable {
 public:
  struct OPinfo {
    OPinfo(Token_type_SI t, CFunction_SI* o, int p) : tokenType(t), op(o), priority(p) {}
    Token_type_SI tokenType;
    CFunction_SI* op;  // null for "=", ":" and "?"
    int priority;      // lower binds tighter
  };

  static CSymTable* instance();

  // The built-in of that exact name, or null.
  CValue_SI* getSymbolValue(const std::string& name);
  // Throws "unknow op." for a token type without an entry.
  int getOpPriority(const CToken_SI& tok);
  CBinaryOperator_SI* getBinaryOp(const CToken_SI& tok);
  CUnaryOperator_SI* getUnaryOp(const CToken_SI& tok);

 private:
  CSymTable();
  CSymTable(const CSymTable&) = delete;
  CSymTable& operator=(const CSymTable&) = delete;

  void initSysTable();
  void initBinOpTable();
  const OPinfo* findOp(Token_type_SI type) const;

  std::vector<std::pair<std::string, CValue_SI*>> m_sysTable;
  std::vector<OPinfo> m_opTable;
};

#endif  // CLIRT_INTERPRETER_SYMBOL_TABLE_H
