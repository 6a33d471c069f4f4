// Fuzz target: the Dev Info CSV through its check and generation, without a
// parts list. A source that generates must load back to exactly the records
// and index tables the generator holds.
#include <memory>

#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"

namespace {

using zordev_fuzz::DevInfoProbe;

const zordev_fuzz::GenerationPaths& paths() {
  static const zordev_fuzz::GenerationPaths files = [] {
    zordev_fuzz::GenerationPaths made = zordev_fuzz::generation_paths("dev_info.csv", "zor_dev_info.pcf");
    // A suite root without h/zor_parts.txt: every device falls back to its
    // family.
    cfg_set_value("ZOR_SUITE_ROOT", zordev_fuzz::scratch_subdir("suite"));
    return made;
  }();
  return files;
}

bool same_records(const DevInfoProbe& a, const DevInfoProbe& b) {
  if (a.m_device_database.size() != b.m_device_database.size()) return false;
  for (size_t i = 0; i < a.m_device_database.size(); ++i) {
    const auto left = ZORDEV_DEV_INFO_MANAGER::list_members(a.m_device_database[i]);
    const auto right = ZORDEV_DEV_INFO_MANAGER::list_members(b.m_device_database[i]);
    for (size_t m = 0; m < left.size(); ++m)
      if (left[m].number != right[m].number || left[m].text != right[m].text) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zordev_fuzz::GenerationPaths& files = paths();
  zordev_fuzz::write_bytes(files.source, data, size);
  DevInfoProbe generator(true, 0);
  if (!zordev_fuzz::run_rejecting(
          [&] { generator.generate_device_database(FIO_PATH(files.source), FIO_PATH(files.target)); }))
    return 0;
  zordev_fuzz::must_not_report("loading a generated device database", [&] {
    const DevInfoProbe loaded(false, 0);
    if (!same_records(generator, loaded) || generator.m_family_table != loaded.m_family_table ||
        generator.m_device_table != loaded.m_device_table || generator.m_part_table != loaded.m_part_table)
      zordev_fuzz::finding("a generated device database loads back different");
  });
  return 0;
}
