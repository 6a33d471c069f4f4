// A flash's own SFDP table against the flash record its identification
// reached: each member the table states (size, erase sizes, the sector erase
// of instruction D8h/DCh, 4-byte addressing, times) beside the record's,
// agreeing or not. A record that contradicts the part's own table would have
// the programmer erase, address or wait wrongly.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_sfdp.h"

// One member compared, X(type, name).
#define ZORDEV_FLASH_AGREEMENT_MEMBERS(X)                                                           \
  X(std::string, member)   /* "size", "erase_sizes", "sector_erase", ... */                       \
  X(std::string, sfdp)     /* what the table states, "16 MiB"; "not stated" */                   \
  X(std::string, record)   /* what the record holds */                                            \
  X(bool, agrees)          /* true also where the table states nothing */                         \
  X(std::string, rule)     /* how the two are compared */

struct ZORDEV_FLASH_AGREEMENT {
#define ZORDEV_FLASH_AGREEMENT_DECLARE(type, name) type name{};
  ZORDEV_FLASH_AGREEMENT_MEMBERS(ZORDEV_FLASH_AGREEMENT_DECLARE)
#undef ZORDEV_FLASH_AGREEMENT_DECLARE
};

class ZORDEV_API ZORDEV_FLASH_IDENTIFY {
 public:
  // The members in this order: size (equal), erase_sizes (the record's
  // sector is one of them), sector_erase (the record's sector is the erase
  // of instruction D8h/DCh, or of the sector map's main array, that the
  // programmer erases a sector with), byte4_addressing (equal: above 16 MiB
  // or 4-byte only), sec_erase_time, bulk_erase_time, program_utime (the
  // record waits at least the table's maximum; a table without times states
  // nothing and agrees).
  static std::vector<ZORDEV_FLASH_AGREEMENT> compare(const ZORDEV_SFDP_FIELDS& sfdp,
                                                     const ZORDEV_SFL_FLASH_INFO& record);

  // Whether every member agrees.
  static bool agrees(const std::vector<ZORDEV_FLASH_AGREEMENT>& agreements);

  ZORDEV_FLASH_IDENTIFY() = delete;
};
