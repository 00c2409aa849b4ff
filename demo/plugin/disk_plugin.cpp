// Demo plug-in: the disk commands of a small storage array.
#include "disk_commands.h"

#include <clirt/args.h>
#include <clirt/context.h>
#include <clirt/table.h>

#include <vector>

namespace {

constexpr int kCapacityKind = 1;
constexpr int kTimeKind = 2;
constexpr int kTextKind = 0;
// The disk-busy error the array answers with when a disk cannot be created.
constexpr int kDiskCreateFailed = 1077949002;

struct Disk {
  const char* name;
  const char* capacityMb;  // the array reports capacities in MB
  const char* createdAt;   // seconds since the epoch
  const char* status;
};

const Disk kDisks[] = {
    {"disk01", "1907729", "1700000000", "normal"},
    {"disk02", "953869", "1710000000", "degraded"},
    {"disk03", "3815458", "1690000000", "normal"},
    {"disk04", "476935", "1720000000", "failed"},
    {"disk05", "512", "1730000000", "normal"},
};

CTable* buildDiskTable() {
  std::vector<CTableColumn> columns{
      CTableColumn("name", {kTextKind, 0}),
      CTableColumn("capacity", {kCapacityKind, CTableColumn::MB}),
      CTableColumn("created", {kTimeKind, 0}),
      CTableColumn("status", {kTextKind, 0}),
  };
  auto* table = new CTable("disk", columns);
  for (const Disk& disk : kDisks) {
    table->addRow({CTableCell(disk.name), CTableCell(disk.capacityMb),
                   CTableCell(disk.createdAt), CTableCell(disk.status)});
  }
  return table;
}

}  // namespace

extern "C" int demo_show_disk(CContext& ctx, CInputCmd&, CTable*& table, std::string&) {
  table = buildDiskTable();
  ctx.SetHaveTable(true);
  return 0;
}

// Creating a disk always meets a busy array: the canned response names the
// disk and a state code that the error template maps to a word.
extern "C" int demo_create_disk(CContext&, CInputCmd& cmd, CTable*&, std::string& response) {
  std::string name = "disk09";
  if (cmd.getArgs() != nullptr) {
    cmd.getArgs()->getParamValue("name", name);
  }
  response = name + ",2";
  return kDiskCreateFailed;
}
