// The host table the interpreter fuzz targets evaluate over: one value of
// every type, references among them included.
#ifndef CLIRT_FUZZ_INTERP_FUZZ_HOST_H
#define CLIRT_FUZZ_INTERP_FUZZ_HOST_H

#include <clirt/interpreter.h>

#include "interpreter/interpreter_impl.h"
#include "interpreter/symbol_table.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

struct FuzzHost {
  FuzzHost()
      : i(SI_T_INT, "-42"),
        u(SI_T_UINT, "18446744073709551615"),
        d(SI_T_DOUBLE, "2.5"),
        s("normal"),
        b(true),
        n(),
        f(SI_T_FUNCTION, ""),
        r("i", &i),
        rr("r", &r),
        dangling("gone", nullptr),
        fn("len", CSymTable::instance()->getSymbolValue("len")),
        entries{{"i", &i},   {"u", &u},   {"d", &d},          {"s", &s},
                {"b", &b},   {"n", &n},   {"f", &f},          {"r", &r},
                {"rr", &rr}, {"dangling", &dangling}, {"fn", &fn}, {"empty", nullptr},
                {nullptr, &i}} {}

  CValue_SI i, u, d, s, b, n, f, r, rr, dangling, fn;
  SymtableEntry entries[13];
};

// Runs one text through eval and evalBool; aborts on a broken promise:
// eval gives only 0 or -1, lets nothing escape and leaves no user variable.
inline void fuzzOneText(const std::string& text) {
  static FuzzHost host;
  static CInterpreter_impl_SI impl(host.entries, 13);
  CValue_SI result;
  int rc = impl.eval(text, result);
  if ((rc != 0 && rc != -1) || !impl.userSymbols().empty()) {
    std::fprintf(stderr, "eval broke its contract: rc %d\n", rc);
    std::abort();
  }
  CInterpreter_SI facade(host.entries, 13);
  std::string condition = text;
  try {
    facade.evalBool(condition);
  } catch (const std::runtime_error&) {
    // evalBool reports failures by throwing.
  }
}

#endif  // CLIRT_FUZZ_INTERP_FUZZ_HOST_H
