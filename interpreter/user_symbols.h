// The user variables of one statement list: the names assigned with "=",
// found by name in constant time, with the order they were created in and
// the bytes of text they hold.
#ifndef CLIRT_INTERPRETER_USER_SYMBOLS_H
#define CLIRT_INTERPRETER_USER_SYMBOLS_H

#include <clirt/interpreter.h>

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
  // A new variable holding value (name must be new); its stored value keeps
  // its address until clear().
  CValue_SI* add(const std::string& name, const CValue_SI& value);
  // Replaces a stored value that find() or add() returned.
  void assign(CValue_SI* stored, const CValue_SI& value);
  void clear();

  bool empty() const { return m_order.empty(); }
  std::size_t size() const { return m_order.size(); }
  // The bytes of the names and of the stored values' texts.
  std::size_t bytes() const { return m_bytes; }
  // The names, oldest first.
  std::vector<std::string> names() const;

 private:
  typedef std::unordered_map<std::string, CValue_SI> Table;

  // One node per variable, holding its name and value; nodes never move.
  Table m_table;
  std::vector<const Table::value_type*> m_order;
  std::size_t m_bytes = 0;
};

#endif  // CLIRT_INTERPRETER_USER_SYMBOLS_H
