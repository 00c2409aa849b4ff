// The evaluator of one expression: a value stack and an operator stack fed
// token by token, applying an operator as soon as a looser one follows it.
#ifndef CLIRT_INTERPRETER_EVALUATOR_H
#define CLIRT_INTERPRETER_EVALUATOR_H

#include <clirt/interpreter.h>

#include "interpreter/lexer.h"
#include "interpreter/limits.h"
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
  // As eval(lexer, ...), except that a value the expression ends on by name
  // comes back as a reference to it (to the end of its chain), valid while
  // that value is: the caller decides whether it needs a copy.
  int evalHeld(CLexParser& lexer, CValue_SI& held, std::vector<Token_type_SI>* ends,
               Token_type_SI* endOut);
  // As eval(lexer, ...) without the scope trace and the catch: failures
  // propagate as std::runtime_error.
  int evalThrowing(CLexParser& lexer, CValue_SI& result, std::vector<Token_type_SI>* ends,
                   Token_type_SI* endOut);

  // User variables, then the host table, then the built-ins.
  CValue_SI* getSymbolValue(const std::string& name);
  CValue_SI* setUserSymbolValue(const std::string& name, CValue_SI&& value);

  // Empties both stacks.
  void clearStacks() noexcept;
  // Fails unless more bytes fit in the evaluation's budget: for a function
  // about to copy that much.
  void checkBytes(std::size_t more) const;

  int getPriority(const CToken_SI& tok);
  CBinaryOperator_SI* getBinaryOp(const CToken_SI& tok);
  CUnaryOperator_SI* getUnaryOp(const CToken_SI& tok);

 private:
  class CallArguments;

  // An argument evaluator one nesting level below parent.
  explicit CExperssion_impl_SI(CExperssion_impl_SI& parent);

  int evalLogged(CLexParser& lexer, CValue_SI& out, std::vector<Token_type_SI>* ends,
                 Token_type_SI* endOut, bool copyOut);
  // evalThrowing, leaving a value named at the end as a reference.
  int evaluate(CLexParser& lexer, CValue_SI& held, std::vector<Token_type_SI>* ends,
               Token_type_SI* endOut);
  CValue_SI popValue();
  // The literal's value, its text moved out of the token.
  CValue_SI tokenToValue(CToken_SI& token);
  void processSymbol(const CToken_SI& token, CLexParser& lexer);
  void parseFunctionParamters(CLexParser& lexer, std::vector<CValue_SI>& args);
  void processMultiOp(const CToken_SI& token);
  // Applies the top operator; last: it is the expression's last operation.
  void calc(bool last = false);
  void processBinaryOp(const CToken_SI& top);
  void processTKAssignSi(bool last);
  void processTKSelectSi();
  // When the whole expression is "name = name + tail" over a string
  // variable, appends tail to it in place and leaves the variable as the
  // value; otherwise false, with nothing done.
  bool appendInPlace();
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
    checkBytes(clirt::interp::kEntryBytes);
    op_stack.push_back(token);
  }
  // Pushes a value in place of the operands just popped; fails when it
  // would take the evaluation beyond its byte budget.
  void storeValue(CValue_SI value);
  void checkRoom() const;
  std::size_t pending() const {
    return m_outerPending + value_statck.size() + op_stack.size() + m_callArgs;
  }
  // Texts here and in the evaluators of the calls this expression sits in.
  std::size_t textBytes() const { return m_outerBytes + m_stackBytes + m_callArgBytes; }
  std::size_t heldBytes() const {
    return textBytes() + pending() * clirt::interp::kEntryBytes + m_userVars.bytes();
  }
  bool refersTo(CValue_SI& value, const CValue_SI* target);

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
  // The arguments the call this evaluator makes holds so far, and their
  // bytes of text.
  std::size_t m_callArgs;
  std::size_t m_callArgBytes;
};

#endif  // CLIRT_INTERPRETER_EVALUATOR_H
