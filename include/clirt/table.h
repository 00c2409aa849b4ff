// Result-table model: a named table of columns, each with its header, cell
// type, widths, visibility per display style and cells.
#ifndef CLIRT_TABLE_H
#define CLIRT_TABLE_H

class CTableColumn {
 public:
  // Capacity unit of a column, in steps of 1024.
  enum e_size_unit { B = 0, KB = 1, MB = 2, GB = 3, TB = 4, PB = 5, EB = 6 };

  // Kind: 1 capacity, 2 time, 3 number, anything else text. Unit: for
  // capacity and number an e_size_unit; for time 1 means milliseconds.
  struct ETableCellType {
    int kind;
    int unit;
  };
};

#endif  // CLIRT_TABLE_H
