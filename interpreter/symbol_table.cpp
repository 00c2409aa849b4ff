#include "interpreter/symbol_table.h"

#include "interpreter/builtins.h"

#include <functional>
#include <stdexcept>

CSymTable* CSymTable::instance() {
  // Built on the first call, which statics.cpp makes at load time after the constants, whose
  // addresses the table stores.
  static CSymTable table;
  return &table;
}

CSymTable::CSymTable() {
  initSysTable();
  initBinOpTable();
}

// The function objects are local statics that finish construction before the table does, so they
// are destroyed after it and its pointers hold for its whole life. A new built-in needs both a
// static object and a row in the list.
void CSymTable::initSysTable() {
  static SI_fun_toDouble toDouble;
  static SI_fun_toInt toInt;
  static SI_fun_toStr toStr;
  static SI_fun_hex hex;
  static SI_fun_subStr subStr;
  static SI_fun_find find;
  static SI_fun_len len;
  static SI_fun_time time;
  static SI_fun_strptime strptime;
  static SI_fun_strftime strftime;
  static SI_fun_timezone timezone;
  static SI_fun_parselocaltime parselocaltime;
  static SI_fun_isdefine isdefine;
  m_sysTable = {
      {"true", &CValue_SI::SI_V_TRUE},
      {"false", &CValue_SI::SI_V_FALSE},
      {"null", &CValue_SI::SI_V_NULL},
      {"double", &toDouble},
      {"int", &toInt},
      {"str", &toStr},
      {"hex", &hex},
      {"substr", &subStr},
      {"find", &find},
      {"len", &len},
      {"time", &time},
      {"strptime", &strptime},
      {"strftime", &strftime},
      {"timezone", &timezone},
      {"parselocaltime", &parselocaltime},
      {"isdefine", &isdefine},
  };
}

void CSymTable::initBinOpTable() {
  static CUOp_Negate_SI negate;
  static CUOp_Not_SI logicalNot;
  static CArithmeticBinaryOp_Impl_SI<std::multiplies<double>, std::multiplies<long long>,
                                     std::multiplies<unsigned long long>>
      mul;
  static CArithmeticBinaryOp_Impl_SI<std::divides<double>, std::divides<long long>,
                                     std::divides<unsigned long long>>
      div;
  static CModulesOP_SI mod;
  static CBOpAdd_SI add;
  static CArithmeticBinaryOp_Impl_SI<std::minus<double>, std::minus<long long>,
                                     std::minus<unsigned long long>>
      sub;
  static CArithmeticBinaryOp_Impl_SI<std::greater<double>, std::greater<long long>,
                                     std::greater<unsigned long long>>
      greater;
  static CArithmeticBinaryOp_Impl_SI<std::greater_equal<double>, std::greater_equal<long long>,
                                     std::greater_equal<unsigned long long>>
      greaterEqual;
  static CArithmeticBinaryOp_Impl_SI<std::less<double>, std::less<long long>,
                                     std::less<unsigned long long>>
      less;
  static CArithmeticBinaryOp_Impl_SI<std::less_equal<double>, std::less_equal<long long>,
                                     std::less_equal<unsigned long long>>
      lessEqual;
  static CEqultOP_SI equal;
  static CNotEqualOP_SI notEqual;
  static CLogicBinaryOP_Impl_SI<std::logical_and<bool>> logicalAnd;
  static CLogicBinaryOP_Impl_SI<std::logical_or<bool>> logicalOr;
  m_opTable = {
      {TKNegateSi, &negate, 5},
      {TKNotSi, &logicalNot, 5},
      {TKMulSi, &mul, 10},
      {TKDivSi, &div, 10},
      {TKModSi, &mod, 10},
      {TKAddSi, &add, 20},
      {TKSubSi, &sub, 20},
      {TKGreaterSi, &greater, 40},
      {TKGreaterEqualSi, &greaterEqual, 40},
      {TKLessSi, &less, 40},
      {TKLessEqualSi, &lessEqual, 40},
      {TKEqualSi, &equal, 50},
      {TKNotEqualSi, &notEqual, 50},
      {TKAndSi, &logicalAnd, 60},
      {TKOrSi, &logicalOr, 70},
      {TKAssignSi, nullptr, 80},
      {TKSelectSi, nullptr, 90},
      {TKQuestionSi, nullptr, 91},
  };
}

// A null pointer means that no built-in has this name. The name "null" itself returns a valid
// pointer, to the null constant.
CValue_SI* CSymTable::getSymbolValue(const std::string& name) {
  for (auto& entry : m_sysTable) {
    if (entry.first.size() == name.size() && entry.first == name) {
      return entry.second;
    }
  }
  return nullptr;
}

// The returned pointer leads into m_opTable and stays valid because the table is not changed after
// construction.
const CSymTable::OPinfo* CSymTable::findOp(Token_type_SI type) const {
  for (const OPinfo& info : m_opTable) {
    if (info.tokenType == type) {
      return &info;
    }
  }
  return nullptr;
}

int CSymTable::getOpPriority(const CToken_SI& tok) {
  const OPinfo* info = findOp(tok.type());
  // Tokens such as parentheses, commas and the end token have no row and end up here, so callers
  // must deal with them before asking for a priority.
  if (info == nullptr) {
    throw std::runtime_error("unknow op.");
  }
  return info->priority;
}

// Null has three causes: no row, a row without an operator, or an operator of the other kind. "!"
// has a row, but its asBinaryOperator is the base version, which returns null.
CBinaryOperator_SI* CSymTable::getBinaryOp(const CToken_SI& tok) {
  const OPinfo* info = findOp(tok.type());
  return (info == nullptr || info->op == nullptr) ? nullptr : info->op->asBinaryOperator();
}

// The lexer has already split the two uses of minus: TKNegateSi finds an operator here, while
// TKSubSi gives null.
CUnaryOperator_SI* CSymTable::getUnaryOp(const CToken_SI& tok) {
  const OPinfo* info = findOp(tok.type());
  return (info == nullptr || info->op == nullptr) ? nullptr : info->op->asUnaryOperator();
}
