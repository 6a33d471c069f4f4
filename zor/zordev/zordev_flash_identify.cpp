// A flash's SFDP table against its flash record.
#include "zordev/zordev_flash_identify.h"

#include <algorithm>

#include "zordev/zordev_units.h"

namespace {

using zordev::units::size_text;

constexpr QWORD kMsPerSecond = 1000;

std::string sizes_text(const std::vector<DWORD>& sizes) {
  std::string text;
  for (const DWORD size : sizes) text += (text.empty() ? "" : ", ") + size_text(size);
  return text;
}

std::string yes_no(bool value) { return value ? "yes" : "no"; }

QWORD ceiling(QWORD value, QWORD unit) { return (value + unit - 1) / unit; }

// The record waits `held` (in its unit) where the table's longest is
// `longest` (in the table's unit, `per_unit` of them to one of the record's);
// a table stating nothing agrees.
ZORDEV_FLASH_AGREEMENT time_agreement(const char* member, QWORD longest, QWORD per_unit, DWORD held,
                                      const char* unit) {
  const std::string record = std::to_string(held) + " " + unit;
  if (longest == 0) return {member, "not stated", record, true, "the table states no time"};
  const QWORD needed = ceiling(longest, per_unit);
  return {member, std::to_string(needed) + " " + unit + " at most", record, held >= needed,
          "the record waits at least the table's maximum"};
}

}  // namespace

std::vector<ZORDEV_FLASH_AGREEMENT> ZORDEV_FLASH_IDENTIFY::compare(const ZORDEV_SFDP_FIELDS& sfdp,
                                                                   const ZORDEV_SFL_FLASH_INFO& record) {
  const QWORD size = record.device_bit_size / 8;
  const DWORD sector = record.device_sector_byte;
  const bool listed = std::find(sfdp.erase_sizes.begin(), sfdp.erase_sizes.end(), sector) != sfdp.erase_sizes.end();
  return {
      {"size", size_text(sfdp.size_bytes), size_text(size), sfdp.size_bytes == size, "equal"},
      {"erase_sizes", sizes_text(sfdp.erase_sizes), size_text(sector), listed, "the record's sector is one of them"},
      {"sector_erase", size_text(sfdp.sector_bytes) + " (" + sfdp.sector_basis + ")", size_text(sector),
       sfdp.sector_bytes == sector, "the record's sector is what a sector erase erases"},
      {"byte4_addressing", yes_no(sfdp.byte4_addressing) + " (" + sfdp.addressing + ")",
       yes_no(record.byte4_addressing), sfdp.byte4_addressing == record.byte4_addressing,
       "equal: 4-byte addresses above 16 MiB or where the part takes no other"},
      time_agreement("sec_erase_time", sfdp.sector_erase_max_ms, kMsPerSecond, record.sec_erase_time, "s"),
      time_agreement("bulk_erase_time", sfdp.chip_erase_max_ms, kMsPerSecond, record.bulk_erase_time, "s"),
      time_agreement("program_utime", sfdp.page_program_max_us, 1, record.program_utime, "us"),
  };
}

bool ZORDEV_FLASH_IDENTIFY::agrees(const std::vector<ZORDEV_FLASH_AGREEMENT>& agreements) {
  return std::all_of(agreements.begin(), agreements.end(), [](const ZORDEV_FLASH_AGREEMENT& each) { return each.agrees; });
}
