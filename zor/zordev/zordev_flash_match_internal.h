// Internal: the search of the flash records for an identification answer,
// shared by the mapping and its explanation.
#pragma once

#include "zordev/host/host_types.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev::flash {

// The record an answer selected, how many leading bytes of the answer
// (continuation codes) were set aside to reach it, and how many codes the
// record is written behind that the answer lacks.
struct IdMatch {
  DWORD slot = INVALID_DWORD;
  DWORD set_aside = 0;
  DWORD codes_missing = 0;
};

// The continuation code (0x7F) that makers of later JEP106 banks answer
// before their code, one per bank past the first.
inline constexpr BYTE kContinuationCode = 0x7F;

// JEDEC's three bytes behind the codes: manufacturer, memory type, capacity.
inline constexpr DWORD kJedecBytes = 3;

// The continuation codes a record is written behind: the positions before
// its manufacturer byte when that is the first byte it compares.
DWORD codes_written(const ZORDEV_SFL_FLASH_INFO& record);

// Leading continuation codes of the answer.
DWORD continuation_codes(const BYTE* id, DWORD count);

// Whether a record compares a byte past the first three (behind the codes
// it is written behind): the record of one variant of a part.
bool has_variant_byte(const ZORDEV_SFL_FLASH_INFO& record);

// The default record of the part a variant record belongs to: the first
// other default record of its device name that is no variant;
// INVALID_DWORD when there is none.
DWORD base_record(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, DWORD slot);

// The first of `count` records that the answer selects (see
// flash_id_database_mapping); slot INVALID_DWORD when none does.
IdMatch find_record(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, bool silicon_mode, const BYTE* id,
                    DWORD id_count);

}  // namespace zordev::flash
