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
      m_outerBytes(0) {}

CExperssion_impl_SI::CExperssion_impl_SI(CExperssion_impl_SI& parent, std::size_t pendingArgs,
                                         std::size_t argBytes)
    : m_symTable(parent.m_symTable),
      m_symTableSize(parent.m_symTableSize),
      m_userVars(parent.m_userVars),
      m_callDepth(parent.m_callDepth + parent.m_openParens + 1),
      m_openParens(0),
      m_outerPending(parent.pending() + pendingArgs),
      m_stackBytes(0),
      m_outerBytes(parent.m_outerBytes + parent.m_stackBytes + argBytes) {
  if (m_callDepth > clirt::interp::kMaxNestingDepth) {
    fail("express nesting too deep.");
  }
  checkRoom();
}

void CExperssion_impl_SI::useTable(SymtableEntry* table, int count) {
  m_symTable = table;
  m_symTableSize = count;
}

void CExperssion_impl_SI::clearStacks() {
  value_statck.clear();
  op_stack.clear();
  m_openParens = 0;
  m_stackBytes = 0;
}

int CExperssion_impl_SI::eval(CLexParser& lexer, CValue_SI& result,
                              std::vector<Token_type_SI>* ends, Token_type_SI* endOut) {
  CZURDebugKitGuard guard(3, "eval");
  try {
    return evalThrowing(lexer, result, ends, endOut);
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
      if (processRightParentheses(token, result, ends, endOut, r)) {
        return r;
      }
    } else {
      return processEnd(token, result, ends, endOut);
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
  checkBytes(size);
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

CValue_SI* CExperssion_impl_SI::setUserSymbolValue(const std::string& name, CValue_SI& value) {
  const std::size_t size = CValueText_SI::heldBytes(value);
  CValue_SI* stored = m_userVars.find(name);
  if (stored == nullptr) {
    checkBytes(name.size() + size);
    return m_userVars.add(name, value);
  }
  // A reference that leads back to this variable (a = a, or a longer loop
  // through other names) would leave no value to resolve to: the variable
  // keeps its value.
  if (value.isRef()) {
    value.deRef();
  }
  if (!value.isRef() || !refersTo(value, stored)) {
    const std::size_t before = CValueText_SI::heldBytes(*stored);
    if (size > before) {
      checkBytes(size - before);
    }
    m_userVars.assign(stored, value);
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

CValue_SI CExperssion_impl_SI::tokenToValue(const CToken_SI& token) {
  switch (token.type()) {
    case TKIntSi:
      return CValue_SI(SI_T_INT, token.text());
    case TKDoubleSi:
      return CValue_SI(SI_T_DOUBLE, token.text());
    case TKStringSi:
      return CValue_SI(SI_T_STRING, token.text());
    default:
      fail("invalied value.");
  }
}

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
  std::vector<CValue_SI> args;
  parseFunctionParamters(lexer, args);
  if (f->param_size() > 0 && static_cast<std::size_t>(f->param_size()) != args.size()) {
    fail("paramter check failed.");
  }
  // Set after the arguments ran: an argument may call the same function.
  f->updateExpressImpl(this);
  CValue_SI out = f->invoke(args);
  args.clear();  // freed before the result is counted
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
  std::size_t argBytes = 0;
  for (;;) {
    CExperssion_impl_SI argument(*this, args.size(), argBytes);
    CValue_SI value;
    Token_type_SI endTok = TKEndSi;
    int r = argument.eval(lexer, value, &ends, &endTok);
    if (r != 0 || endTok == TKEndSi) {
      fail("get params failed.");
    }
    const std::size_t size = CValueText_SI::heldBytes(value);
    checkBytes(argBytes + size);
    argBytes += size;
    args.push_back(std::move(value));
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

void CExperssion_impl_SI::calc() {
  if (op_stack.empty()) {
    return;
  }
  // top is not used once a branch may have changed the stack.
  const CToken_SI& top = op_stack.back();
  if (top.type() == TKAssignSi) {
    processTKAssignSi();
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

void CExperssion_impl_SI::processTKAssignSi() {
  CValue_SI right = popValue();
  CValue_SI left = popValue();
  if (!left.isRef()) {
    fail("assign need left value");
  }
  CValue_SI* p = setUserSymbolValue(left.refName(), right);
  storeValue(*p);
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
  while (!op_stack.empty()) {
    calc();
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
  CValue_SI* target = last.resolve();
  if (m_callDepth > 0 && !namesUserVariable(last)) {
    // An argument naming a value that no assignment can change (the host's,
    // a built-in one) passes a reference to it, not a copy of a text that
    // may be long.
    result = CValue_SI(last.m_text, target);
  } else {
    result = *target;
  }
  return 0;
}

bool CExperssion_impl_SI::namesUserVariable(CValue_SI& ref) {
  // References are made by name lookups, so the last one of a resolved
  // chain points at a user variable exactly when its name now finds that
  // value there: variables never move, and one made later of the same name
  // is another value.
  CValue_SI* link = &ref;
  while (link->m_ref->m_type == SI_T_REF) {
    link = link->m_ref;
  }
  return m_userVars.find(link->m_text) == link->m_ref;
}
