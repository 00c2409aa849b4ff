#include "interpreter/user_symbols.h"

CValue_SI* CUserSymbols_SI::find(const std::string& name) {
  auto it = m_table.find(name);
  return it == m_table.end() ? nullptr : &it->second;
}

CValue_SI* CUserSymbols_SI::findOrCreate(const std::string& name, bool& created) {
  auto placed = m_table.try_emplace(name);
  created = placed.second;
  if (created) {
    m_order.push_back(&*placed.first);
  }
  return &placed.first->second;
}

std::vector<std::string> CUserSymbols_SI::names() const {
  std::vector<std::string> out;
  out.reserve(m_order.size());
  for (const Table::value_type* entry : m_order) {
    out.push_back(entry->first);
  }
  return out;
}

void CUserSymbols_SI::clear() {
  if (m_order.empty()) {
    return;
  }
  // Fresh containers drop the buckets too: clear() would keep them, and
  // every later clear would cost as many steps as the largest list had.
  m_table = Table();
  m_order = std::vector<const Table::value_type*>();
}
