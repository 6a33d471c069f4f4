// The serial flash database: the flash records of the compiled database
// zor_flash.pcf plus one user-defined flash from a setting, the mapping of
// each device of a chain to the record of its flash, and the per-device
// parameter queries. Also the generator of zor_flash.pcf from the Flash Info
// CSV and the console dialogue that defines a flash.
//
// Failures (a damaged file, an inconsistent table, a broken precondition) are
// reported through MSG_INTERNAL_ERROR::report with the condition's text and
// the file name "zordev_flash_manager"; the report does not return.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zordev/host/host_fio.h"
#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_manager_type.h"

// Members per flash record.
inline constexpr DWORD TOTAL_DATABASE_MEMBER = 33;

// The 33 members in member order, X(type, name). The order is also the
// column order of the Flash Info CSV, the value order of a compiled record
// and the field order of a flash definition.
#define ZORDEV_SFL_FLASH_INFO_MEMBERS(X)                                                     \
  X(std::string, manufacturer_name)  /* maker of the flash */                              \
  X(std::string, device_name)        /* several records may share one name */              \
  X(bool, silicon_id)                /* matched by its one-byte silicon ID, else device ID */ \
  X(BYTE, memory_id)                 /* expected memory ID byte */                         \
  X(BYTE, memory_id_index)           /* its position in the identification bytes */        \
  X(BYTE, memory_type)               /* expected memory type byte */                       \
  X(BYTE, memory_type_index)         /* its position; 255: not compared */                 \
  X(BYTE, mfc_id)                    /* expected manufacturer ID byte */                   \
  X(BYTE, mfc_id_index)              /* its position */                                    \
  X(BYTE, drovak_id)                 /* the suite's own code for this flash */             \
  X(bool, default_dev)               /* the default among the records of its name */       \
  X(std::string, ini)                /* ZOR_ALLOW_<ini> enables it; "NONE": always */      \
  X(bool, extended_mode)                                                                   \
  X(bool, micron_flow)                                                                     \
  X(bool, spansion_flow)                                                                   \
  X(bool, startup_protected)         /* protected after power-up */                        \
  X(bool, aai_mode)                                                                        \
  X(bool, flag_status)               /* the flag status register is read */                \
  X(BYTE, die_count)                                                                       \
  X(DWORD, device_bit_size)          /* capacity in bits */                                \
  X(DWORD, device_sector_byte)       /* sector size in bytes */                            \
  X(bool, half_size)                                                                       \
  X(bool, byte4_addressing)                                                                \
  X(DWORD, bulk_erase_time)          /* seconds */                                         \
  X(DWORD, sec_erase_time)           /* seconds */                                         \
  X(DWORD, program_utime)            /* page program time, microseconds */                 \
  X(BYTE, protection_mask)                                                                 \
  X(BYTE, protection_value)          /* pattern that protects the device */                \
  X(BYTE, unprotect_value)           /* pattern that unprotects it */                      \
  X(BYTE, protection_division)       /* 255: none */                                       \
  X(BYTE, bottom_value)              /* single-bit mask; 0: none */                        \
  X(bool, sdm_support)                                                                     \
  X(std::string, asc_voltage)        /* AS configuration voltage, as text */

// One flash record. A default record has empty texts, zeros and false.
struct ZORDEV_SFL_FLASH_INFO {
#define ZORDEV_SFL_DECLARE_MEMBER(type, name) type name{};
  ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SFL_DECLARE_MEMBER)
#undef ZORDEV_SFL_DECLARE_MEMBER
};

// Identification bytes that the three-argument flash_id_database_mapping
// assumes: the manufacturer, memory type and capacity bytes of a JEDEC
// read-ID, or a silicon ID at position 0.
inline constexpr DWORD SFL_ID_BYTE_COUNT = 3;

// Identification bytes a caller should read from a flash (command 9Fh) and
// hand to the four-argument flash_id_database_mapping: the whole answer.
// Three bytes do not tell apart the variants of parts that share them (an
// S25FL128S of 256 KiB sectors from one of 64 KiB: byte 5), and a maker of
// a later JEP106 bank answers one continuation code (7Fh) per bank first.
// Sixteen bytes hold six identification bytes behind up to ten codes, more
// than any maker's answer needs; bytes past the answer's end do no harm, as
// no record compares them.
inline constexpr DWORD SFL_ID_READ_BYTE_COUNT = 16;

// The answers of one device of the definition dialogue by field name (the
// record's member names, with memory_density_mbit, sector_size_kbyte and
// bottom_bit for the three questions asked in other units, and an optional
// byte4_addressing Y/N), each as it would be typed at the dialogue.
using ZORDEV_FLASH_ANSWERS = std::map<std::string, std::string>;

// The AS configuration voltages a user-defined flash may have: those the
// tools select records by.
inline constexpr const char* ZORDEV_AS_VOLTAGES[] = {"1.8V", "3.3V"};

