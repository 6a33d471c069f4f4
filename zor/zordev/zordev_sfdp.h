// The SFDP parser (JEDEC JESD216 to JESD216F): from the bytes a flash returns
// to the Read SFDP command (5Ah), the fields of a user-defined flash that the
// basic flash parameter table, the 4-byte address instruction table and the
// sector map table give, and which fields they cannot give. Damaged or
// implausible input is refused with a reason, never reported.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_manager.h"

// The fields in order, X(type, name); one list gives the record, its plain
// print and its JSON. Times are 0 where the tables give none.
#define ZORDEV_SFDP_FIELDS_MEMBERS(X)                                                                   \
  X(std::string, sfdp_revision)          /* of the SFDP header, "1.6" */                              \
  X(std::string, basic_table_revision)   /* of the basic flash parameter table */                     \
  X(DWORD, basic_table_dwords)           /* its length as stated */                                    \
  X(QWORD, size_bytes)                                                                                  \
  X(DWORD, page_bytes)                   /* 0: not given (tables before JESD216A) */                  \
  X(std::vector<DWORD>, erase_sizes)     /* bytes, of erase types 1 to 4 that exist */                \
  X(DWORD, sector_bytes)                 /* the sector size the programmer should use */              \
  X(std::string, sector_basis)           /* why that one */                                           \
  X(std::string, addressing)             /* what the basic table says: "3-byte only", ... */          \
  X(bool, byte4_addressing)              /* above 16 MiB, or 4-byte only */                           \
  X(bool, four_byte_instruction_table)   /* the 4-byte address instruction table is present */        \
  X(bool, sector_map_table)              /* the sector map table is present */                        \
  X(DWORD, sector_erase_typical_ms)                                                                     \
  X(DWORD, sector_erase_max_ms)                                                                         \
  X(QWORD, chip_erase_typical_ms)                                                                       \
  X(QWORD, chip_erase_max_ms)                                                                           \
  X(DWORD, page_program_typical_us)                                                                     \
  X(DWORD, page_program_max_us)                                                                         \
  X(std::vector<std::string>, not_given) /* fields of a definition the tables cannot give */          \
  X(std::vector<std::string>, notes)     /* harmless quirks that were tolerated */

struct ZORDEV_SFDP_FIELDS {
#define ZORDEV_SFDP_DECLARE(type, name) type name{};
  ZORDEV_SFDP_FIELDS_MEMBERS(ZORDEV_SFDP_DECLARE)
#undef ZORDEV_SFDP_DECLARE
};

// A field of a definition taken without the tables giving it as the record
// holds it: a stated default, or a time of the tables kept to the record's
// range. X(type, name).
#define ZORDEV_SFDP_DEFAULT_MEMBERS(X)                                              \
  X(std::string, field)  /* the answer's field name, "die_count" */                \
  X(std::string, value)  /* the answer as the definition writes it, "1" */         \
  X(std::string, reason) /* why that value */

struct ZORDEV_SFDP_DEFAULT {
#define ZORDEV_SFDP_DECLARE(type, name) type name{};
  ZORDEV_SFDP_DEFAULT_MEMBERS(ZORDEV_SFDP_DECLARE)
#undef ZORDEV_SFDP_DECLARE
};

// A size the tables give that no whole number of its field's unit holds (a
// flash of half a megabit, a sector of 512 bytes): the definition lacks the
// field. X(type, name).
#define ZORDEV_SFDP_UNHELD_MEMBERS(X)                                                    \
  X(std::string, field) /* "memory_density_mbit" or "sector_size_kbyte" */              \
  X(QWORD, bytes)       /* the size the tables give */                                  \
  X(QWORD, unit_bytes)  /* the field's unit: 131072 (a megabit) or 1024 (a KiB) */

struct ZORDEV_SFDP_UNHELD {
#define ZORDEV_SFDP_DECLARE(type, name) type name{};
  ZORDEV_SFDP_UNHELD_MEMBERS(ZORDEV_SFDP_DECLARE)
#undef ZORDEV_SFDP_DECLARE
};

// A definition made from SFDP fields.
struct ZORDEV_SFDP_DEFINITION {
  ZORDEV_FLASH_ANSWERS answers;               // by field name, as typed at the dialogue
  std::vector<ZORDEV_SFDP_DEFAULT> defaults;  // the answers the tables do not give, in the order taken
  std::vector<ZORDEV_SFDP_UNHELD> unheld;     // sizes left out of the answers
};

class ZORDEV_API ZORDEV_SFDP {
 public:
  // The longest dump that can mean anything: the parameter tables' pointers
  // are 24-bit and a table is at most 255 DWORDs long. A reader refuses a
  // larger file before it reads it.
  static constexpr DWORD LARGEST_DUMP = 0xFFFFFF + 255 * 4;

  // Parses `size` bytes of an SFDP dump. The basic table is read to the
  // length its header states (up to the 23 DWORDs of the last revision),
  // whatever revision it claims; what that length cannot hold is not given.
  // False with the reason in `refusal` (and `fields` unspecified) for a
  // wrong signature, a parameter header or table outside the dump, a basic
  // table of fewer than 9 DWORDs, an erase type that does not divide the
  // size, 0 or all-FF values, and any other value no flash can have.
  static bool parse(const BYTE* data, DWORD size, ZORDEV_SFDP_FIELDS& fields, std::string& refusal);

  // The definition of the flash with these SFDP fields and `count`
  // identification bytes (maker, memory type, capacity: the first three
  // behind any continuation codes are used): the answers by field name
  // (ZORDEV_FLASH_ANSWERS) of what SFDP gives, and the stated defaults for
  // the rest, each a record of its own. Fields with no safe default (the
  // times when the tables give none, the AS configuration voltage) and sizes
  // the record's units cannot hold are left out, so that a definition
  // without them is refused as missing.
  static ZORDEV_SFDP_DEFINITION definition(const ZORDEV_SFDP_FIELDS& fields, const BYTE* id, DWORD count);

  ZORDEV_SFDP() = delete;
};
