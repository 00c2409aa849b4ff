/*
 * Keeps name and value pairs in insertion order; addArg lets a name repeat, and lookups by name
 * stop at the first match.
 */
#include <clirt/args.h>

#include <algorithm>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

Params::const_iterator findFirst(const Params& params, const std::string& name) {
  return std::find_if(params.begin(), params.end(),
                      [&name](const auto& pair) { return pair.first == name; });
}

}  // namespace

// Leaves value untouched when the name is absent.
bool CArgs::getParamValue(const std::string& name, std::string& value) const {
  auto it = findFirst(m_params, name);
  if (it == m_params.end()) {
    return false;
  }
  value = it->second;
  return true;
}

bool CArgs::haveParam(const std::string& name) const {
  return findFirst(m_params, name) != m_params.end();
}

// i must be below getParamCount(), as operator[] checks no range; the reference may dangle once
// the list grows or is cleared.
std::string& CArgs::getParamValue(unsigned int i) { return m_params[i].second; }

std::string& CArgs::getParamName(unsigned int i) { return m_params[i].first; }

unsigned int CArgs::getParamCount() const { return static_cast<unsigned int>(m_params.size()); }

// Changes the first match in place, or appends: with a=1, a=2, setting a to 3 gives a=3, a=2.
void CArgs::setArg(const std::string& name, const std::string& value) {
  for (auto& pair : m_params) {
    if (pair.first == name) {
      pair.second = value;
      return;
    }
  }
  m_params.emplace_back(name, value);
}

void CArgs::addArg(const std::string& name, const std::string& value) {
  m_params.emplace_back(name, value);
}

void CArgs::clear() { m_params.clear(); }

std::string CArgs::toString() const {
  std::string text;
  for (const auto& pair : m_params) {
    text += pair.first;
    text += '=';
    text += pair.second;
    text += '\n';
  }
  return text;
}
