// The typed expression interpreter the host evaluates its conditions and
// computed values with.
//
// Every value is a type tag and its value as text; numbers are read from
// the text whenever an operation needs them. A statement list is a series of
// expressions separated by ";", evaluated over three tables of names: the
// variables assigned earlier in the same list, the host's symbol table and
// the built-in constants and functions.
//
// Thread safety: the built-in function objects are shared by every
// interpreter in the process and remember the evaluation that calls them, so
// two evaluations must not run at the same time anywhere in the process,
// not even in different CInterpreter_SI objects.
#ifndef CLIRT_INTERPRETER_H
#define CLIRT_INTERPRETER_H

#include <string>

#pragma GCC visibility push(default)

// Type tag of a value.
enum Type_SI {
  SI_T_INT = 0,       // signed 64-bit integer, decimal text
  SI_T_UINT = 1,      // unsigned 64-bit integer, decimal text
  SI_T_DOUBLE = 2,    // double: a literal's text, or six decimals when computed
  SI_T_STRING = 3,    // the characters themselves
  SI_T_BOOL = 4,      // "true" or "false"
  SI_T_FUNCTION = 5,  // built-in function or operator, empty text
  SI_T_REF = 6,       // reference to a named symbol, the name as text
  SI_T_NULL = 7       // null, empty text
};

// Internal: named here, kept out of the exported interface.
#pragma GCC visibility push(hidden)
class CFunction_SI;
class CExperssion_impl_SI;
class CValueText_SI;
#pragma GCC visibility pop

// One value of the language. Copies are member-wise; a reference's target is
// never owned. Failures throw std::runtime_error with a fixed text.
class CValue_SI {
 public:
  CValue_SI();                                            // null
  CValue_SI(const std::string& s);                        // string
  CValue_SI(std::string&& s);                             // string
  CValue_SI(const char* s);                               // string (not bool)
  CValue_SI(Type_SI t, const std::string& s);             // tag and text as given
  CValue_SI(const std::string& name, CValue_SI* target);  // reference, target may be null
  CValue_SI(const bool& b);                               // bool
  CValue_SI(const long long& v);                          // int
  CValue_SI(const unsigned long long& v);                 // uint
  CValue_SI(const double& v);                             // double, six decimals
  virtual CFunction_SI* asFunction();
  virtual ~CValue_SI();

  CValue_SI(const CValue_SI&) = default;
  CValue_SI& operator=(const CValue_SI&) = default;
  CValue_SI(CValue_SI&&) = default;
  CValue_SI& operator=(CValue_SI&&) = default;

  // The value's own tag is SI_T_REF (nothing is followed).
  bool isRef();
  // The name of a reference; "not ref" for any other value.
  std::string refName();
  // The target of the reference; "unknow symbol " + name when there is none.
  CValue_SI* deRef();
  // The tag of the value a chain of references ends at.
  Type_SI type();
  bool isNull();
  // The text of the value (of the target, for a reference).
  std::string asString();
  long long asInt();
  unsigned long long asUint();
  double asDouble();
  bool asBool();

  static CValue_SI SI_V_TRUE;
  static CValue_SI SI_V_FALSE;
  static CValue_SI SI_V_NULL;

 protected:
  friend class CExperssion_impl_SI;
  friend class CValueText_SI;

  // The value at the end of the reference chain starting here.
  CValue_SI* resolve();

  Type_SI m_type;
  std::string m_text;
  CValue_SI* m_ref;
};

// One entry of the host's symbol table: a NUL-terminated name and its value.
struct SymtableEntry {
  const char* name;
  CValue_SI* value;
};

// Internal: named here, kept out of the exported interface.
#pragma GCC visibility push(hidden)
class CInterpreter_impl_SI;
#pragma GCC visibility pop

// Evaluates statement lists for the host. The host table is used in place:
// the array and its values must outlive their use, and assignments never
// write them.
class CInterpreter_SI {
 public:
  CInterpreter_SI();
  CInterpreter_SI(SymtableEntry* table, int count);
  ~CInterpreter_SI();
  CInterpreter_SI(const CInterpreter_SI&) = delete;
  CInterpreter_SI& operator=(const CInterpreter_SI&) = delete;

  // Replaces the host table for later evaluations.
  void useTable(SymtableEntry* table, int count);
  // Evaluates the statements of text; 0 with the value of the last statement
  // in result, or -1 (logged on module 3). A text without statements leaves
  // result as it was. The value of a statement that ends on a name reaches
  // result only when the list ends: a result that is also a host table value
  // reads as before to the statements after it.
  int eval(const std::string& text, CValue_SI& result);
  // Strips blanks, tabs, CR and LF from both ends of text; when the condition
  // then starts with a "!" operator, removes that character and returns
  // false, otherwise returns true. Throws std::runtime_error for an empty
  // text or a first token that does not lex.
  bool evalBool(std::string& text);

 private:
  CInterpreter_impl_SI* _impl;
};

#pragma GCC visibility pop

#endif  // CLIRT_INTERPRETER_H