// One question of the definition dialogue, in the order it is asked.
struct ZORDEV_FLASH_QUESTION {
  std::string field;     // the answer's field name
  std::string prompt;    // as the dialogue prints it
  std::string accepted;  // what an answer must be, in words: "1 to FE (hex)"
};

// A stored variant record that its setting left unloaded, as far as the
// mapping needs it: the bytes it compares, its own and those of its part's
// default record, so that an answer only that record tells apart maps to no
// record of another part or voltage (which might drive a 1.8 V part at 3.3 V).
struct ZORDEV_FLASH_GATED_VARIANT {
  std::string manufacturer_name;
  std::string device_name;
  std::string ini;          // ZOR_ALLOW_<ini> loads it
  std::string asc_voltage;
  DWORD stored_slot = 0;    // its place among the records of zor_flash.pcf
  // (position, value) in position order.
  std::vector<std::pair<BYTE, BYTE>> bytes;
  bool has_default = false; // its default record's bytes are among them
};

class ZORDEV_API ZORDEV_FLASH_MANAGER {
 public:
  // Loads <device-database dir>/programmer/zor_flash.pcf together with the
  // user-defined flash of the definition setting, unless `skip_load`; then a
  // `device_count` of 0 is reported ("count > 0"). A manager built with
  // `skip_load` serves generate_flash_database and gen_flash_ini only. The
  // first flag has no effect. `print`: every record is printed after loading.
  ZORDEV_FLASH_MANAGER(bool unused, DWORD device_count, bool skip_load, bool print);
  // The file a loading construction reads: <device-db dir>/programmer/zor_flash.pcf.
  static std::string database_path();
  // Why `database_file` cannot be loaded, as far as the file system and its
  // header tell ("No such file or directory", "it is not a compiled flash
  // database (...)"); "" when it may be. Reports nothing.
  static std::string database_file_fault(FIO_PATH database_file);
  // A copy owns its own records and device map: mapping a device in one does
  // not change the other.
  ZORDEV_FLASH_MANAGER(const ZORDEV_FLASH_MANAGER& other);
  ZORDEV_FLASH_MANAGER& operator=(const ZORDEV_FLASH_MANAGER& other);
  ~ZORDEV_FLASH_MANAGER();

  DWORD get_flash_count() const { return m_flash_count; }
  // Whether slot 0 holds the user-defined flash of the definition setting.
  bool has_user_flash() const { return !m_ini_info.device_name.empty(); }
  // Slot 0 of the records (the user-defined flash when there is one); null
  // when nothing was loaded.
  const ZORDEV_SFL_FLASH_INFO* get_flash_database() const;

  // Maps device `device_index` to the first record (lowest slot) that the
  // identification bytes `id` match; the device ends unmapped when none does.
  // Silicon mode compares only the memory ID of silicon-ID records; device-ID
  // mode compares memory ID, manufacturer ID and (unless its index is 255) the
  // memory type of the other records, each at the position of the answer its
  // index names, so a record may compare any byte of a long answer (read
  // SFL_ID_READ_BYTE_COUNT bytes). Only positions below `id_count` are read:
  // a record whose memory ID or manufacturer index is at or past it (255
  // included) does not match, nor one whose memory type index is, other than
  // 255. When no record matches an answer that starts with continuation codes
  // (7Fh), the bytes behind them are matched against the records of the maker
  // that code and bank name in JEP106 (a word of its JEP106 name is the
  // record's manufacturer_name): flash records are mostly written without
  // the codes, which some hosts keep and others drop. A record written with
  // them (its bytes at the positions after the codes) matches as it stands.
  // An answer that a gated-off variant record (see gated_variants()) selects
  // by a byte the matching record does not compare maps to nothing unless
  // that record is of the same part and voltage: the byte says the flash is
  // the gated part.
  // Returns whether a record was mapped; ZORDEV_FLASH_MATCH explains why.
  bool flash_id_database_mapping(bool silicon_mode, DWORD device_index, const BYTE* id, DWORD id_count);
  // The same for a buffer of SFL_ID_BYTE_COUNT identification bytes.
  bool flash_id_database_mapping(bool silicon_mode, DWORD device_index, BYTE* id);

  // The stored variant records that loading left out for their setting.
  const std::vector<ZORDEV_FLASH_GATED_VARIANT>& gated_variants() const { return m_gated_variants; }

  // The device's record index; INVALID_DWORD (unmapped) is reported unless
  // `allow_invalid`.
  DWORD get_flash_mapping_index(DWORD device, bool allow_invalid) const;
  // Maps the device to record `index` (below get_flash_count()).
  void set_flash_mapping_index(DWORD device, DWORD index);
  // The default record of the flash name (ASCII case ignored), or null.
  const ZORDEV_SFL_FLASH_INFO* get_default_flash(std::string name) const;

