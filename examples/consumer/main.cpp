// A program of the suite's kind that uses the installed library: it loads the
// device and flash databases from the installation and converts a name.
#include <cstdio>
#include <memory>
#include <string>

#include "zordev/zordev.h"

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "QZ7Y114R31C6";

  ZORDEV_DEV_INFO_MANAGER devices(false, 0);
  const int part = dstr_get_dev_part_enum_by_string(name.c_str());
  if (part == DEV_PART_INVALID) {
    std::fprintf(stderr, "consumer: %s is not a part of the catalogue\n", name.c_str());
    return 1;
  }
  const std::unique_ptr<ZORDEV_DEVICE_INFO> record(devices.get_db_by_part(part));

  const ZORDEV_FLASH_MANAGER flashes(false, 1, false, false);

  std::printf("part %s: device record %s\n", name.c_str(), record ? "found" : "missing");
  std::printf("flash records: %u\n", static_cast<unsigned>(flashes.get_flash_count()));
  std::printf("programmer name: %s\n", ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_name(name, false, true).c_str());
  return record && flashes.get_flash_count() > 0 ? 0 : 1;
}
