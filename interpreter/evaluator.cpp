#include "interpreter/evaluator.h"

#include "interpreter/error_text.h"
#include "interpreter/limits.h"
#include "interpreter/symbol_table.h"
#include "interpreter/value_text.h"

#include <clirt/debug_kit.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

const char kEvalWhere[] =
    "int CExperssion_impl_SI::eval(CLexParser&, CValue_SI&, std::vector<Token_type_SI>*, "
    "Token_type_SI*)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kEvalException = 1434;
}  // namespace fixed_line

const char kStackTooDeep[] = "express stack too deep.";
const char kMemoryTooLarge[] = "express memory too large.";

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

}  // namespace

CExperssion_impl_SI::CExperssion_impl_SI(CUserSymbols_SI& userVars)
    : CExperssion_impl_SI(userVars, nullptr, 0) {}

CExperssion_impl_SI::CExperssion_impl_SI(CUserSymbols_SI& userVars, SymtableEntry* table, int count)
    : m_symTable(table),
      m_symTableSize(count),
      m_userVars(userVars),
      m_callDepth(0),
      m_openParens(0),
      m_outerPending(0),
      m_stackBytes(0),
      m_outerBytes(0),
      m_callArgs(0),
      m_callArgBytes(0) {}

CExperssion_impl_SI::CExperssion_impl_SI(CExperssion_impl_SI& parent)
    : m_symTable(parent.m_symTable),
      m_symTableSize(parent.m_symTableSize),
      m_userVars(parent.m_userVars),
      m_callDepth(parent.m_callDepth + parent.m_openParens + 1),
      m_openParens(0),
      m_outerPending(parent.pending()),
      m_stackBytes(0),
      m_outerBytes(parent.textBytes()),
      m_callArgs(0),
      m_callArgBytes(0) {
  if (m_callDepth > clirt::interp::kMaxNestingDepth) {
    fail("express nesting too deep.");
  }
  checkRoom();
}

void CExperssion_impl_SI::useTable(SymtableEntry* table, int count) {
  m_symTable = table;
  m_symTableSize = count;
}

void CExperssion_impl_SI::clearStacks() noexcept {
  value_statck.clear();
  op_stack.clear();
  m_openParens = 0;
  m_stackBytes = 0;
}

int CExperssion_impl_SI::eval(CLexParser& lexer, CValue_SI& result,
                              std::vector<Token_type_SI>* ends, Token_type_SI* endOut) {
  return evalLogged(lexer, result, ends, endOut, true);
}

int CExperssion_impl_SI::evalHeld(CLexParser& lexer, CValue_SI& held,
                                  std::vector<Token_type_SI>* ends, Token_type_SI* endOut) {
  return evalLogged(lexer, held, ends, endOut, false);
}

int CExperssion_impl_SI::evalLogged(CLexParser& lexer, CValue_SI& out,
                                    std::vector<Token_type_SI>* ends, Token_type_SI* endOut,
                                    bool copyOut) {
  CZURDebugKitGuard guard(3, "eval");
  try {
    return copyOut ? evalThrowing(lexer, out, ends, endOut) : evaluate(lexer, out, ends, endOut);
  } catch (const std::exception& e) {
    guard.error(0, kEvalWhere, fixed_line::kEvalException, "%s", e.what());
    return -1;
  }
}

int CExperssion_impl_SI::eval(const std::string& text, CValue_SI& result) {
  CLexParser lexer(text);
  int r = eval(lexer, result, nullptr, nullptr);
  clearStacks();
  return r;
}

int CExperssion_impl_SI::evalThrowing(CLexParser& lexer, CValue_SI& result,
                                      std::vector<Token_type_SI>* ends, Token_type_SI* endOut) {
  CValue_SI held;
  const int r = evaluate(lexer, held, ends, endOut);
  if (r == 0) {
    result = CValueText_SI::own(std::move(held));
  }
  return r;
}

int CExperssion_impl_SI::evaluate(CLexParser& lexer, CValue_SI& held,
                                  std::vector<Token_type_SI>* ends, Token_type_SI* endOut) {
  clearStacks();
  for (;;) {
    CToken_SI token;
    lexer.getToken(token);
    if (token.isValue()) {
      pushValue(tokenToValue(token));
    } else if (token.isSymbol()) {
      processSymbol(token, lexer);
    } else if (token.isUnaryOp()) {
      pushOperator(token);
    } else if (token.isMultiOp()) {
      processMultiOp(token);
    } else if (token.type() == TKLeftParenSi) {
      pushOpenParen(token);
    } else if (token.type() == TKRightParenSi) {
      int r = -1;
      if (processRightParentheses(token, held, ends, endOut, r)) {
        return r;
      }
    } else {
      return processEnd(token, held, ends, endOut);
    }
  }
}

