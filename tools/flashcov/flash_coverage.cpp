// zordev_flash_coverage: how much of the reference tables a Flash Info CSV
// covers. Every distinct ID (all its bytes, up to six) of 8 Mbit or more in a
// reference is mapped, with every ZOR_ALLOW_<ini> setting of the table on,
// through the library's own flash_id_database_mapping; an ID is covered when
// it maps to a record whose size, 4-byte addressing and voltage agree with a
// reference row of that ID. Prints a figure per reference and, for several,
// one for their union, each with its misses; then the records and makers.
//
//   zordev_flash_coverage FLASH_INFO.csv SCRATCH_DIR MIN_PERCENT REFERENCE.csv...
//
// The table is compiled into SCRATCH_DIR/programmer/zor_flash.pcf and loaded
// from there. Exit status: 0, or 1 when a figure is below MIN_PERCENT; 64 bad
// usage; 2 a table or reference that cannot be read.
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
#include "zordev/zordev_flash_check_internal.h"
#include "zordev/zordev_flash_manager.h"

namespace {

constexpr QWORD kSmallestCounted = 1u << 20;  // bytes: 8 Mbit
constexpr int kUsage = 64;
constexpr int kUnreadable = 2;

// Turns on every setting that the table's records are gated by.
bool enable_every_gate(const std::string& flash_info) {
  std::vector<ZORDEV_FLASH_CHECK_RECORD> records;
  if (!zordev::flash_check::read_records(FIO_PATH(flash_info), records)) return false;
  for (const ZORDEV_FLASH_CHECK_RECORD& each : records) cfg_set_value("ZOR_ALLOW_" + each.record.ini, "1");
  return true;
}

// An ID counts unless every row states a size below 8 Mbit: a row that
// states none (the kernel reads it from SFDP) does not rule it out.
bool counted(const std::vector<flash_reference::Row>& rows) {
  for (const flash_reference::Row& row : rows)
    if (row.size_bytes == 0 || row.size_bytes >= kSmallestCounted) return true;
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
  if (!manager.flash_id_database_mapping(false, 0, id.data(), static_cast<DWORD>(id.size()))) return "no record";
  const ZORDEV_SFL_FLASH_INFO& record = manager.get_flash_database()[manager.get_flash_mapping_index(0, false)];
  for (const flash_reference::Row& row : rows)
    if (flash_reference::agrees(record, row)) return "";
  std::vector<const flash_reference::Row*> compared;
  for (const flash_reference::Row& row : rows) compared.push_back(&row);
  std::string why;
  for (const std::string& fact : flash_reference::departures(record, compared))
    if (fact == "size" || fact == "four_byte" || fact == "voltage") why += (why.empty() ? "" : " ") + fact;
  return record.device_name + " differs: " + (why.empty() ? "no one row agrees" : why);
}

struct Figure {
  std::string name;
  size_t total = 0;
  std::vector<std::string> misses;
  double percent() const {
    return total == 0 ? 0.0 : 100.0 * static_cast<double>(total - misses.size()) / static_cast<double>(total);
  }
};

Figure figure_of(const std::string& name, const flash_reference::Table& table, ZORDEV_FLASH_MANAGER& manager) {
  Figure figure{name, 0, {}};
  for (const auto& [id, rows] : table) {
    if (!counted(rows)) continue;
    ++figure.total;
    const std::string miss = miss_of(manager, rows);
    if (!miss.empty()) figure.misses.push_back(id + "  " + miss + "  (" + parts_of(rows) + ")");
  }
  return figure;
}

void print(const Figure& figure) {
  std::printf("coverage of %s: %lu of %lu IDs of 8 Mbit or more (%.1f%%)\n", figure.name.c_str(),
              static_cast<unsigned long>(figure.total - figure.misses.size()),
              static_cast<unsigned long>(figure.total), figure.percent());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FLASH_INFO.csv SCRATCH_DIR MIN_PERCENT REFERENCE.csv...\n", argv[0]);
    return kUsage;
  }
  const std::string flash_info = argv[1];
  const double minimum = std::atof(argv[3]);
  std::vector<std::pair<std::string, flash_reference::Table>> references;
  flash_reference::Table both;
  std::string fault;
  for (int i = 4; i < argc; ++i) {
    references.push_back({argv[i], {}});
    if (!flash_reference::read_table(argv[i], references.back().second, fault) ||
        !flash_reference::read_table(argv[i], both, fault)) {
      std::fprintf(stderr, "zordev_flash_coverage: %s\n", fault.c_str());
      return kUnreadable;
    }
  }
  if (!enable_every_gate(flash_info)) {
    std::fprintf(stderr, "zordev_flash_coverage: cannot read %s\n", flash_info.c_str());
    return kUnreadable;
  }
  const std::filesystem::path scratch(argv[2]);
  std::filesystem::create_directories(scratch / "programmer");
  ZORDEV_FLASH_MANAGER(false, 1, true, false)
      .generate_flash_database(FIO_PATH(flash_info), FIO_PATH((scratch / "programmer" / "zor_flash.pcf").string()));
  cfg_set_value("ZOR_DEVICE_DB_DIR", scratch.string());
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);

  std::vector<Figure> figures;
  for (const auto& [path, table] : references) figures.push_back(figure_of(path, table, manager));
  if (references.size() > 1) figures.push_back(figure_of("their union", both, manager));
  bool enough = true;
  for (const Figure& figure : figures) {
    print(figure);
    for (const std::string& miss : figure.misses) std::printf("  missed %s\n", miss.c_str());
    enough = enough && figure.percent() + 1e-9 >= minimum;
  }
  std::set<std::string> makers;
  for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot)
    makers.insert(manager.get_flash_database()[slot].manufacturer_name);
  std::printf("records: %lu (every gate on), makers: %lu\n", static_cast<unsigned long>(manager.get_flash_count()),
              static_cast<unsigned long>(makers.size()));
  return enough ? 0 : 1;
}
