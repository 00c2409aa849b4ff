// The user variables of one statement list: the names assigned with "=",
// found by name in constant time, with the order they were created in, the
// bytes they take and the references to them that the evaluation holds.
#ifndef CLIRT_INTERPRETER_USER_SYMBOLS_H
#define CLIRT_INTERPRETER_USER_SYMBOLS_H

#include <clirt/interpreter.h>

#include "interpreter/held_references.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CUserSymbols_SI {
 public:
  CUserSymbols_SI() = default;
  CUserSymbols_SI(const CUserSymbols_SI&) = delete;
  CUserSymbols_SI& operator=(const CUserSymbols_SI&) = delete;

  // The stored value of name, or null when no variable has that name.
  CValue_SI* find(const std::string& name);
  // Whether ref, a reference to the end of its chain, names the stored
  // value of a variable (and not a host or built-in value).
  bool isVariable(const CValue_SI& ref);
  // A new variable holding value (name must be new); its stored value keeps
  // its address until clear(). A failure adds nothing.
  CValue_SI* add(const std::string& name, CValue_SI&& value);
  // Replaces a stored value that find() or add() returned; its old text is
  // freed unless a held reference takes it.
  void assign(CValue_SI* stored, CValue_SI&& value);
  // Appends tail to a stored string, growing its text to capacity bytes
  // first when it needs more room.
  void append(CValue_SI* stored, const std::string& tail, std::size_t capacity);
  void clear() noexcept;

  CHeldReferences_SI& held() { return m_held; }

  bool empty() const { return m_order.empty(); }
  std::size_t size() const { return m_order.size(); }
  // What the variables and the held references take: texts, names and a
  // fixed cost for each variable.
  std::size_t bytes() const { return m_bytes + m_held.bytes(); }
  // The names, oldest first.
  std::vector<std::string> names() const;

 private:
  typedef std::unordered_map<std::string, CValue_SI> Table;

  // One node per variable, holding its name and value; nodes never move.
  Table m_table;
  std::vector<const Table::value_type*> m_order;
  CHeldReferences_SI m_held;
  std::size_t m_bytes = 0;
};

#endif  // CLIRT_INTERPRETER_USER_SYMBOLS_H
