// The evaluator of one expression: a value stack and an operator stack fed
// token by token, applying an operator as soon as a looser one follows it.
#ifndef CLIRT_INTERPRETER_EVALUATOR_H
#define CLIRT_INTERPRETER_EVALUATOR_H

#include <clirt/interpreter.h>

#include "interpreter/lexer.h"
#include "interpreter/operators.h"
#include "interpreter/user_symbols.h"

#include <cstddef>
#include <list>
#include <string>
#include <utility>
#include <vector>

class CExperssion_impl_SI {
 public:
  explicit CExperssion_impl_SI(CUserSymbols_SI& userVars);
  CExperssion_impl_SI(CUserSymbols_SI& userVars, SymtableEntry* table, int count);
  CExperssion_impl_SI(const CExperssion_impl_SI&) = delete;
  CExperssion_impl_SI& operator=(const CExperssion_impl_SI&) = delete;

  void useTable(SymtableEntry* table, int count);

  // Evaluates one expression from the lexer's position up to the end of the
  // text or a token of ends; 0 with the value in result, else -1 (an
  // exception is logged on module 3).
  int eval(CLexParser& lexer, CValue_SI& result, std::vector<Token_type_SI>* ends,
           Token_type_SI* endOut);
  int eval(const std::string& text, CValue_SI& result);
  // As eval(lexer, ...) without the scope trace and the catch: failures
  // propagate as std::runtime_error.
  int evalThrowing(CLexParser& lexer, CValue_SI& result, std::vector<Token_type_SI>* ends,
                   Token_type_SI* endOut);

  // User variables, then the host table, then the built-ins.
  CValue_SI* getSymbolValue(const std::string& name);
  CValue_SI* setUserSymbolValue(const std::string& name, CValue_SI& value);

  // Empties both stacks.
  void clearStacks();

  int getPriority(const CToken_SI& tok);
  CBinaryOperator_SI* getBinaryOp(const CToken_SI& tok);
  CUnaryOperator_SI* getUnaryOp(const CToken_SI& tok);

 private:
  // An argument evaluator one nesting level below parent, which holds
  // pendingArgs arguments of the call already, with argBytes bytes of text.
  CExperssion_impl_SI(CExperssion_impl_SI& parent, std::size_t pendingArgs, std::size_t argBytes);

  CValue_SI popValue();
  CValue_SI tokenToValue(const CToken_SI& token);
  void processSymbol(const CToken_SI& token, CLexParser& lexer);
  void parseFunctionParamters(CLexParser& lexer, std::vector<CValue_SI>& args);
  void processMultiOp(const CToken_SI& token);
  void calc();
  void processBinaryOp(const CToken_SI& top);
  void processTKAssignSi();
  void processTKSelectSi();
  bool processRightParentheses(const CToken_SI& token, CValue_SI& result,
                               std::vector<Token_type_SI>* ends, Token_type_SI* endOut, int& r);
  int processEnd(const CToken_SI& token, CValue_SI& result, std::vector<Token_type_SI>* ends,
                 Token_type_SI* endOut);
  int calcRemain(CValue_SI& result);
  void pushOpenParen(const CToken_SI& token);
  // Pushes that add an entry to a stack; both fail at the entry bound.
  void pushValue(CValue_SI value) {
    checkRoom();
    storeValue(std::move(value));
  }
  void pushOperator(const CToken_SI& token) {
    checkRoom();
    op_stack.push_back(token);
  }
  // Pushes a value in place of the operands just popped; fails when its
  // text would take the evaluation beyond its byte budget.
  void storeValue(CValue_SI value);
  void checkRoom() const;
  // Fails unless more bytes of text fit in the evaluation's budget.
  void checkBytes(std::size_t more) const;
  std::size_t pending() const { return m_outerPending + value_statck.size() + op_stack.size(); }
  std::size_t heldBytes() const { return m_outerBytes + m_stackBytes + m_userVars.bytes(); }
  bool refersTo(CValue_SI& value, const CValue_SI* target);
  // Whether a reference whose chain resolves ends at a user variable.
  bool namesUserVariable(CValue_SI& ref);

  std::list<CValue_SI> value_statck;
  std::list<CToken_SI> op_stack;
  SymtableEntry* m_symTable;
  int m_symTableSize;
  CUserSymbols_SI& m_userVars;
  // Nesting of the calls this evaluator's expression sits in, and of the
  // parentheses open on its operator stack.
  int m_callDepth;
  int m_openParens;
  // Entries waiting in the evaluators of the calls this expression sits in:
  // their stacks and the arguments they hold already.
  std::size_t m_outerPending;
  // Bytes of text on value_statck, and held by the evaluators of the calls
  // this expression sits in (their stacks and the arguments they hold).
  std::size_t m_stackBytes;
  std::size_t m_outerBytes;
};

#endif  // CLIRT_INTERPRETER_EVALUATOR_H
