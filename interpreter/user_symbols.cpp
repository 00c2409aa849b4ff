#include "interpreter/user_symbols.h"

#include "interpreter/value_text.h"

CValue_SI* CUserSymbols_SI::find(const std::string& name) {
  auto it = m_table.find(name);
  return it == m_table.end() ? nullptr : &it->second;
}

CValue_SI* CUserSymbols_SI::add(const std::string& name, const CValue_SI& value) {
  auto placed = m_table.emplace(name, value);
  m_order.push_back(&*placed.first);
  m_bytes += name.size() + CValueText_SI::heldBytes(placed.first->second);
  return &placed.first->second;
}

void CUserSymbols_SI::assign(CValue_SI* stored, const CValue_SI& value) {
  const std::size_t before = CValueText_SI::heldBytes(*stored);
  *stored = value;
  m_bytes = m_bytes - before + CValueText_SI::heldBytes(*stored);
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
  m_bytes = 0;
  if (m_order.empty()) {
    return;
  }
  // Fresh containers drop the buckets too: clear() would keep them, and
  // every later clear would cost as many steps as the largest list had.
  m_table = Table();
  m_order = std::vector<const Table::value_type*>();
}
