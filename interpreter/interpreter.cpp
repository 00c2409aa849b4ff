#include <clirt/interpreter.h>

#include "interpreter/interpreter_impl.h"
#include "interpreter/value_text.h"

#include <clirt/debug_kit.h>

#include <stdexcept>
#include <utility>

namespace {

const char kImplEvalWhere[] = "int CInterpreter_impl_SI::eval(const string&, CValue_SI&)";
const char kEvalWhere[] = "int CInterpreter_SI::eval(const string&, CValue_SI&)";

// Log line numbers that hosts grep for: fixed, never the source line.
namespace fixed_line {
constexpr unsigned int kImplEvalFailed = 1532;
constexpr unsigned int kImplException = 1542;
constexpr unsigned int kEvalException = 1583;
}  // namespace fixed_line

}  // namespace

CInterpreter_impl_SI::CInterpreter_impl_SI() : _expreparser(_userSymbols) {}

CInterpreter_impl_SI::CInterpreter_impl_SI(SymtableEntry* table, int count)
    : _expreparser(_userSymbols, table, count) {}

CInterpreter_impl_SI::~CInterpreter_impl_SI() { resetTable(); }

void CInterpreter_impl_SI::useTable(SymtableEntry* table, int count) {
  _expreparser.useTable(table, count);
}

void CInterpreter_impl_SI::resetTable() noexcept {
  _expreparser.clearStacks();
  _userSymbols.clear();
}

int CInterpreter_impl_SI::eval(const std::string& text, CValue_SI& result) {
  CZURDebugKitGuard guard(3, "eval");
  // The value of a statement that ends on a name stays a reference until
  // the list ends or the next statement fails: only the one delivered is
  // copied.
  CValue_SI named;
  bool pending = false;
  // However the list ends, even by a failure while it is reported, the
  // variables go.
  struct Reset {
    CInterpreter_impl_SI& impl;
    ~Reset() { impl.resetTable(); }
  } reset{*this};
  try {
    CLexParser lexer(text);
    std::vector<Token_type_SI> ends{TKSemicolonSi};
    Token_type_SI endTok = TKEndSi;
    for (;;) {
      Token_type_SI next = TKEndSi;
      if (lexer.peekType(next) == -1) {
        deliver(named, pending, result);
        return 0;
      }
      if (next == TKSemicolonSi) {
        CToken_SI semicolon;
        lexer.getToken(semicolon);
        continue;
      }
      CValue_SI value;
      if (_expreparser.evalHeld(lexer, value, &ends, &endTok) != 0) {
        deliver(named, pending, result);
        guard.error(0, kImplEvalWhere, fixed_line::kImplEvalFailed, "%s",
                    "_expreparser.eval() failed.");
        return -1;
      }
      _userSymbols.held().unkeep();
      pending = value.isRef();
      if (!pending) {
        result = std::move(value);
        continue;
      }
      named = std::move(value);
      if (_userSymbols.isVariable(named)) {
        _userSymbols.held().keep(named);
      }
    }
  } catch (const std::exception& e) {
    deliver(named, pending, result);
    guard.error(0, kImplEvalWhere, fixed_line::kImplException, "%s", e.what());
    return -1;
  }
}

void CInterpreter_impl_SI::deliver(CValue_SI& named, bool pending, CValue_SI& result) {
  if (!pending) {
    return;
  }
  _userSymbols.held().settleKept();
  result = CValueText_SI::own(std::move(named));
}

CInterpreter_SI::CInterpreter_SI() : _impl(new CInterpreter_impl_SI()) {}

CInterpreter_SI::CInterpreter_SI(SymtableEntry* table, int count)
    : _impl(new CInterpreter_impl_SI(table, count)) {}

CInterpreter_SI::~CInterpreter_SI() { delete _impl; }

void CInterpreter_SI::useTable(SymtableEntry* table, int count) { _impl->useTable(table, count); }

int CInterpreter_SI::eval(const std::string& text, CValue_SI& result) {
  // Nothing leaves: with memory exhausted even the error line may fail, and
  // the evaluation then fails without it.
  try {
    CZURDebugKitGuard guard(3, "eval");
    try {
      return _impl->eval(text, result);
    } catch (const std::exception& e) {
      _impl->resetTable();
      guard.error(0, kEvalWhere, fixed_line::kEvalException, "%s", e.what());
    }
  } catch (const std::exception&) {
    _impl->resetTable();
  }
  return -1;
}

// Unlike eval, this lets exceptions reach the caller.
bool CInterpreter_SI::evalBool(std::string& text) { return _impl->evalBool(text); }
