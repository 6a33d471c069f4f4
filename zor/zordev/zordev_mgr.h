// ZORDEV_MGR: static services about device identities: ordering part numbers
// (OPN enumerations and 48-bit OPN hashes), enumerated option names, and the
// resolution of shorter names to a catalogue part's ordering part number.
#pragma once

#include <string>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"

// The four kinds of enumerated names. Entry 0 of each table is "" and is not a
// supported value.
enum ZOR_ENUM_TYPE : int {
  ZOR_ENUM_TYPE_BLOCK = 0,         // 76 entries
  ZOR_ENUM_TYPE_FLASH_REGION = 1,  // 9 entries
  ZOR_ENUM_TYPE_OPTION_BIT = 2,    // 43 entries
  ZOR_ENUM_TYPE_SETTING = 3,       // 21 entries
  ZOR_ENUM_TYPE_MAX = 4,
};

// Static only. Names the tables do not hold give "", 0xFFFFFFFF,
// 0xFFFFFFFFFFFFFFFF or false; only damaged embedded data, an enumerated kind
// outside the four and an unknown device in get_part_name_from_dev are
// reported (and end the process).
class ZORDEV_API ZORDEV_MGR {
 public:
  ZORDEV_MGR() = delete;

  // The upper-cased name of the part that the OPN table holds at opn_enum; ""
  // when the enumeration is beyond the table or holds no valid part.
  static std::string get_opn(DWORD opn_enum);
  // The smallest OPN enumeration of the part the catalogue knows by `name`
  // (as given: not trimmed, case ignored by the catalogue); 0xFFFFFFFF when
  // there is none.
  static DWORD get_opn_enum(std::string name);
  // The first six bytes of the SHA-256 of the upper-cased name, least
  // significant first (bits 48 to 63 are 0); 0xFFFFFFFFFFFFFFFF when the
  // catalogue knows no valid part by that name.
  static QWORD get_opn_hash(std::string name);
  // The upper-cased name of the lowest-numbered part whose name hashes to the
  // low 48 bits of hash; "" when none does.
  static std::string get_opn_from_hash(QWORD hash);

  // True when value is a supported value of the kind (1 to count - 1); then
  // *name (when given) receives its name. A kind outside the four is reported
  // ("zor_enum_type < ZOR_ENUM_TYPE_MAX").
  static bool zor_check_type_enum_supported(ZOR_ENUM_TYPE zor_enum_type, DWORD value, std::string* name);
  // True when the upper-cased name (not trimmed) is an entry of the kind's
  // table, entry 0 ("") included; then *value (when given) receives its number.
  static bool zor_check_type_name_supported(ZOR_ENUM_TYPE zor_enum_type, std::string name, DWORD* value);

  // The catalogue's name (its own spelling) of the first part of the device,
  // trying production/active, production/retired, engineering-sample/active
  // and engineering-sample/retired parts of its family in turn; "" when none.
  // A device or family the catalogue does not know is reported ("Device is not
  // valid in DEV database").
  static std::string get_part_name_from_dev(std::string device_name);
  // The upper-cased name of the first part, in the same passes, whose
  // ordering part number the grammar lists as a programmer name under the
  // (upper-cased, not trimmed) part pcf name. The passes stop at the first one
  // that finds a part. "" when none does.
  static std::string get_part_name_from_pcf(std::string part_pcf);
  // The upper-cased name of the lowest-numbered part whose name, package name
  // or programmer name equals the upper-cased name (not trimmed). A miss is
  // reported as a message (the call returns "").
  static std::string get_possible_full_name(std::string name);
};
