// The status-register complement bit of shipped flash parts.
#include "zordev/zordev_flash_complement.h"

#include "zordev/zordev_complement_table.h"
#include "zordev/zordev_flash_check.h"

using zordev::complement::kComplement;
using zordev::complement::kComplementCount;
using zordev::complement::text_at;

std::string ZORDEV_FLASH_COMPLEMENT::bit_of(const ZORDEV_SFL_FLASH_INFO& record) {
  const std::string id = ZORDEV_FLASH_CHECK::record_id_text(record);
  for (DWORD i = 0; i < kComplementCount; ++i)
    if (record.device_name == text_at(kComplement[i].device_name) && id == text_at(kComplement[i].id))
      return text_at(kComplement[i].bit);
  return "";
}

std::string ZORDEV_FLASH_COMPLEMENT::note_of(const ZORDEV_SFL_FLASH_INFO& record) {
  const std::string bit = bit_of(record);
  if (bit.empty()) return "";
  return "status register complement bit CMP at " + bit +
         ": with it set the block-protect bits read inverted (protection_value protects nothing, unprotect_value "
         "protects all); clear CMP before using the record's patterns";
}
