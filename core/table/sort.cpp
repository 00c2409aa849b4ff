// Row sorting by one column.
#include <clirt/capacity.h>
#include <clirt/table.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The common cell, up to 18 decimal digits and nothing else, read directly:
// strtoll would give the same value, and no overflow is possible. Anything
// else goes through sizeToByte.
bool plainCount(const std::string& text, unsigned long long& count) {
  if (text.empty() || text.size() > 18) {
    return false;
  }
  unsigned long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  count = v;
  return true;
}

bool sortsAsBytes(const CTableColumn& col) {
  return col.cellType.kind == 1 || col.cellType.kind == 3;
}

// Byte counts of a capacity or number column's cells, as sizeToByte gives
// them in the column's unit. Units past TB count bytes: the keys of one
// column share their factor, so the order is that of the counts, and a
// factor of 2^50 or 2^60 would wrap all but tiny counts.
class ByteKeys {
 public:
  explicit ByteKeys(const CTableColumn& col)
      : m_col(col),
        m_unit(col.cellType.unit >= CTableColumn::B && col.cellType.unit <= CTableColumn::TB
                   ? static_cast<CTableColumn::e_size_unit>(col.cellType.unit)
                   : CTableColumn::B),
        m_factor(sizeToByte("1", m_unit)) {}

  unsigned long long operator()(unsigned int row) const {
    const std::string& text = m_col.getCell(static_cast<int>(row)).cellValue;
    unsigned long long count = 0;
    return plainCount(text, count) ? count * m_factor : sizeToByte(text, m_unit);
  }

 private:
  const CTableColumn& m_col;
  CTableColumn::e_size_unit m_unit;
  unsigned long long m_factor;
};

template <class NumCmp, class StrCmp>
void sortRows(const CTableColumn& col, std::vector<unsigned int>& rows) {
  if (!sortsAsBytes(col)) {
    std::sort(rows.begin(), rows.end(), CRowCmpByColumn<NumCmp, StrCmp>(&col));
    return;
  }
  // A key depends on its row alone, so working each out once gives the
  // order that working them out at every comparison gives.
  const ByteKeys key(col);
  std::vector<std::pair<unsigned long long, unsigned int>> keyed;
  keyed.reserve(rows.size());
  for (unsigned int row : rows) {
    keyed.emplace_back(key(row), row);
  }
  const NumCmp cmp;
  std::sort(keyed.begin(), keyed.end(),
            [&cmp](const auto& a, const auto& b) { return cmp(a.first, b.first); });
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    rows[i] = keyed[i].second;
  }
}

}  // namespace

template <class NumCmp, class StrCmp>
bool CRowCmpByColumn<NumCmp, StrCmp>::operator()(unsigned int a, unsigned int b) const {
  if (sortsAsBytes(*m_column)) {
    const ByteKeys key(*m_column);
    return NumCmp()(key(a), key(b));
  }
  return StrCmp()(m_column->getCell(static_cast<int>(a)).cellValue,
                  m_column->getCell(static_cast<int>(b)).cellValue);
}

template class CRowCmpByColumn<std::less<unsigned long long>, std::less<std::string>>;
template class CRowCmpByColumn<std::greater<unsigned long long>, std::greater<std::string>>;

void CTable::sortBy(const std::string& colName, bool ascending) {
  const CTableColumn* col = getCol(colName);
  if (col == nullptr) {
    return;
  }
  if (ascending) {
    sortRows<std::less<unsigned long long>, std::less<std::string>>(*col, existRowIndx);
  } else {
    sortRows<std::greater<unsigned long long>, std::greater<std::string>>(*col, existRowIndx);
  }
}
