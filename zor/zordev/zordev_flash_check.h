// Data check of a Flash Info CSV: the faults that the generator lets through
// (records no identification bytes can reach, default records, geometry,
// addressing, protection, gating of 1.8 V parts) as errors, and doubtful but
// possible values (a capacity byte that does not follow the JEDEC 2^n code,
// a record that its sources file does not name) as warnings.
//
// The sources file of a table TABLE.csv is TABLE_sources.csv beside it: one
// row per record saying where its facts come from (data/flash_info_sources.csv
// describes its columns).
//
// Nothing here reports an internal error: a damaged table gives findings.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_fio.h"
#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_manager.h"

// How a finding counts: an error fails the check, a warning does not.
enum class ZORDEV_FLASH_CHECK_SEVERITY { error, warning };

// The rules, X(id, severity, what it finds); the id is also the rule's name
// as the findings print it.
#define ZORDEV_FLASH_CHECK_RULES(X)                                                                      \
  X(layout, error, "a header row or record row the generator refuses")                                  \
  X(unreachable, error, "an earlier record matches every identification that this one matches")         \
  X(default_count, error, "a device name without a default record, or with two")                        \
  X(variant_order, error, "a variant record takes the answers of a later record of another part")       \
  X(variant_without_record, error, "a variant record without a later default record of its name for answers that tell no variant") \
  X(size_power_of_two, error, "the capacity is not a power of two")                                     \
  X(sector_divides_size, error, "the sector size is not a power of two dividing the capacity")          \
  X(four_byte_addressing, error, "a part above 16 MiB without 4-byte addressing")                       \
  X(protection_outside_mask, error, "a protection or unprotect pattern with bits outside the mask")      \
  X(low_voltage_not_gated, error, "a 1.8 V record that loads with no setting")                          \
  X(sfdp_disagrees, error, "a record that the SFDP dump of a part its ID reaches contradicts")        \
  X(capacity_byte, warning, "the capacity ID byte does not give the size by the JEDEC 2^n code")        \
  X(no_source_row, warning, "the sources file has no row for the record")                               \
  X(no_sources_file, warning, "the table has no sources file beside it")

enum class ZORDEV_FLASH_CHECK_RULE {
#define ZORDEV_FLASH_CHECK_RULE_ID(id, severity, text) id,
  ZORDEV_FLASH_CHECK_RULES(ZORDEV_FLASH_CHECK_RULE_ID)
#undef ZORDEV_FLASH_CHECK_RULE_ID
};

// One finding, X(type, name).
#define ZORDEV_FLASH_CHECK_FINDING_MEMBERS(X)                                                  \
  X(DWORD, line)                          /* line in the file, from 1; 0: the file as a whole */ \
  X(std::string, name)                    /* device_name of the record, or "" */                 \
  X(ZORDEV_FLASH_CHECK_SEVERITY, severity) /* the rule's, as the rules give it */                \
  X(ZORDEV_FLASH_CHECK_RULE, rule)                                                               \
  X(std::string, message)

struct ZORDEV_FLASH_CHECK_FINDING {
#define ZORDEV_FLASH_CHECK_DECLARE_MEMBER(type, name) type name{};
  ZORDEV_FLASH_CHECK_FINDING_MEMBERS(ZORDEV_FLASH_CHECK_DECLARE_MEMBER)
#undef ZORDEV_FLASH_CHECK_DECLARE_MEMBER
};

// An SFDP dump read from a real part, with the part's identification answer.
struct ZORDEV_FLASH_CHECK_DUMP {
  std::string name;
  std::vector<BYTE> id;
  std::vector<BYTE> sfdp;
};

class ZORDEV_API ZORDEV_FLASH_CHECK {
 public:
  // Checks the table at `flash_file` and its sources file; the findings come
  // in line order. False (and no findings) when the table cannot be read.
  static bool check_file(FIO_PATH flash_file, std::vector<ZORDEV_FLASH_CHECK_FINDING>& findings);

  // The table at `flash_file` against real parts' dumps: for each dump, the
  // record its answer selects (with every setting on, and with none) is
  // compared with what the dump states (ZORDEV_FLASH_IDENTIFY), each
  // disagreement an error of the rule sfdp_disagrees; a dump the SFDP parser
  // refuses is one of line 0. False (and no findings) when the table cannot
  // be read.
  static bool check_sfdp(FIO_PATH flash_file, const std::vector<ZORDEV_FLASH_CHECK_DUMP>& dumps,
                         std::vector<ZORDEV_FLASH_CHECK_FINDING>& findings);

  // The identification a record matches, as the sources file writes it:
  // "EF 40 18" (manufacturer, memory type, capacity), "9D 13" when the
  // memory type is not compared, "silicon 14" for a silicon-ID record.
  static std::string record_id_text(const ZORDEV_SFL_FLASH_INFO& record);

  // The identification bytes a device-ID record compares, by position up to
  // the last one it compares; -1 where it compares none.
  static std::vector<int> compared_id_bytes(const ZORDEV_SFL_FLASH_INFO& record);

  // A rule's name as the findings print it ("capacity_byte") and its
  // severity, from ZORDEV_FLASH_CHECK_RULES.
  static const char* rule_name(ZORDEV_FLASH_CHECK_RULE rule);
  static ZORDEV_FLASH_CHECK_SEVERITY severity_of(ZORDEV_FLASH_CHECK_RULE rule);
  // "error" or "warning", as the findings print it.
  static const char* severity_name(ZORDEV_FLASH_CHECK_SEVERITY severity);

  ZORDEV_FLASH_CHECK() = delete;
};
