// Fuzz target: an SFDP dump. The parser refuses bad input with a reason and
// never reports; what it accepts is consistent (the sector is one of the
// erase sizes and divides the size, above 16 MiB addressing is 4-byte), and
// its answers, with the voltage and times a user would add, never make the
// definition path report.
#include <algorithm>

#include "fuzz_support.h"
#include "zordev/zordev_sfdp.h"

namespace {

void check_consistent(const ZORDEV_SFDP_FIELDS& fields) {
  const auto& sizes = fields.erase_sizes;
  if (std::find(sizes.begin(), sizes.end(), fields.sector_bytes) == sizes.end())
    zordev_fuzz::finding("the sector size is none of the erase sizes");
  if (fields.sector_bytes == 0 || fields.size_bytes % fields.sector_bytes != 0)
    zordev_fuzz::finding("the sector size does not divide the size");
  if (fields.size_bytes > (QWORD(1) << 24) && !fields.byte4_addressing)
    zordev_fuzz::finding("a part above 16 MiB without 4-byte addressing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zordev_fuzz::silence_stdout();
  if (size > 0xFFFF) return 0;
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  bool parsed = false;
  zordev_fuzz::must_not_report("the SFDP parser", [&] {
    parsed = ZORDEV_SFDP::parse(data, static_cast<DWORD>(size), fields, refusal);
  });
  if (!parsed) {
    if (refusal.empty()) zordev_fuzz::finding("a refusal without a reason");
    return 0;
  }
  check_consistent(fields);
  zordev_fuzz::must_not_report("a definition from SFDP", [&] {
    const BYTE id[] = {0xEF, 0x40, 0x18};
    ZORDEV_FLASH_ANSWERS answers = ZORDEV_SFDP::definition(fields, id, 3).answers;
    answers.emplace("asc_voltage", "3.3V");
    answers.emplace("bulk_erase_time", "100");
    answers.emplace("sec_erase_time", "1");
    answers.emplace("program_utime", "1000");
    std::vector<std::string> refusals;
    ZORDEV_FLASH_MANAGER manager(false, 1, true, false);
    if (manager.gen_flash_ini_from_answers({answers}, refusals).empty() && refusals.empty())
      zordev_fuzz::finding("a refused definition without a reason");
  });
  return 0;
}
