// Fuzz target: the parts list zor_parts.txt as generation reads it, and the
// pcf fall-back of every device and part that generation asks of it, over
// the shipped records. The reader reports nothing itself and the searches
// fail on no list: any report is a finding.
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"

namespace {

using PartsProbe = zordev_fuzz::DevInfoProbe;

// The shipped records, loaded once; the parts list under a suite root of
// our own.
PartsProbe& probe() {
  static const std::unique_ptr<PartsProbe> loaded = [] {
    zordev_fuzz::silence_stdout();
    cfg_set_value("ZOR_DEVICE_DB_DIR", zordev_fuzz::shipped_share_dir());
    cfg_set_value("ZOR_SUITE_ROOT", zordev_fuzz::scratch_subdir("suite"));
    zordev_fuzz::scratch_subdir("suite/h");
    std::unique_ptr<PartsProbe> manager;
    zordev_fuzz::must_not_report("loading the shipped device database",
                                 [&] { manager = std::make_unique<PartsProbe>(); });
    return manager;
  }();
  return *loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PartsProbe& manager = probe();
  zordev_fuzz::write_bytes(zordev_fuzz::scratch_dir() + "/suite/h/zor_parts.txt", data, size);
  zordev_fuzz::must_not_report("reading a parts list and searching it", [&] {
    manager.parse_zor_parts();
    for (int device = 0; device < DEV_DEVICE_MAX; ++device)
      (void)manager.search_pcf_for_device(static_cast<DEV_DEVICE_ENUM>(device));
    for (int part = 0; part < DEV_PART_MAX; ++part) (void)manager.search_pcf_for_part(part);
  });
  // Reading the list again replaces it: one entry per used line.
  const size_t entries = manager.m_part_pcf_list.size();
  zordev_fuzz::must_not_report("reading a parts list again", [&] { manager.parse_zor_parts(); });
  if (manager.m_part_pcf_list.size() != entries) zordev_fuzz::finding("a second read of the parts list differs");
  return 0;
}
