// A value's text and target read in place, for the interpreter's operators,
// functions and containers, which would otherwise copy the text at every
// read.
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
  // What a value about to be dropped stands for, as a value of its own: the
  // value a reference chain ends at copied, any other value moved.
  static CValue_SI own(CValue_SI&& v) {
    return v.m_type == SI_T_REF ? CValue_SI(*v.resolve()) : std::move(v);
  }
  // For a reference: a reference to the value its chain ends at, named as
  // the last link of the chain names it (the name of a variable holding
  // that value).
  static CValue_SI endOfChain(CValue_SI& ref) {
    CValue_SI* target = ref.resolve();
    CValue_SI* link = &ref;
    while (link->m_ref != target) {
      link = link->m_ref;
    }
    return CValue_SI(link->m_text, target);
  }

  // CValue_SI(type, text) taking the text instead of a copy.
  static CValue_SI make(Type_SI type, std::string&& text) {
    CValue_SI v;
    v.m_type = type;
    v.m_text = std::move(text);
    return v;
  }

  // asInt() of an int value with that text.
  static long long intOf(const std::string& text);

  static const std::string& name(const CValue_SI& ref) { return ref.m_text; }
  static CValue_SI* target(const CValue_SI& ref) { return ref.m_ref; }
  static std::string& text(CValue_SI& v) { return v.m_text; }
  // v with its text cut to its first length bytes.
  static CValue_SI prefix(const CValue_SI& v, std::size_t length) {
    CValue_SI copy;
    copy.m_type = v.m_type;
    copy.m_text.assign(v.m_text, 0, length);
    copy.m_ref = v.m_ref;
    return copy;
  }
};

#endif  // CLIRT_INTERPRETER_VALUE_TEXT_H
