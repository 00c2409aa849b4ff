#include "interpreter/user_symbols.h"

#include "interpreter/limits.h"
#include "interpreter/value_text.h"

CValue_SI* CUserSymbols_SI::find(const std::string& name) {
  auto it = m_table.find(name);
  return it == m_table.end() ? nullptr : &it->second;
}

bool CUserSymbols_SI::isVariable(const CValue_SI& ref) {
  // References are made by name lookups, so the end of a chain is a
  // variable's value exactly when its name now finds that value here:
  // variables never move, and a later one of the same name is another value.
  return find(CValueText_SI::name(ref)) == CValueText_SI::target(ref);
}

CValue_SI* CUserSymbols_SI::add(const std::string& name, CValue_SI&& value) {
  // The order slot first: a failure in either container then leaves neither
  // holding the variable.
  m_order.push_back(nullptr);
  Table::iterator placed;
  try {
    placed = m_table.emplace(name, std::move(value)).first;
  } catch (...) {
    m_order.pop_back();
    throw;
  }
  m_order.back() = &*placed;
  m_bytes += clirt::interp::kEntryBytes + placed->first.capacity() +
             CValueText_SI::heldBytes(placed->second);
  return &placed->second;
}

void CUserSymbols_SI::assign(CValue_SI* stored, CValue_SI&& value) {
  const std::size_t before = CValueText_SI::heldBytes(*stored);
  m_held.beforeChange(*stored, true);
  {
    // Moved out and dropped: assigning over the old text would keep its
    // buffer, however short the new one.
    CValue_SI old(std::move(*stored));
  }
  *stored = std::move(value);
  m_bytes = m_bytes - before + CValueText_SI::heldBytes(*stored);
}

void CUserSymbols_SI::append(CValue_SI* stored, const std::string& tail, std::size_t capacity) {
  m_held.beforeChange(*stored, false);
  std::string& text = CValueText_SI::text(*stored);
  const std::size_t before = text.capacity();
  if (text.size() + tail.size() > before) {
    text.reserve(capacity);
  }
  text.append(tail);
  m_bytes = m_bytes - before + text.capacity();
}

std::vector<std::string> CUserSymbols_SI::names() const {
  std::vector<std::string> out;
  out.reserve(m_order.size());
  for (const Table::value_type* entry : m_order) {
    out.push_back(entry->first);
  }
  return out;
}

void CUserSymbols_SI::clear() noexcept {
  m_held.clear();
  // Fresh containers drop the buckets too: clear() would keep them, and
  // every later clear would cost as many steps as the largest list had.
  m_table = Table();
  m_order = std::vector<const Table::value_type*>();
  m_bytes = 0;
}
