// The interpreter's load-time objects, defined in one unit so that they are
// built in this order (and destroyed in the reverse order): the operator
// texts, the three constants, then the symbol-table singleton.
#include <clirt/interpreter.h>

#include "interpreter/lexer.h"
#include "interpreter/symbol_table.h"

CAllTokenString CLexParser::c2tks;

CValue_SI CValue_SI::SI_V_TRUE(SI_T_BOOL, "true");
CValue_SI CValue_SI::SI_V_FALSE(SI_T_BOOL, "false");
CValue_SI CValue_SI::SI_V_NULL;

namespace {

struct InterpreterStatics {
  InterpreterStatics() { CSymTable::instance(); }
};

const InterpreterStatics initInterpreterStatics;

}  // namespace
