// Fuzz target: the Flash Info CSV through its check and generation. A table
// that generates must load back; the one rule the generator does not check
// is the loader's default rule (one default record per flash name).
#include <string>

#include "fuzz_support.h"
#include "zordev/zordev_flash_manager.h"

namespace {

const zordev_fuzz::GenerationPaths& paths() {
  static const zordev_fuzz::GenerationPaths files = zordev_fuzz::generation_paths("flash_info.csv", "zor_flash.pcf");
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zordev_fuzz::GenerationPaths& files = paths();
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
