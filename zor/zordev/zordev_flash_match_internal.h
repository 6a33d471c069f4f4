// Internal: the search of the flash records for an identification answer,
// shared by the mapping and its explanation.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// Adds the (position, value) pairs that `record` compares at positions
// `bytes` does not hold yet, keeping position order.
void add_compared_bytes(const ZORDEV_SFL_FLASH_INFO& record, std::vector<std::pair<BYTE, BYTE>>& bytes);

// The first default record of `name` that is no variant, other than slot
// `except`; INVALID_DWORD when there is none.
DWORD default_record_of(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, const std::string& name, DWORD except);

// The first of `count` records that the answer selects (see
// flash_id_database_mapping); slot INVALID_DWORD when none does.
IdMatch find_record(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, bool silicon_mode, const BYTE* id,
                    DWORD id_count);

// The gated-off variant record that selects the answer by a byte the
// matched record (`match`, none included) does not compare, when that record
// is of another part or voltage: the answer then maps to nothing. Null when
// there is none. Only variants whose bytes the answer reaches are compared.
const ZORDEV_FLASH_GATED_VARIANT* gated_claim(const std::vector<ZORDEV_FLASH_GATED_VARIANT>& gated,
                                              const ZORDEV_SFL_FLASH_INFO* records, DWORD count, const BYTE* id,
                                              DWORD id_count, const IdMatch& match);

// The same for what the manager maps the answer to, in words: "" when no
// gated-off record claims it; otherwise the record ("SPANSION S25FS128S,
// stored slot 85"), the setting that loads it and one sentence of why.
struct GatedClaimText {
  std::string record;
  std::string setting;
  std::string why;
};
GatedClaimText gated_claim_text(const ZORDEV_FLASH_MANAGER& manager, const BYTE* id, DWORD id_count);

}  // namespace zordev::flash
