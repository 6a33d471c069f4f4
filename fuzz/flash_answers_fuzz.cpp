// Fuzz target: answers by field name, one "field=value" per line, devices
// separated by an empty line. The definition path never reports; it refuses
// with reasons or gives an INI string whose first device loads.
#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"

namespace {

std::vector<ZORDEV_FLASH_ANSWERS> devices_of(const std::string& text) {
  std::vector<ZORDEV_FLASH_ANSWERS> devices(1);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) {
      if (!devices.back().empty()) devices.emplace_back();
      continue;
    }
    const size_t equals = line.find('=');
    devices.back()[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
  }
  if (devices.back().empty() && devices.size() > 1) devices.pop_back();
  return devices;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zordev_fuzz::silence_stdout();
  const std::vector<ZORDEV_FLASH_ANSWERS> devices = devices_of(std::string(reinterpret_cast<const char*>(data), size));
  zordev_fuzz::must_not_report("a definition from answers", [&] {
    zordev_fuzz::FlashProbe probe;
    std::vector<std::string> refusals;
    const std::string ini = probe.gen_flash_ini_from_answers(devices, refusals);
    if (ini.empty()) {
      if (refusals.empty()) zordev_fuzz::finding("a refused definition without a reason");
      return;
    }
    const ScopedSetting definition(zordev_fuzz::kDefinitionSetting, ini);
    probe.parse_ext_flash_info();
    if (probe.m_ini_info.device_name.empty()) zordev_fuzz::finding("a printed definition does not load");
  });
  return 0;
}
