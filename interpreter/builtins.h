// The built-in functions of the expression language. One object of each is
// registered by name in the symbol table; a call evaluates the arguments,
// checks their number when the function's count is above 0 and invokes it.
#ifndef CLIRT_INTERPRETER_BUILTINS_H
#define CLIRT_INTERPRETER_BUILTINS_H

#include "interpreter/operators.h"

#define CLIRT_SI_BUILTIN(name, count)                        \
  class name : public CFunction_SI {                         \
   public:                                                   \
    name() : CFunction_SI(count) {}                          \
    CValue_SI invoke(std::vector<CValue_SI>& args) override; \
  }

// double(x): x as a computed double.
CLIRT_SI_BUILTIN(SI_fun_toDouble, 1);
// int(x): numbers truncated, numeric texts kept as written, otherwise null.
CLIRT_SI_BUILTIN(SI_fun_toInt, 1);
// str(x): x's text as a string.
CLIRT_SI_BUILTIN(SI_fun_toStr, 1);
// hex(x): "0x" and the upper-case hex digits of int(x), or null.
CLIRT_SI_BUILTIN(SI_fun_hex, 1);
// substr(s, start [, count]); a negative start counts from the end.
CLIRT_SI_BUILTIN(SI_fun_subStr, -1);
// find(s, t [, start]): position of t in s, or null.
CLIRT_SI_BUILTIN(SI_fun_find, -1);
// len(s): the byte length of a string, otherwise null.
CLIRT_SI_BUILTIN(SI_fun_len, 1);
// time(): now, in epoch seconds.
CLIRT_SI_BUILTIN(SI_fun_time, 0);
// timezone(): seconds west of UTC of local standard time.
CLIRT_SI_BUILTIN(SI_fun_timezone, 0);
// strptime(text, format): the text read as UTC, or null.
CLIRT_SI_BUILTIN(SI_fun_strptime, 2);
// parselocaltime(text, format): the text read as local time, or null.
CLIRT_SI_BUILTIN(SI_fun_parselocaltime, 2);
// strftime(time, format): the time written as UTC, or null.
CLIRT_SI_BUILTIN(SI_fun_strftime, 2);
// isdefine(name): whether the calling evaluation knows the name.
CLIRT_SI_BUILTIN(SI_fun_isdefine, 1);

#undef CLIRT_SI_BUILTIN

#endif  // CLIRT_INTERPRETER_BUILTINS_H
