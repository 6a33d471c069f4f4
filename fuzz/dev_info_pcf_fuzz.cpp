// Fuzz target: loading the compiled device database zor_dev_info.pcf, then
// every lookup over what was loaded.
//
// Mode byte: bit 0 set, the body is an inflated payload that the harness
// wraps in a valid header (so mutations reach the records and tables); bit 0
// clear, the body is the whole file. Bits 1-3: the print mode.
#include <memory>

#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_dev_info_manager_internal.h"

namespace {

const std::string& database_file() {
  static const std::string path = [] {
    zordev_fuzz::silence_stdout();
    cfg_set_value("ZOR_DEVICE_DB_DIR", zordev_fuzz::scratch_dir());
    return zordev_fuzz::scratch_subdir("programmer") + "/zor_dev_info.pcf";
  }();
  return path;
}

template <typename Lookup>
void look_up_all(int bound, Lookup lookup) {
  for (int value = 0; value < bound; ++value) std::unique_ptr<ZORDEV_DEVICE_INFO> record(lookup(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zordev::dev_info;
  const zordev_fuzz::ModedInput input = zordev_fuzz::split_mode(data, size);
  zordev_fuzz::write_bytes(database_file(),
                           (input.mode & 1) != 0
                               ? zordev_fuzz::compiled_database(kMagic, ZORDEV_DEV_INFO_CSV_MD5, input.data, input.size)
                               : std::vector<uint8_t>(input.data, input.data + input.size));
  std::unique_ptr<ZORDEV_DEV_INFO_MANAGER> manager;
  if (!zordev_fuzz::run_rejecting(
          [&] { manager = std::make_unique<ZORDEV_DEV_INFO_MANAGER>(false, (input.mode >> 1) & 7); }))
    return 0;
  // A database that loaded answers every value in range.
  zordev_fuzz::must_not_report("a lookup in a loaded device database", [&] {
    look_up_all(DEV_FAMILY_MAX,
                [&](int value) { return manager->get_db_by_family(static_cast<DEV_FAMILY_ENUM>(value)); });
    look_up_all(DEV_DEVICE_MAX,
                [&](int value) { return manager->get_db_by_device(static_cast<DEV_DEVICE_ENUM>(value)); });
    look_up_all(DEV_PART_MAX, [&](int value) { return manager->get_db_by_part(value); });
    const ZORDEV_DEV_INFO_MANAGER copy(*manager);
    (void)copy;
  });
  return 0;
}
