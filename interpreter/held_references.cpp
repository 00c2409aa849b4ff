#include "interpreter/held_references.h"

#include "interpreter/value_text.h"

#include <string>
#include <utility>

void CHeldReferences_SI::watch(std::vector<CValue_SI>& args, std::size_t index) {
  const CValue_SI* target = CValueText_SI::target(args[index]);
  std::vector<std::size_t>& readers = m_readers[target];
  m_watches.push_back(Watch{&args, index, target, 0});
  try {
    readers.push_back(m_watches.size() - 1);
  } catch (...) {
    m_watches.pop_back();
    throw;
  }
}

void CHeldReferences_SI::release(std::size_t mark) {
  while (m_watches.size() > mark) {
    const Watch& w = m_watches.back();
    if (w.target != nullptr) {
      // Watches go newest first, so this is the newest reader of its target.
      auto it = m_readers.find(w.target);
      it->second.pop_back();
      if (it->second.empty()) {
        m_readers.erase(it);
      }
    } else {
      m_bytes -= w.copied;
    }
    m_watches.pop_back();
  }
}

void CHeldReferences_SI::keep(CValue_SI& value) {
  m_kept = &value;
  m_keptLength = CValueText_SI::text(*CValueText_SI::target(value)).size();
}

void CHeldReferences_SI::unkeep() {
  m_kept = nullptr;
  m_bytes -= m_keptBytes;
  m_keptBytes = 0;
}

void CHeldReferences_SI::settleKept() {
  if (m_kept == nullptr) {
    return;
  }
  *m_kept = CValueText_SI::prefix(*CValueText_SI::target(*m_kept), m_keptLength);
  m_keptBytes = CValueText_SI::heldBytes(*m_kept);
  m_bytes += m_keptBytes;
  m_kept = nullptr;
}

std::size_t CHeldReferences_SI::changeCost(const CValue_SI& target, bool replacing) const {
  std::size_t cost = 0;
  auto it = m_readers.find(&target);
  if (it != m_readers.end()) {
    cost += it->second.size() * CValueText_SI::heldBytes(target);
  }
  if (replacing && m_kept != nullptr && CValueText_SI::target(*m_kept) == &target) {
    cost += CValueText_SI::heldBytes(target);
  }
  return cost;
}

void CHeldReferences_SI::beforeChange(CValue_SI& target, bool replacing) {
  auto it = m_readers.find(&target);
  if (it != m_readers.end()) {
    std::vector<std::size_t>& readers = it->second;
    while (!readers.empty()) {
      Watch& w = m_watches[readers.back()];
      // Built before it is assigned: a failed copy leaves the argument as it was.
      CValue_SI copy(target);
      (*w.args)[w.index] = std::move(copy);
      w.target = nullptr;
      w.copied = CValueText_SI::heldBytes((*w.args)[w.index]);
      m_bytes += w.copied;
      readers.pop_back();
    }
    m_readers.erase(it);
  }
  if (replacing && m_kept != nullptr && CValueText_SI::target(*m_kept) == &target) {
    // The old value goes anyway: the kept value takes it instead of a copy.
    CValue_SI old(std::move(target));
    std::string& text = CValueText_SI::text(old);
    if (text.size() > m_keptLength) {
      text.resize(m_keptLength);
    }
    *m_kept = std::move(old);
    m_keptBytes = CValueText_SI::heldBytes(*m_kept);
    m_bytes += m_keptBytes;
    m_kept = nullptr;
  }
}

void CHeldReferences_SI::clear() noexcept {
  m_watches = std::vector<Watch>();
  m_readers = std::unordered_map<const CValue_SI*, std::vector<std::size_t>>();
  m_kept = nullptr;
  m_keptLength = 0;
  m_keptBytes = 0;
  m_bytes = 0;
}
