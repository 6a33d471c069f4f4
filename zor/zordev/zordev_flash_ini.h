// The flash settings file zor_flash.ini and the typed parameter images its
// sections hold: sizing, writing, decoding and printing typed values, the
// converters that definition prompts use, and reading or replacing one
// section of the file.
#pragma once

#include <string>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"

// The kind of one parameter value. A value pointer of a kind designates:
// STRING std::string, BOOL bool, BYTE/WORD/DWORD/QWORD the unsigned integer
// of 8/16/32/64 bits. Encoded in an image: a string as its characters and one
// zero byte, a bool as one byte 0/1, numbers little-endian in their width.
// Images carry no tags, lengths or padding: the reader knows the kinds.
enum ZORDEV_PARAM_TYPE : DWORD {
  ZORDEV_PARAM_STRING = 1,
  ZORDEV_PARAM_BOOL = 2,
  ZORDEV_PARAM_BYTE = 3,
  ZORDEV_PARAM_WORD = 4,
  ZORDEV_PARAM_DWORD = 5,
  ZORDEV_PARAM_QWORD = 6,
};

// The sections of zor_flash.ini.
enum class ZORDEV_FLASH_INI_ENUM : DWORD {
  SFL_FLASH = 0,
  HPS_SPI = 1,
  HPS_NAND = 2,
  MAX = 3,
};

// Display names of the sections, indexed by ZORDEV_FLASH_INI_ENUM.
inline constexpr const char* ZORDEV_FLASH_INI_NAMES[static_cast<DWORD>(ZORDEV_FLASH_INI_ENUM::MAX)] = {
    "SFL FLASH", "HPS SPI", "HPS NAND"};

// Static-only: never instantiated.
// What a write of the settings file did besides its result.
struct ZORDEV_FLASH_INI_WRITE_REPORT {
  // The path a damaged file was moved to before it was replaced, or "".
  std::string set_aside;
  // Why the write returned false, naming the file: the lock not had (its
  // file cannot be opened, or another writer held it past the bound), the
  // settings file that cannot be read, one that cannot be moved aside. ""
  // when the write succeeded or the reason is not known.
  std::string failure;
};

class ZORDEV_API ZORDEV_FLASH_INI {
 public:
  ZORDEV_FLASH_INI() = delete;

  // ---- Typed parameter images ----

  // Adds the encoded length of the value to `size`. A kind outside 1-6 is
  // reported ("Unsupport param type"); so is a string holding a zero byte,
  // which no image can carry.
  static void calculate_flash_ini_data_size(DWORD& size, ZORDEV_PARAM_TYPE type, const void* value);
  // Writes the encoded value at data[index] and advances index. A string's
  // terminator is skipped, not written: the buffer must be zero-filled and
  // sized with calculate_flash_ini_data_size over the same values first.
  static void fillup_flash_ini_data(BYTE* data, DWORD& index, ZORDEV_PARAM_TYPE type, const void* value);
  // Decodes `count` values from data[index, size) into the storage the value
  // pointers designate and advances index past them. False when the image
  // ends early, a string has no terminator before `size` or a kind is
  // unknown; values decoded before the failure stay stored, the failing one
  // is left untouched and index stays at its start. Count 0 gives true.
  static bool assign_flash_ini_data(const BYTE* data, DWORD& index, DWORD size, DWORD count,
                                    const ZORDEV_PARAM_TYPE* types, void* const* values);
  // The value as text: a string as is, a bool "True"/"False", numbers in
  // decimal or as "0x" and 2, 4, 8 or 16 upper-case digits. An unknown kind
  // is reported ("Unsupport param type").
  static std::string print_flash_ini_data(ZORDEV_PARAM_TYPE type, bool hex, const void* value);

  // ---- Converters ----

