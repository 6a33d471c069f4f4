// Fuzz target: loading the compiled device database zor_dev_info.pcf, then
// every lookup over what was loaded.
//
// Mode byte: bit 0 set, the body is an inflated payload that the harness
// wraps in a valid header (so mutations reach the records and tables); bit 0
// clear, the body is the whole file. Bits 1-3: the print mode.
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_dev_info_manager_internal.h"

namespace {

const std::string& database_file() {
  static const std::string path = zordev_fuzz::compiled_database_path("zor_dev_info.pcf");
  return path;
}

using zordev_fuzz::DevInfoProbe;

// Table entries are not checked when loading: an entry that names no record
// (neither a record index nor 0xFFFFFFFF) must be refused by its lookup, and
// every other entry must look up without a report.
template <typename Lookup>
void look_up_all(const std::vector<DWORD>& table, Lookup lookup) {
  for (int value = 0; value < static_cast<int>(table.size()); ++value) {
    const DWORD entry = table[static_cast<size_t>(value)];
    if (entry != INVALID_DWORD && entry >= TOTAL_DATABASE_DEVICE) {
      zordev_fuzz::install_throwing_handler();
      try {
        std::unique_ptr<ZORDEV_DEVICE_INFO> record(lookup(value));
        zordev_fuzz::finding("a lookup through an entry past the records was not refused");
      } catch (const ZorInternalError& error) {
        if (error.condition() != std::string("m_index < TOTAL_DATABASE_DEVICE"))
          zordev_fuzz::finding("a lookup through an entry past the records reported \"" + error.condition() + "\"");
      }
      continue;
    }
    zordev_fuzz::must_not_report("a lookup in a loaded device database", [&] {
      std::unique_ptr<ZORDEV_DEVICE_INFO> record(lookup(value));
      if ((record == nullptr) != (entry == INVALID_DWORD)) zordev_fuzz::finding("a lookup missed its record");
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zordev::dev_info;
  const zordev_fuzz::ModedInput input = zordev_fuzz::split_mode(data, size);
  zordev_fuzz::write_bytes(database_file(),
                           (input.mode & 1) != 0
                               ? zordev_fuzz::compiled_database(kMagic, ZORDEV_DEV_INFO_CSV_MD5, input.data, input.size)
                               : std::vector<uint8_t>(input.data, input.data + input.size));
  std::unique_ptr<DevInfoProbe> manager;
  if (!zordev_fuzz::run_rejecting([&] { manager = std::make_unique<DevInfoProbe>(false, (input.mode >> 1) & 7); }))
    return 0;
  // A database that loaded answers every value in range.
  look_up_all(manager->m_family_table,
              [&](int value) { return manager->get_db_by_family(static_cast<DEV_FAMILY_ENUM>(value)); });
  look_up_all(manager->m_device_table,
              [&](int value) { return manager->get_db_by_device(static_cast<DEV_DEVICE_ENUM>(value)); });
  look_up_all(manager->m_part_table, [&](int value) { return manager->get_db_by_part(value); });
  zordev_fuzz::must_not_report("copying a loaded device database", [&] {
    const ZORDEV_DEV_INFO_MANAGER copy(*manager);
    (void)copy;
  });
  return 0;
}
