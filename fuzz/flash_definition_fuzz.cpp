// Fuzz target: the user-defined flash of the definition setting — decode_ini
// and parse_ext_flash_info — and, when a definition is accepted, the shipped
// flash database loaded with it in slot 0.
//
// Mode byte, bits 0-1: 0 the body is the INI string itself; 1 the body is a
// raw INI text that the harness encodes; 2 the body is a field text that the
// harness completes with its password and encodes, so that mutations reach
// the fields and the plausibility rules. Bit 2: the debug setting on.
#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"

namespace {

std::string setting_value(const zordev_fuzz::ModedInput& input, zordev_fuzz::FlashProbe& probe) {
  switch (input.mode & 3) {
    case 1:
      return probe.encode_ini(input.text());
    case 2:
      return zordev_fuzz::definition_of(input.text());
    default:
      return input.text();
  }
}

void prepare() {
  static const bool prepared = [] {
    zordev_fuzz::silence_stdout();
    cfg_set_value("ZOR_DEVICE_DB_DIR", zordev_fuzz::shipped_share_dir());
    return true;
  }();
  (void)prepared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare();
  const zordev_fuzz::ModedInput input = zordev_fuzz::split_mode(data, size);
  zordev_fuzz::FlashProbe probe;
  std::string value;
  bool accepted = false;
  zordev_fuzz::must_not_report("reading a flash definition", [&] {
    value = setting_value(input, probe);
    (void)probe.decode_ini(value);
    const ScopedSetting definition(zordev_fuzz::kDefinitionSetting, value);
    const ScopedSetting debug(zordev_fuzz::kDefinitionDebugSetting, (input.mode & 4) != 0 ? "1" : "0");
    probe.parse_ext_flash_info();
    accepted = !probe.m_ini_info.device_name.empty();
  });
  if (!accepted) return 0;
  // The shipped database loads with any accepted definition, in slot 0.
  zordev_fuzz::must_not_report("loading the shipped flash database with a definition", [&] {
    const ScopedSetting definition(zordev_fuzz::kDefinitionSetting, value);
    const ZORDEV_FLASH_MANAGER manager(false, 1, false, true);
    if (manager.get_flash_count() == 0 || manager.get_flash_database()->device_name != probe.m_ini_info.device_name)
      zordev_fuzz::finding("an accepted definition is not in slot 0");
  });
  return 0;
}