void CExperssion_impl_SI::pushOpenParen(const CToken_SI& token) {
  if (m_callDepth + m_openParens >= clirt::interp::kMaxNestingDepth) {
    fail("express nesting too deep.");
  }
  pushOperator(token);
  ++m_openParens;
}

void CExperssion_impl_SI::checkRoom() const {
  if (pending() >= clirt::interp::kMaxPendingEntries) {
    fail(kStackTooDeep);
  }
}

void CExperssion_impl_SI::checkBytes(std::size_t more) const {
  if (more > clirt::interp::kMaxEvalBytes - std::min(heldBytes(), clirt::interp::kMaxEvalBytes)) {
    fail(kMemoryTooLarge);
  }
}

void CExperssion_impl_SI::storeValue(CValue_SI value) {
  const std::size_t size = CValueText_SI::heldBytes(value);
  checkBytes(size + clirt::interp::kEntryBytes);
  value_statck.push_back(std::move(value));
  m_stackBytes += size;
}

CValue_SI* CExperssion_impl_SI::getSymbolValue(const std::string& name) {
  if (CValue_SI* user = m_userVars.find(name)) {
    return user;
  }
  if (m_symTable != nullptr && m_symTableSize > 0) {
    for (int i = 0; i < m_symTableSize; ++i) {
      const SymtableEntry& entry = m_symTable[i];
      // The first byte settles most mismatches without a full compare.
      if (entry.name != nullptr && entry.name[0] == name.c_str()[0] &&
          name.compare(entry.name) == 0) {
        return entry.value;
      }
    }
  }
  return CSymTable::instance()->getSymbolValue(name);
}

bool CExperssion_impl_SI::refersTo(CValue_SI& value, const CValue_SI* target) {
  CValue_SI* v = &value;
  for (int depth = 0; v->m_type == SI_T_REF; ++depth) {
    if (v->m_ref == target) {
      return true;
    }
    if (v->m_ref == nullptr) {
      return false;
    }
    if (depth >= clirt::interp::kMaxReferenceDepth) {
      throw std::runtime_error("reference chain too deep " + clirt::interp::quoted(value.m_text));
    }
    v = v->m_ref;
  }
  return false;
}

CValue_SI* CExperssion_impl_SI::setUserSymbolValue(const std::string& name, CValue_SI&& value) {
  const std::size_t size = CValueText_SI::heldBytes(value);
  CValue_SI* stored = m_userVars.find(name);
  if (stored == nullptr) {
    checkBytes(clirt::interp::kEntryBytes + name.size() + size);
    return m_userVars.add(name, std::move(value));
  }
  // A reference that leads back to this variable (a = a, or a longer loop
  // through other names) would leave no value to resolve to: the variable
  // keeps its value.
  if (value.isRef()) {
    value.deRef();
  }
  if (!value.isRef() || !refersTo(value, stored)) {
    const std::size_t grows = size + m_userVars.held().changeCost(*stored, true);
    const std::size_t before = CValueText_SI::heldBytes(*stored);
    if (grows > before) {
      checkBytes(grows - before);
    }
    m_userVars.assign(stored, std::move(value));
  }
  return stored;
}

int CExperssion_impl_SI::getPriority(const CToken_SI& tok) {
  return CSymTable::instance()->getOpPriority(tok);
}

CBinaryOperator_SI* CExperssion_impl_SI::getBinaryOp(const CToken_SI& tok) {
  return CSymTable::instance()->getBinaryOp(tok);
}

CUnaryOperator_SI* CExperssion_impl_SI::getUnaryOp(const CToken_SI& tok) {
  return CSymTable::instance()->getUnaryOp(tok);
}

CValue_SI CExperssion_impl_SI::popValue() {
  if (value_statck.empty()) {
    fail("value_statck empty");
  }
  CValue_SI v = std::move(value_statck.back());
  value_statck.pop_back();
  m_stackBytes -= CValueText_SI::heldBytes(v);
  return v;
}

CValue_SI CExperssion_impl_SI::tokenToValue(CToken_SI& token) {
  switch (token.type()) {
    case TKIntSi:
      return CValueText_SI::make(SI_T_INT, token.takeText());
    case TKDoubleSi:
      return CValueText_SI::make(SI_T_DOUBLE, token.takeText());
    case TKStringSi:
      return CValueText_SI::make(SI_T_STRING, token.takeText());
    default:
      fail("invalied value.");
  }
}

