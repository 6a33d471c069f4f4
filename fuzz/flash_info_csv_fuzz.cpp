// Fuzz target: the Flash Info CSV through its check and generation. The
// check never reports and finds a layout fault in every table the generator
// refuses; a table that generates must load back; the one rule the generator
// does not check is the loader's default rule (one default record per flash
// name).
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zordev/zordev_flash_check.h"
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
  std::vector<ZORDEV_FLASH_CHECK_FINDING> findings;
  zordev_fuzz::must_not_report("the data check", [&] {
    if (!ZORDEV_FLASH_CHECK::check_file(FIO_PATH(files.source), findings))
      zordev_fuzz::finding("the data check could not read the table");
  });
  if (!zordev_fuzz::run_rejecting([&] {
        ZORDEV_FLASH_MANAGER generator(false, 1, true, false);
        generator.generate_flash_database(FIO_PATH(files.source), FIO_PATH(files.target));
      })) {
    if (std::none_of(findings.begin(), findings.end(), [](const ZORDEV_FLASH_CHECK_FINDING& each) {
          return each.rule == ZORDEV_FLASH_CHECK_RULE::layout;
        }))
      zordev_fuzz::finding("the generator refused a table in which the data check found no layout fault");
    return 0;
  }
  try {
    const ZORDEV_FLASH_MANAGER loaded(false, 1, false, false);
  } catch (const ZorInternalError& error) {
    if (error.condition() != "one_default" && error.condition() != "!one_default")
      zordev_fuzz::finding("loading a generated flash database reported \"" + error.condition() + "\"");
  }
  return 0;
}