  // The last `count` upper-case hex digits of the value (zero-padded, high
  // digits dropped), after "0x" when `prefix`. Count 1-8 (dword) or 1-16
  // (qword); otherwise reported.
  static std::string convert_dword_to_hex_string(DWORD value, DWORD count, bool prefix);
  static std::string convert_qword_to_hex_string(QWORD value, DWORD count, bool prefix);
  // Unsigned decimal text.
  static std::string convert_qword_to_string(QWORD value);

  // Decimal digits, or "0x" (lower-case x) and hex digits; "" is 0. A number
  // that does not fit 64 bits is still a number and gives
  // 0xFFFFFFFFFFFFFFFF. Any other character makes the text invalid: the
  // result is then 0 and *ok false, or, with no `ok`, a report ("Invalid
  // string to integer conversion"). An empty text with `no_empty` is
  // reported.
  static QWORD convert_string_to_qword(std::string string, bool no_empty, bool* ok);

  // Converts what a user typed into a value of a numeric kind and checks it:
  // "-1" means the kind's maximum; `hex` reads the text as hexadecimal even
  // without "0x"; then the value must fit the kind (digits past 64 bits fit
  // none, QWORD included), be a power of two when asked, lie in one of the
  // 32-bit `ranges` pairs (lowest, highest; a value above 32 bits lies in
  // none) and hit none of the `invalids` pairs (mask, pattern) (both lists:
  // element 0 the number of pairs, then the pairs; null for none). Last
  // `exponent` turns the value v into 2^v (the maximum stays), or it is
  // multiplied by `multiple` (0 is reported: "multiple != 0"); the result
  // must fit the kind. False with the reason in `error` when the text is not
  // acceptable. STRING and BOOL give true with value 0.
  static bool convert_string_to_qword(ZORDEV_PARAM_TYPE type, QWORD& value, bool hex, std::string text,
                                      bool power_of_two, const DWORD* ranges, const DWORD* invalids,
                                      bool exponent, DWORD multiple, std::string& error);

  // ---- The settings file (<module directory>/zor_flash.ini) ----

  // The full path of the settings file that the reads and writes below use,
  // and that a writer's FIO_FILE_LOCK names.
  static std::string settings_path();

  // A new copy of the section's bytes (the caller releases it with
  // delete[]), size set to their number. Null with size 0 when the file is
  // missing, unreadable or invalid in any respect, or the section is absent.
  static BYTE* read_flash_ini_data(ZORDEV_FLASH_INI_ENUM section, DWORD& size);
  // Replaces one section with `size` bytes of `data` (0 and null remove it),
  // keeping the other sections that read back valid. The file is replaced
  // atomically: a crash or failure leaves either the old or the new file,
  // never a partial one, and the file's owner and permissions are kept. A
  // file left with no section is removed, so that every file written here
  // passes the check of the read. False for a section of 3 or more, for a
  // file that may not be opened for writing (read-only), and whenever the
  // new file could not be put in place; the old one is then untouched. Data
  // null with a size, or data with size 0, is reported.
  // Concurrent writers, threads or processes, are serialised by the host's
  // lock on the file (FIO_FILE_LOCK), held from the read to the
  // replacement: no update is lost. The lock waits a bounded time for
  // another writer (the ZOR_LOCK_TIMEOUT setting); when it runs out, or the
  // lock file cannot be opened, false and nothing written.
  // An existing file that fails the check (a file of 4 GiB or more too) is
  // moved aside as "zor_flash.ini.damaged-<UTC time>" first (a debug message
  // says where) and the new file takes its owner and permissions; when it
  // cannot be moved, false and nothing written. A file that cannot be read
  // (its permissions, a read error) is never taken for damaged: false and
  // nothing written.
  static bool write_flash_ini_data(ZORDEV_FLASH_INI_ENUM section, const BYTE* data, DWORD size);
  // The same; `report` says where a damaged file went, or why it failed.
  static bool write_flash_ini_data(ZORDEV_FLASH_INI_ENUM section, const BYTE* data, DWORD size,
                                   ZORDEV_FLASH_INI_WRITE_REPORT& report);
};