  // One accessor per member: the member of the record mapped to `device`. A
  // device outside the chain, an empty database or an unmapped device is
  // reported.
#define ZORDEV_SFL_DECLARE_ACCESSOR(type, name) type sfl_get_##name(DWORD device) const;
  ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SFL_DECLARE_ACCESSOR)
#undef ZORDEV_SFL_DECLARE_ACCESSOR

  // The longest program_utime over the mapped devices; reported ("found")
  // when no device is mapped.
  DWORD sfl_get_chain_longest_program_utime() const;

  // Compiles the Flash Info CSV into a compiled flash database. The target is
  // replaced only when the whole file was written; an unwritable target is
  // reported.
  void generate_flash_database(FIO_PATH flash_file, FIO_PATH database_file);

  // Flash devices one INI string defines at most.
  static constexpr DWORD MAX_USER_FLASH_DEFINITIONS = 3;

  // Every record of the compiled flash database `database_file` in stored
  // order, as stored: no setting enables or hides one, no user-defined flash
  // joins them, the default rule is not applied. The manager's own records
  // stay as they are. A damaged file is reported as loading reports it.
  std::vector<ZORDEV_SFL_FLASH_INFO> read_stored_records(FIO_PATH database_file);
  // The Flash Info CSV text that compiles to exactly these records; empty,
  // with the reason in `error`, when a record has a value no CSV row can hold.
  static std::string source_text(const std::vector<ZORDEV_SFL_FLASH_INFO>& records, std::string& error);

  // The setting that carries the user-defined flash (its INI string).
  static std::string definition_setting();
  // Why the definition setting's value gave no user-defined flash when this
  // manager loaded ("it does not decode as an INI string", ...); "" when the
  // setting is unset or its flash was taken. Loading goes on without it.
  const std::string& definition_refusal() const { return m_definition_refusal; }

  // The console dialogue on standard input and output that defines up to
  // three flash devices and prints the INI string of the definition setting.
  // Returns whether it printed one.
  bool gen_flash_ini();
  // The INI string that the dialogue would print for these answers, one
  // element per device: each answer is checked with the dialogue's rules and
  // ranges, the definition with the rules loading applies, and the string is
  // decoded back. On refusal "" and one "field: reason" per fault (prefixed
  // "device N: " when there are several devices) in `refusals`.
  std::string gen_flash_ini_from_answers(const std::vector<ZORDEV_FLASH_ANSWERS>& devices,
                                         std::vector<std::string>& refusals);
  // The questions of the dialogue, for a dialogue of the caller's own that
  // asks again after a refused answer.
  static std::vector<ZORDEV_FLASH_QUESTION> definition_questions();
  // Whether the dialogue accepts `answer` to the question of `field`, the
  // `earlier` answers of the device given (the three ID-byte indexes must
  // differ); false with the reason ("not 1 to FE (hex)") when it refuses.
  bool check_definition_answer(const ZORDEV_FLASH_ANSWERS& earlier, const std::string& field, std::string answer,
                               std::string& reason) const;

 protected:
  // Dialogue helpers. "-1" for INVALID_DWORD (and for 255 when `byte_sized`),
  // else the value as a signed decimal.
  std::string to_string(DWORD value, bool byte_sized) const;
  static bool is_power_of_two(DWORD value);

  // Names the buffer that the stream operations work in (they read and
  // write nothing past its end): STREAM_SCOPE(manager, data, size).
  using STREAM_SCOPE = ZORDEV_STREAM_SCOPE;

  // Database byte stream: the flash-class rules of the shared stream, within
  // the buffer of the current STREAM_SCOPE. A number that is not one is
  // reported ("converted").
  void dump_bool_to_database(BYTE** data, DWORD& index, std::string text);
  void dump_string_to_database(BYTE** data, DWORD& index, std::string text);
  void dump_value_to_database(BYTE** data, DWORD& index, std::string text, DWORD count);
  // Decimal or 0x-hexadecimal; 0 with *ok false for anything else.
  DWORD get_dword_from_string(std::string text, bool* ok) const;
  void get_bool_data(BYTE* data, DWORD& index, bool* value) const;
  void get_byte_data(BYTE* data, DWORD& index, BYTE* value) const;
  void get_word_data(BYTE* data, DWORD& index, WORD* value) const;
  void get_dword_data(BYTE* data, DWORD& index, DWORD* value) const;
  void get_string_data(BYTE* data, DWORD& index, std::string* value) const;
  DWORD get_dword(BYTE* data, DWORD& index) const;
  void confirm_data_type_end(BYTE* data, DWORD& index) const;
  void confirm_database_end(BYTE* data, DWORD& index) const;
  std::unique_ptr<BYTE[]> compress_data(const BYTE* data, DWORD offset, DWORD count, DWORD& new_count) const;
  std::unique_ptr<BYTE[]> decompress_data(const BYTE* data, DWORD decompressed_count, DWORD original_count) const;
  // No stream carries a CRC-16; kept for the stream interface, always 0.
  WORD calculate_crc16(const BYTE* data, DWORD length) const;

  // Generation. check_flash_file validates the table and returns the exact
  // size of the data section; dump_to_database writes one record row.
  DWORD check_flash_file(FIO_PATH flash_file, DWORD& device_count);
  void dump_to_database(BYTE** data, DWORD& index, std::vector<std::string> tokens);

  // Loading.
  void initialize_flash_database(FIO_PATH flash_file);
  bool parse_database(BYTE* data);
  bool get_database(BYTE* data, DWORD& index, DWORD slot);
  bool enable_device(DWORD slot);
  // Keeps what the mapping needs of a record loading refused: the bytes of a
  // variant record, and those of the first default record of a kept
  // variant's name.
  void keep_gated_variant(const ZORDEV_SFL_FLASH_INFO& record, DWORD stored_slot);
  // The bytes of the loaded default record of a kept variant whose default
  // was not among the refused ones; the stored records start at `first`.
  void complete_gated_variants(DWORD first);
  void confirm_default_value(DWORD first);
  void copy_ini_database();
  void null_info_database(ZORDEV_SFL_FLASH_INFO* record);
  void print_database(DWORD slot);

  // Flash definition codec: the INI string is the zlib stream of the raw INI
  // text, six bits per character. Failures print a message and give "".
  std::string encode_ini(std::string raw);
  std::string decode_ini(std::string ini);
  std::string gen_ini_password(std::string text);
  bool cmp_ini_password(std::string text, std::string password);
  bool get_string_from_ini(std::string text, std::string* field, std::uint64_t& position);
  bool assign_ini(std::string* fields);
  // Reads the fields of a field text into m_ini_info and tells whether
  // loading accepts them (the password aside), with the reason in `refusal`
  // when not; with `debug`, prints each field's status and a failed check,
  // as the setting's debug mode asks.
  bool fields_into_ini_info(const std::string& field_text, bool debug, std::string& refusal);
  bool get_boolean_from_string(std::string text, bool& valid);
  DWORD get_number_from_string(std::string text, DWORD maximum, bool& valid);

  // The user-defined flash of the definition setting, into m_ini_info.
  void parse_ext_flash_info();
  void print_ini_database();

  // One device of the dialogue; the field text on success.
  bool prompt_flash_info(std::string& field_text);
  // The answer to the question of member `member` (upper-cased) as the
  // member's field text, or false and why it is refused.
  bool check_answer(DWORD member, std::string answer, std::string& written, std::string& reason) const;
  // The field text of one device from its answers by field name; false with
  // every fault appended to `refusals`.
  bool field_text_from_answers(const ZORDEV_FLASH_ANSWERS& answers, std::string& field_text,
                               std::vector<std::string>& refusals) const;
  // Whether loading would accept the field text's fields (leaves m_ini_info
  // as it was).
  bool definition_loads(const std::string& field_text);
  // The INI string of the raw INI text, checked by decoding it back; "" when
  // the codec failed (it has printed why).
  std::string encode_checked(const std::string& raw);

  // Member names in member order, lower case.
  static const char* const m_name_list[TOTAL_DATABASE_MEMBER];

  DWORD m_print_mode;
  DWORD m_version;
  DWORD m_device_count;
  DWORD m_flash_count;
  DWORD m_ini_count;
  DWORD m_type_count;
  // One entry per device, INVALID_DWORD when unmapped; empty until loaded.
  std::vector<DWORD> m_device_to_flash_map;
  // The record slots; valid records fill 0 to m_flash_count - 1 and refused
  // ones leave cleared slots at the end. Empty until loaded.
  std::vector<ZORDEV_SFL_FLASH_INFO> m_flash_database;
  // Refused variant records (gated_variants()); few.
  std::vector<ZORDEV_FLASH_GATED_VARIANT> m_gated_variants;
  // The user-defined flash; an empty device_name means there is none.
  ZORDEV_SFL_FLASH_INFO m_ini_info;
  // Why the definition setting gave none (definition_refusal()).
  std::string m_definition_refusal;

 private:
  friend class ZORDEV_STREAM_SCOPE;

  void require_device(DWORD device) const;
  // Reads the three head values of a data section from `index` and checks
  // them: the format version, a record count the section can hold, 33
  // members per record.
  void read_database_head(BYTE* data, DWORD& index, DWORD& version, DWORD& count, DWORD& members);
  const ZORDEV_SFL_FLASH_INFO& mapped_record(DWORD device) const;

  // The buffer of the current STREAM_SCOPE.
  ZORDEV_STREAM_BUFFER m_stream;
};
