// User-defined records of the HPS flash lists: the rule each value meets as
// the definition tools ask for it, the section of zor_flash.ini the records
// live in, and the addition of one record to it under the file's lock. The
// CLI's `hps ... add` and the Python module both define records here.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_hps_mgr.h"

// How one answer is checked (the arguments of the checking
// ZORDEV_FLASH_INI::convert_string_to_qword) and how the rule is said.
struct ZORDEV_HPS_RULE {
  bool hex = false;
  bool power_of_two = false;
  const DWORD* ranges = nullptr;
  const DWORD* invalids = nullptr;
  DWORD multiple = 1;
  const char* unit = nullptr;     // of the answer, as typed
  const char* refuses = nullptr;  // the invalids in words
  // Identification bytes in answer order, as every command reads them (at
  // most this many), packed first byte lowest; 0: a number.
  DWORD id_bytes = 0;
};

// One kind of user-defined record: its section and tag, and its parameters
// in parameter order (key names, kinds and rules).
struct ZORDEV_HPS_RECORD_FORM {
  ZORDEV_FLASH_INI_ENUM section;
  const char* tag;
  DWORD count;
  const char* const* keys;
  const ZORDEV_PARAM_TYPE* kinds;
  const ZORDEV_HPS_RULE* rules;
};

class ZORDEV_API ZORDEV_HPS_RECORDS {
 public:
  // The SPI record (19 parameters) and the NAND record (3).
  static const ZORDEV_HPS_RECORD_FORM& spi();
  static const ZORDEV_HPS_RECORD_FORM& nand();

  // What an answer to parameter `index` must be, in words: "a power of two
  // from 1 to 2048 (Mbit)", "FFFFFF or FFFFFFFF (hex)", "Y or N".
  static std::string rule_words(const ZORDEV_HPS_RECORD_FORM& form, DWORD index);

  // Checks an answer to parameter `index` as typed (a text not empty and
  // without control bytes, Y/N or yes/no in any case for a flag, a number by
  // its rule in the unit the question asks for, identification bytes as
  // ZORDEV_ID_BYTES reads them for a silicon ID) and stores the value
  // through `target` (the record's param_ptr[index]). False, with the target as it was and what is wrong in
  // `error` ("'4096' is not a power of two from 1 to 2048 (Mbit)").
  static bool accept(const ZORDEV_HPS_RECORD_FORM& form, DWORD index, const std::string& answer, void* target,
                     std::string& error);

  // A record's silicon ID as the flash answers it, in the form every
  // command reads: the bytes its mask compares (four when the mask passes 24
  // bits, else three), first byte lowest as the packing stores it.
  static std::vector<BYTE> silicon_id_bytes(QWORD siid, QWORD mask);

  // The form's section of zor_flash.ini as it stands, the tag alone when the
  // file or the section is missing. False when the section holds anything
  // but the tag and whole records of the form, which an addition would bury.
  static bool current_section(const ZORDEV_HPS_RECORD_FORM& form, std::vector<BYTE>& section);

  // The image of one record in its section: its parameters (`params`, in
  // parameter order) back to back.
  static std::vector<BYTE> record_image(const ZORDEV_HPS_RECORD_FORM& form, void* const* params);

  // Appends the record whose parameters `params` point at to its section,
  // holding the settings file's lock from the read to the write, so that
  // concurrent additions all stay. False, with nothing written and why in
  // `report.failure`, when the lock is not had in the time its setting
  // allows, the section holds something else (current_section), or the
  // write fails; `report` as write_flash_ini_data fills it.
  static bool append(const ZORDEV_HPS_RECORD_FORM& form, void* const* params, ZORDEV_FLASH_INI_WRITE_REPORT& report);

  ZORDEV_HPS_RECORDS() = delete;
};
