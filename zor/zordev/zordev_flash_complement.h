// The status-register complement (CMP) bit of shipped flash parts, which the
// compiled flash record has no member for. With CMP set, such a part reads
// its block-protect bits inverted: the record's protection_value then
// protects nothing and its unprotect_value protects everything, so CMP must
// be clear for the record's patterns to mean what they say.
#pragma once

#include <string>

#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_manager.h"

class ZORDEV_API ZORDEV_FLASH_COMPLEMENT {
 public:
  // The complement bit of the shipped part the record describes (found by
  // its device_name and identification, as data/flash_info_sources.csv
  // names it), as register and bit: "SR2:6"; "" when the part has none.
  static std::string bit_of(const ZORDEV_SFL_FLASH_INFO& record);

  // The same said for people, one sentence; "" when the part has none.
  static std::string note_of(const ZORDEV_SFL_FLASH_INFO& record);

  ZORDEV_FLASH_COMPLEMENT() = delete;
};
