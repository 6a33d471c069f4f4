// What identification bytes that match no flash record say about the flash:
// a stuck bus, the maker (the makers whose flash parts carry the first ID
// byte, then the JEP106 name with its bank), a capacity guess, the nearest
// records of the database and the next step (read again, set the setting
// that loads the record the answer is of, or define the flash).
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_manager.h"

// A record of the database near the answer, X(type, name).
#define ZORDEV_FLASH_NEAREST_MEMBERS(X)                                                            \
  X(std::string, manufacturer_name)                                                                \
  X(std::string, device_name)                                                                      \
  X(DWORD, slot)            /* among the loaded records */                                         \
  X(std::string, id_bytes)  /* its answer (ZORDEV_FLASH_MATCH::answer_of) past the continuation */ \
                            /* codes it is written behind, "EF 40 17" */                           \
  X(DWORD, agreeing_bytes)  /* of the ID bytes it compares, those the answer holds */              \
  X(DWORD, compared_bytes)  /* the ID bytes it compares: 3, or 2 with no memory type */

struct ZORDEV_FLASH_NEAREST_RECORD {
#define ZORDEV_FLASH_NEAREST_DECLARE(type, name) type name{};
  ZORDEV_FLASH_NEAREST_MEMBERS(ZORDEV_FLASH_NEAREST_DECLARE)
#undef ZORDEV_FLASH_NEAREST_DECLARE
};

// What to do about the answer.
enum class ZORDEV_FLASH_NEXT_STEP {
  read_again,      // no flash answered: check its supply, wiring and chip select, then read the ID again
  enable_setting,  // the answer is of a record that gated_setting loads: set it if the flash is that part
  define_flash,    // define the flash from its own SFDP table (with id_bytes) or from answers by field name
};

// The members of a diagnosis in order, X(type, name); one list gives the
// record, its plain print and its JSON.
#define ZORDEV_FLASH_DIAGNOSIS_MEMBERS(X)                                                            \
  X(std::string, id_bytes)                   /* the bytes as read, "EF 40 18" */                     \
  X(bool, flash_answered)                    /* false: all 00 or all FF */                            \
  X(std::string, bus)                        /* "no flash answered (bus stuck low)", else "" */       \
  X(DWORD, continuation_bytes)               /* leading 0x7F bytes */                                 \
  X(std::string, maker_code)                 /* the byte after them, "0xEF"; "" when none */          \
  X(std::vector<std::string>, flash_makers)  /* makers whose flash parts carry that first byte */     \
  X(DWORD, jep106_bank)                      /* 1 + continuation bytes; 0 when no name */             \
  X(std::string, jep106_name)                /* the JEP106 maker of that bank and code, or "" */      \
  X(std::string, maker)                      /* both said plainly */                                  \
  X(std::string, capacity_byte)              /* the third byte after the maker code, "0x18" */        \
  X(QWORD, capacity_guess_bytes)             /* 0: no guess */                                        \
  X(std::string, capacity)                   /* the guess said plainly */                             \
  X(std::vector<ZORDEV_FLASH_NEAREST_RECORD>, nearest_records) /* same maker, most agreeing first */  \
  X(std::string, gated_record)               /* the unloaded record the answer is of, or "" */         \
  X(std::string, gated_setting)              /* the setting that loads it, "ZOR_ALLOW_SFL_1V8=1" */   \
  X(std::string, gated)                      /* why the answer maps to nothing, or "" */               \
  X(ZORDEV_FLASH_NEXT_STEP, next_step)

struct ZORDEV_FLASH_DIAGNOSIS_REPORT {
#define ZORDEV_FLASH_DIAGNOSIS_DECLARE(type, name) type name{};
  ZORDEV_FLASH_DIAGNOSIS_MEMBERS(ZORDEV_FLASH_DIAGNOSIS_DECLARE)
#undef ZORDEV_FLASH_DIAGNOSIS_DECLARE
};

class ZORDEV_API ZORDEV_FLASH_DIAGNOSIS {
 public:
  // Most records listed as nearest.
  static constexpr size_t MAX_NEAREST = 5;

  // Diagnoses `count` identification bytes against the records of a loaded
  // manager (none when it loaded nothing). Never fails: every byte sequence,
  // the empty one included, gives a report.
  static ZORDEV_FLASH_DIAGNOSIS_REPORT diagnose(const ZORDEV_FLASH_MANAGER& manager, const BYTE* id, DWORD count);

  // The next step's name, "define_flash".
  static const char* step_name(ZORDEV_FLASH_NEXT_STEP step);
  // The next step said plainly, with the setting it names: "if the flash is
  // that part, set ZOR_ALLOW_SFL_1V8=1 (it loads the record) and map again".
  static std::string step_text(const ZORDEV_FLASH_DIAGNOSIS_REPORT& report);

  ZORDEV_FLASH_DIAGNOSIS() = delete;
};
