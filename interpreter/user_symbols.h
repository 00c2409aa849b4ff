// The user variables of one statement list: the names assigned with "=",
// found by name in constant time, with the order they were created in.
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
  // The stored value of name, which keeps its address until clear(); a new
  // variable is created holding null, and created is set.
  CValue_SI* findOrCreate(const std::string& name, bool& created);
  void clear();

  bool empty() const { return m_order.empty(); }
  std::size_t size() const { return m_order.size(); }
  // The names, oldest first.
  std::vector<std::string> names() const;

 private:
  typedef std::unordered_map<std::string, CValue_SI> Table;

  // One node per variable, holding its name and value; nodes never move.
  Table m_table;
  std::vector<const Table::value_type*> m_order;
};

#endif  // CLIRT_INTERPRETER_USER_SYMBOLS_H
