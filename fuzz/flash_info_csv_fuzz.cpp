// Fuzz target: the Flash Info CSV through its check and generation. A table
// that generates must load back; the one rule the generator does not check
// is the loader's default rule (one default record per flash name).
#include <string>

#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_flash_manager.h"

namespace {

struct Paths {
  std::string source;
  std::string target;
};

const Paths& paths() {
  static const Paths files = [] {
    zordev_fuzz::silence_stdout();
    const std::string& dir = zordev_fuzz::scratch_dir();
    cfg_set_value("ZOR_DEVICE_DB_DIR", dir);
    return Paths{dir + "/flash_info.csv", zordev_fuzz::scratch_subdir("programmer") + "/zor_flash.pcf"};
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Paths& files = paths();
  zordev_fuzz::write_bytes(files.source, data, size);
  if (!zordev_fuzz::run_rejecting([&] {
        ZORDEV_FLASH_MANAGER generator(false, 1, true, false);
        generator.generate_flash_database(FIO_PATH(files.source), FIO_PATH(files.target));
      }))
    return 0;
  try {
    const ZORDEV_FLASH_MANAGER loaded(false, 1, false, false);
  } catch (const ZorInternalError& error) {
    if (error.condition() != "one_default" && error.condition() != "!one_default")
      zordev_fuzz::finding("loading a generated flash database reported \"" + error.condition() + "\"");
  }
  return 0;
}
