// How identification bytes select a flash record, said in full: which bytes
// of the answer matched, whether continuation codes were set aside to reach
// it, and whether the answer is ambiguous between the variants of a part.
//
// Variants. Parts that share their first three bytes and differ in geometry
// (sector size, dies, addressing) have one record per variant that compares
// the byte telling them apart at its place in the answer (byte 5 of an
// S25FL-S) in place of its memory type (or of its capacity: two such bytes),
// and one record of the same device name, its default, that compares the
// first three bytes and serves an answer too short to hold that byte or
// holding a value no variant has. A variant record selects an answer only
// when its part's default record (if the table has one) matches it too, so
// it compares every byte of both. The variant records come before the
// default one in the table, as the lowest slot wins. An answer that reaches
// the default record of a part with variants is ambiguous. An answer that a
// variant record gated off by its setting tells apart by a byte the matching
// record does not compare matches nothing (found false, gated_record and
// gated_setting say which record and which setting loads it), unless the
// match is of the same part and voltage.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_manager.h"

// The members of an explanation in order, X(type, name).
#define ZORDEV_FLASH_MATCH_MEMBERS(X)                                                                   \
  X(std::string, id_bytes)                /* the answer, "01 20 18" */                                \
  X(bool, found)                                                                                       \
  X(DWORD, slot)                          /* the record's; INVALID_DWORD when none matched */         \
  X(std::string, record)                  /* "SPANSION S25FL128S"; "" when none matched */            \
  X(DWORD, continuation_codes)            /* leading 0x7F bytes of the answer */                      \
  X(bool, codes_set_aside)                /* matched behind them (see flash_id_database_mapping) */   \
  X(std::vector<std::string>, matched)    /* "byte 1 = 01 (manufacturer)", in byte order */           \
  X(bool, ambiguous)                      /* the record serves several variants */                    \
  X(std::string, told_apart_by)           /* "byte 5": where the variants differ; "" unless ambiguous */ \
  X(std::vector<DWORD>, variant_slots)                                                                 \
  X(std::vector<std::string>, variants)   /* "S25FL128S with byte 5 = 00: 16 MiB, 256 KiB sectors, 1 die" */ \
  X(std::string, gated_record)            /* the unloaded record the answer is of: no match */        \
  X(std::string, gated_setting)           /* the setting that loads it, "ZOR_ALLOW_SFL_1V8=1" */        \
  X(std::string, why)                     /* all of it in one sentence */

struct ZORDEV_FLASH_MATCH_REPORT {
#define ZORDEV_FLASH_MATCH_DECLARE(type, name) type name{};
  ZORDEV_FLASH_MATCH_MEMBERS(ZORDEV_FLASH_MATCH_DECLARE)
#undef ZORDEV_FLASH_MATCH_DECLARE
};

class ZORDEV_API ZORDEV_FLASH_MATCH {
 public:
  // Explains the record that flash_id_database_mapping would map `count`
  // identification bytes to on `manager` (which stays as it is). Never
  // fails: an empty or unmatched answer gives a report with `found` false.
  static ZORDEV_FLASH_MATCH_REPORT explain(const ZORDEV_FLASH_MANAGER& manager, bool silicon_mode, const BYTE* id,
                                           DWORD count);

  // Whether a record compares a byte past the first three: the record of one
  // variant of a part.
  static bool is_variant(const ZORDEV_SFL_FLASH_INFO& record);

  // An answer that selects record `slot` of `records` (as lists print it,
  // in a form ZORDEV_ID_BYTES reads back): the bytes the record compares, a
  // variant's with those of its part's default record, continuation codes
  // (7F) in front of a record written behind them, and 00 at a place no
  // record of the part compares (any byte answers there). A silicon-ID
  // record: its one byte.
  static std::vector<BYTE> answer_of(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, DWORD slot);

  ZORDEV_FLASH_MATCH() = delete;
};
