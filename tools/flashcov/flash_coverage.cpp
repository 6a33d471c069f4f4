// zordev_flash_coverage: how much of the reference tables a Flash Info CSV
// covers. Every distinct JEDEC ID of 8 Mbit or more in the reference is
// mapped, with every ZOR_ALLOW_<ini> setting of the table on, through the
// library's own flash_id_database_mapping; an ID is covered when it maps to a
// record whose size, 4-byte addressing and voltage agree with a reference row
// of that ID. Prints the figure, the records and makers, and every miss.
//
//   zordev_flash_coverage FLASH_INFO.csv REFERENCE.csv SCRATCH_DIR [MIN_PERCENT]
//
// The table is compiled into SCRATCH_DIR/programmer/zor_flash.pcf and loaded
// from there. Exit status: 0, or 1 below MIN_PERCENT; 64 bad usage; 2 a table
// or reference that cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "flash_reference.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_fio.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_manager.h"

namespace {

constexpr QWORD kSmallestCounted = 1u << 20;  // 8 Mbit
constexpr int kUsage = 64;
constexpr int kUnreadable = 2;

// Turns on every setting that the table's records are gated by.
bool enable_every_gate(const std::string& flash_info) {
  std::vector<ZORDEV_FLASH_CHECK_RECORD> records;
  if (!ZORDEV_FLASH_CHECK::read_records(FIO_PATH(flash_info), records)) return false;
  for (const ZORDEV_FLASH_CHECK_RECORD& each : records) cfg_set_value("ZOR_ALLOW_" + each.record.ini, "1");
  return true;
}

bool counted(const std::vector<flash_reference::Row>& rows) {
  for (const flash_reference::Row& row : rows)
    if (row.size_bytes >= kSmallestCounted) return true;
  return false;
}

std::string parts_of(const std::vector<flash_reference::Row>& rows) {
  std::set<std::string> parts;
  for (const flash_reference::Row& row : rows) parts.insert(row.part);
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

// "" when covered, else why not.
std::string miss_of(ZORDEV_FLASH_MANAGER& manager, const std::vector<flash_reference::Row>& rows) {
  std::vector<BYTE> id = rows.front().id;
  id.resize(std::min<size_t>(id.size(), 3));
  if (!manager.flash_id_database_mapping(false, 0, id.data(), static_cast<DWORD>(id.size()))) return "no record";
  const ZORDEV_SFL_FLASH_INFO& record = manager.get_flash_database()[manager.get_flash_mapping_index(0, false)];
  for (const flash_reference::Row& row : rows)
    if (flash_reference::agrees(record, row)) return "";
  std::string why;
  for (const std::string& fact : flash_reference::departures(record, rows))
    if (fact != "erase") why += (why.empty() ? "" : " ") + fact;
  return record.device_name + " differs: " + (why.empty() ? "no one row agrees" : why);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s FLASH_INFO.csv REFERENCE.csv SCRATCH_DIR [MIN_PERCENT]\n", argv[0]);
    return kUsage;
  }
  const std::string flash_info = argv[1];
  const double minimum = argc == 5 ? std::atof(argv[4]) : 0.0;
  flash_reference::Table table;
  std::string fault;
  if (!flash_reference::read_table(argv[2], table, fault) || !enable_every_gate(flash_info)) {
    std::fprintf(stderr, "zordev_flash_coverage: %s\n", fault.empty() ? ("cannot read " + flash_info).c_str() : fault.c_str());
    return kUnreadable;
  }
  const std::filesystem::path scratch(argv[3]);
  std::filesystem::create_directories(scratch / "programmer");
  ZORDEV_FLASH_MANAGER(false, 1, true, false)
      .generate_flash_database(FIO_PATH(flash_info), FIO_PATH((scratch / "programmer" / "zor_flash.pcf").string()));
  cfg_set_value("ZOR_DEVICE_DB_DIR", scratch.string());
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);

  size_t total = 0;
  std::vector<std::string> misses;
  for (const auto& [id, rows] : table) {
    if (!counted(rows)) continue;
    ++total;
    const std::string miss = miss_of(manager, rows);
    if (!miss.empty()) misses.push_back(id + "  " + miss + "  (" + parts_of(rows) + ")");
  }
  std::set<std::string> makers;
  for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot)
    makers.insert(manager.get_flash_database()[slot].manufacturer_name);
  const size_t covered = total - misses.size();
  const double percent = total == 0 ? 0.0 : 100.0 * static_cast<double>(covered) / static_cast<double>(total);
  std::printf("coverage: %lu of %lu reference JEDEC IDs of 8 Mbit or more (%.1f%%)\n",
              static_cast<unsigned long>(covered), static_cast<unsigned long>(total), percent);
  std::printf("records: %lu (every gate on), makers: %lu\n", static_cast<unsigned long>(manager.get_flash_count()),
              static_cast<unsigned long>(makers.size()));
  std::printf("missed: %lu\n", static_cast<unsigned long>(misses.size()));
  for (const std::string& miss : misses) std::printf("  %s\n", miss.c_str());
  return percent + 1e-9 < minimum ? 1 : 0;
}
