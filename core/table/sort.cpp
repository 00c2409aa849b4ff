// Row sorting by one column.
#include <clirt/capacity.h>
#include <clirt/table.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

bool sortsAsBytes(const CTableColumn& col) { return col.cellType.kind == 1 || col.cellType.kind == 3; }

// Byte count of a capacity or number cell. Units past TB sort by the count
// alone: the keys of one column share their factor, so the order is that of
// the counts, and a factor of 2^50 or 2^60 would wrap all but tiny counts.
unsigned long long byteKey(const CTableColumn& col, unsigned int row) {
  const int unit = col.cellType.unit;
  const CTableColumn::e_size_unit u = unit >= CTableColumn::B && unit <= CTableColumn::TB
                                          ? static_cast<CTableColumn::e_size_unit>(unit)
                                          : CTableColumn::B;
  return sizeToByte(col.getCell(static_cast<int>(row)).cellValue, u);
}

template <class NumCmp, class StrCmp>
void sortRows(const CTableColumn& col, std::vector<unsigned int>& rows) {
  if (!sortsAsBytes(col)) {
    std::sort(rows.begin(), rows.end(), CRowCmpByColumn<NumCmp, StrCmp>(&col));
    return;
  }
  // A key depends on its row alone, so working each out once gives the
  // order that working them out at every comparison gives.
  std::vector<std::pair<unsigned long long, unsigned int>> keyed;
  keyed.reserve(rows.size());
  for (unsigned int row : rows) {
    keyed.emplace_back(byteKey(col, row), row);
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
    return NumCmp()(byteKey(*m_column, a), byteKey(*m_column, b));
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
