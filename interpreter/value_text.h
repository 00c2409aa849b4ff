// A value's text read in place, for the interpreter's operators, functions
// and containers, which would otherwise copy it at every read.
#ifndef CLIRT_INTERPRETER_VALUE_TEXT_H
#define CLIRT_INTERPRETER_VALUE_TEXT_H

#include <clirt/interpreter.h>

#include <cstddef>
#include <string>
#include <utility>

class CValueText_SI {
 public:
  // The bytes the value's own text takes (a reference's text is its name),
  // as an evaluation counts them.
  static std::size_t heldBytes(const CValue_SI& v) { return v.m_text.capacity(); }
  // The text of the value a reference chain ends at: asString() without
  // the copy, failing as it does.
  static const std::string& of(CValue_SI& v) { return v.resolve()->m_text; }
  // asString() of a value about to be dropped: its own text is moved out.
  static std::string take(CValue_SI& v) {
    return v.m_type == SI_T_REF ? of(v) : std::move(v.m_text);
  }
};

#endif  // CLIRT_INTERPRETER_VALUE_TEXT_H
