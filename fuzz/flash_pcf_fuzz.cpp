// Fuzz target: loading the compiled flash database zor_flash.pcf (with or
// without a user-defined flash in slot 0), then mapping a chain of devices
// and every per-device query.
//
// Mode byte: bit 0 set, the body is an inflated data section that the
// harness wraps in a valid header; clear, the body is the whole file. Bit 1:
// print the records. Bit 2: ZOR_ALLOW_SFL_1V8 on. Bit 3: a plausible
// user-defined flash in the definition setting. Bits 4-5: chain length - 1.
// Bit 6: silicon-ID mapping. The identification bytes of the chain are the
// body's last bytes.
#include <algorithm>
#include <memory>

#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_flash_manager_internal.h"

namespace {

const std::string& database_file() {
  static const std::string path = zordev_fuzz::compiled_database_path("zor_flash.pcf");
  return path;
}

void set_or_clear(const char* name, bool on, const std::string& value) {
  if (on)
    cfg_set_value(name, value);
  else
    cfg_clear_value(name);
}

// Every query of a mapped device; none may report.
void query(const ZORDEV_FLASH_MANAGER& manager, DWORD device) {
#define ZORDEV_FUZZ_QUERY(type, name) (void)manager.sfl_get_##name(device);
  ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_FUZZ_QUERY)
#undef ZORDEV_FUZZ_QUERY
  (void)manager.get_default_flash(manager.sfl_get_device_name(device));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zordev::flash;
  const zordev_fuzz::ModedInput input = zordev_fuzz::split_mode(data, size);
  zordev_fuzz::write_bytes(database_file(), (input.mode & 1) != 0
                                                ? zordev_fuzz::compiled_database(kFileMagic, ZORDEV_FLASH_INFO_CSV_MD5,
                                                                                 input.data, input.size)
                                                : std::vector<uint8_t>(input.data, input.data + input.size));
  set_or_clear("ZOR_ALLOW_SFL_1V8", (input.mode & 4) != 0, "1");
  set_or_clear(zordev_fuzz::kDefinitionSetting, (input.mode & 8) != 0, zordev_fuzz::valid_definition());
  const DWORD devices = ((input.mode >> 4) & 3) + 1;

  std::unique_ptr<ZORDEV_FLASH_MANAGER> manager;
  if (!zordev_fuzz::run_rejecting(
          [&] { manager = std::make_unique<ZORDEV_FLASH_MANAGER>(false, devices, false, (input.mode & 2) != 0); }))
    return 0;
  // A database whose records are all disabled loads empty; mapping into it is
  // a broken precondition, not damaged input.
  if (manager->get_flash_count() == 0) return 0;
  zordev_fuzz::must_not_report("mapping and querying a loaded flash database", [&] {
    const size_t id_bytes = std::min<size_t>(input.size, SFL_ID_BYTE_COUNT * devices);
    const uint8_t* ids = input.data + input.size - id_bytes;
    bool any_mapped = false;
    for (DWORD device = 0; device < devices; ++device) {
      const size_t offset = std::min<size_t>(id_bytes, SFL_ID_BYTE_COUNT * device);
      const DWORD count = static_cast<DWORD>(std::min<size_t>(SFL_ID_BYTE_COUNT, id_bytes - offset));
      if (!manager->flash_id_database_mapping((input.mode & 0x40) != 0, device, ids + offset, count)) continue;
      any_mapped = true;
      query(*manager, device);
    }
    if (any_mapped) (void)manager->sfl_get_chain_longest_program_utime();
    const ZORDEV_FLASH_MANAGER copy(*manager);
    (void)copy.get_flash_database();
  });
  return 0;
}
