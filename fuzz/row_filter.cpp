// A regular-expression row filter over random cells. Input: the pattern,
// then the cells, each ended by a NUL byte. The surviving rows must be an
// order-preserving subset of the rows before, exactly those whose cell the
// condition accepts, and no cell may change.
#include <clirt/row_filters.h>
#include <clirt/table.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> splitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(static_cast<char>(data[i]));
    }
  }
  parts.push_back(part);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) {
    return 0;
  }
  const std::vector<std::string> parts = splitAtNul(data, size);
  const std::string& pattern = parts[0];

  CTableColumn key("Key", {3, 0}, -1);
  CTableColumn cells(" Cell ", {0, 0}, -1);
  for (size_t i = 1; i < parts.size(); ++i) {
    key.addCell(CTableCell(std::to_string(i - 1)));
    cells.addCell(CTableCell(parts[i]));
  }
  CTable table("fuzz", {key, cells});
  table.sortBy("Key", false);  // a row order other than the cells' own
  const std::vector<unsigned int> before = table.getExistRowIndx();

  CRegexConditaion check("Cell", pattern);
  CRowFilter filter(new CRegexConditaion("Cell", pattern));
  filter.filterTable(table);

  const std::vector<unsigned int>& after = table.getExistRowIndx();
  size_t next = 0;
  for (unsigned int row : before) {
    const bool kept = next < after.size() && after[next] == row;
    if (kept != check.isMatch(table, static_cast<int>(row))) {
      std::abort();
    }
    next += kept ? 1 : 0;
  }
  if (next != after.size()) {
    std::abort();  // a survivor out of order or not from the rows before
  }
  const CTableColumn* col = table.getCol(std::string("Cell"));
  if (col == nullptr || col->getSize() != static_cast<int>(parts.size() - 1)) {
    std::abort();
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    if (col->getCell(static_cast<int>(i - 1)).cellValue != parts[i]) {
      std::abort();
    }
  }
  return 0;
}