// The arguments of the call an evaluator makes, counted in its bounds
// until the call returns; the references among them stop being watched then.
class CExperssion_impl_SI::CallArguments {
 public:
  explicit CallArguments(CExperssion_impl_SI& caller)
      : m_caller(caller), m_mark(caller.m_userVars.held().mark()) {}
  ~CallArguments() {
    m_caller.m_userVars.held().release(m_mark);
    m_caller.m_callArgs = 0;
    m_caller.m_callArgBytes = 0;
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  std::vector<CValue_SI> values;

 private:
  CExperssion_impl_SI& m_caller;
  std::size_t m_mark;
};

void CExperssion_impl_SI::processSymbol(const CToken_SI& token, CLexParser& lexer) {
  const std::string& name = token.text();
  CValue_SI* p = getSymbolValue(name);
  if (p == nullptr) {
    pushValue(CValue_SI(name, nullptr));
    return;
  }
  CFunction_SI* f = p->asFunction();
  if (f == nullptr) {
    pushValue(CValue_SI(name, p));
    return;
  }
  CValue_SI out;
  {
    CallArguments args(*this);
    parseFunctionParamters(lexer, args.values);
    if (f->param_size() > 0 && static_cast<std::size_t>(f->param_size()) != args.values.size()) {
      fail("paramter check failed.");
    }
    // Set after the arguments ran: an argument may call the same function.
    f->updateExpressImpl(this);
    out = f->invoke(args.values);
  }  // the arguments are freed before the result is counted
  pushValue(std::move(out));
}

void CExperssion_impl_SI::parseFunctionParamters(CLexParser& lexer, std::vector<CValue_SI>& args) {
  CZURDebugKitGuard guard(3, "parseFunctionParamters");
  CToken_SI open;
  lexer.getToken(open);
  if (open.type() != TKLeftParenSi) {
    fail("get params failed.");
  }
  std::vector<Token_type_SI> ends{TKCommaSi, TKRightParenSi};
  for (;;) {
    CExperssion_impl_SI argument(*this);
    CValue_SI value;
    Token_type_SI endTok = TKEndSi;
    // A variable named as the argument is read in place; a later argument
    // that changes it turns the argument into a copy of the value it had.
    int r = argument.evalHeld(lexer, value, &ends, &endTok);
    if (r != 0 || endTok == TKEndSi) {
      fail("get params failed.");
    }
    const std::size_t size = CValueText_SI::heldBytes(value);
    checkRoom();
    checkBytes(size + clirt::interp::kEntryBytes);
    const bool readsVariable = value.isRef() && m_userVars.isVariable(value);
    args.push_back(std::move(value));
    ++m_callArgs;
    m_callArgBytes += size;
    if (readsVariable) {
      m_userVars.held().watch(args, args.size() - 1);
    }
    if (endTok == TKRightParenSi) {
      return;
    }
  }
}

void CExperssion_impl_SI::processMultiOp(const CToken_SI& token) {
  while (!op_stack.empty()) {
    const CToken_SI& top = op_stack.back();
    if (!top.isUnaryOp() && !top.isMultiOp()) {
      break;
    }
    int pt = getPriority(top);
    int pk = getPriority(token);
    if (pt > pk) {
      break;
    }
    if (pt == pk && (token.type() == TKAssignSi || token.type() == TKQuestionSi)) {
      break;
    }
    calc();
  }
  pushOperator(token);
}

void CExperssion_impl_SI::calc(bool last) {
  if (op_stack.empty()) {
    return;
  }
  // top is not used once a branch may have changed the stack.
  const CToken_SI& top = op_stack.back();
  if (top.type() == TKAssignSi) {
    processTKAssignSi(last);
  } else if (top.isBinaryOp()) {
    processBinaryOp(top);
  } else if (top.isUnaryOp()) {
    CValue_SI v = popValue();
    storeValue(getUnaryOp(top)->calc(std::move(v)));
  } else if (top.type() == TKSelectSi) {
    processTKSelectSi();
  } else {
    fail("express error");
  }
  op_stack.pop_back();
}

void CExperssion_impl_SI::processBinaryOp(const CToken_SI& top) {
  CValue_SI right = popValue();
  CValue_SI left = popValue();
  storeValue(getBinaryOp(top)->calc(std::move(left), std::move(right)));
}

void CExperssion_impl_SI::processTKAssignSi(bool last) {
  CValue_SI right = popValue();
  CValue_SI left = popValue();
  if (!left.isRef()) {
    fail("assign need left value");
  }
  const std::string& name = left.m_text;
  CValue_SI* p = setUserSymbolValue(name, std::move(right));
  if (last) {
    // Ending the expression, the value is the variable, read in place by
    // the caller. A variable holding a reference passes that reference on:
    // one more link would make its chain longer than the one assigned.
    storeValue(p->isRef() ? CValue_SI(*p) : CValue_SI(name, p));
    return;
  }
  // What follows could change the variable before its value is read.
  checkBytes(CValueText_SI::heldBytes(*p) + clirt::interp::kEntryBytes);
  storeValue(CValue_SI(*p));
}

bool CExperssion_impl_SI::appendInPlace() {
  if (op_stack.size() != 2 || value_statck.size() != 3 || op_stack.front().type() != TKAssignSi ||
      op_stack.back().type() != TKAddSi) {
    return false;
  }
  auto it = value_statck.begin();
  CValue_SI& name = *it++;
  CValue_SI& left = *it++;
  CValue_SI& tail = *it;
  if (!name.isRef() || !left.isRef()) {
    return false;
  }
  CValue_SI* stored = m_userVars.find(name.m_text);
  if (stored == nullptr || left.m_ref != stored || stored->m_type != SI_T_STRING) {
    return false;
  }
  // Anything "+" would fail on, or not append, takes the ordinary way.
  const CValue_SI* right = &tail;
  for (int depth = 0; right != nullptr && right->m_type == SI_T_REF; ++depth) {
    right = depth < clirt::interp::kMaxReferenceDepth ? right->m_ref : nullptr;
  }
  const std::string& text = stored->m_text;
  if (right == nullptr || right->m_type != SI_T_STRING ||
      text.size() + right->m_text.size() > clirt::interp::kMaxStringBytes) {
    return false;
  }
  CZURDebugKitGuard trace(3, "calc");
  const std::size_t needed = text.size() + right->m_text.size();
  const std::size_t capacity =
      needed > text.capacity() ? std::max(needed, 2 * text.capacity()) : text.capacity();
  checkBytes(capacity - text.capacity() + m_userVars.held().changeCost(*stored, false));
  m_userVars.append(stored, right->m_text, capacity);
  CValue_SI result(name.m_text, stored);
  value_statck.clear();
  m_stackBytes = 0;
  op_stack.clear();
  storeValue(std::move(result));
  return true;
}

void CExperssion_impl_SI::processTKSelectSi() {
  op_stack.pop_back();  // the ":"
  if (op_stack.empty() || op_stack.back().type() != TKQuestionSi) {
    fail("select express error.");
  }
  CValue_SI otherwise = popValue();
  CValue_SI then = popValue();
  CValue_SI condition = popValue();
  storeValue(condition.asBool() ? std::move(then) : std::move(otherwise));
}

bool CExperssion_impl_SI::processRightParentheses(const CToken_SI& token, CValue_SI& result,
                                                  std::vector<Token_type_SI>* ends,
                                                  Token_type_SI* endOut, int& r) {
  if (m_openParens == 0 && ends != nullptr &&
      std::find(ends->begin(), ends->end(), token.type()) != ends->end()) {
    // It ends the expression: calcRemain applies what is pending, knowing
    // which operation is the last.
    r = processEnd(token, result, ends, endOut);
    return true;
  }
  while (!op_stack.empty()) {
    if (op_stack.back().type() == TKLeftParenSi) {
      op_stack.pop_back();
      --m_openParens;
      return false;
    }
    calc();
  }
  r = processEnd(token, result, ends, endOut);
  return true;
}

int CExperssion_impl_SI::processEnd(const CToken_SI& token, CValue_SI& result,
                                    std::vector<Token_type_SI>* ends, Token_type_SI* endOut) {
  // The end of the text is accepted even when ends does not list it; endOut lets the caller tell
  // it from a listed token.
  if (token.type() == TKEndSi) {
    if (endOut != nullptr) {
      *endOut = TKEndSi;
    }
    return calcRemain(result);
  }
  if (ends == nullptr) {
    return -1;
  }
  if (std::find(ends->begin(), ends->end(), token.type()) == ends->end()) {
    return -1;
  }
  if (endOut != nullptr) {
    *endOut = token.type();
  }
  return calcRemain(result);
}

int CExperssion_impl_SI::calcRemain(CValue_SI& result) {
  appendInPlace();
  while (!op_stack.empty()) {
    calc(op_stack.size() == 1);
  }
  if (value_statck.empty()) {
    result = CValue_SI::SI_V_NULL;
    return 0;
  }
  if (value_statck.size() > 1) {
    return -1;
  }
  CValue_SI& last = value_statck.back();
  if (!last.isRef()) {
    // Nothing reads the stack after its end: the value is moved out.
    result = popValue();
    return 0;
  }
  // Resolved before result is written, so a failure leaves result as it was.
  result = CValueText_SI::endOfChain(last);
  return 0;
}
