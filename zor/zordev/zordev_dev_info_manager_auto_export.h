// The device information database: how the programmer treats each device
// family, device and part. Records come from the compiled file
// zor_dev_info.pcf (loaded by the default constructor) or are generated from
// the Dev Info CSV by a manager constructed in generate mode.
//
// Every malformed file or source ends in MSG_INTERNAL_ERROR::report with the
// failed condition's text; the report does not return. Lookups of a value that
// has no record are no failure: they return NULL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_manager_type.h"

// Records in every database; the lookups and searches scan exactly these.
inline constexpr DWORD TOTAL_DATABASE_DEVICE = 78;
// Members of a record, and fields of every row of the Dev Info CSV.
inline constexpr DWORD TOTAL_DEVICE_DATABASE_MEMBER = 86;

// One record. Exactly one of the key members (family, pcf, device, part) is
// set; the enumeration members hold 0xFFFFFFFF when the source left them
// empty. A plain value type: copies are deep.
struct ZORDEV_DEVICE_INFO {
  DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
  std::string pcf;
  DEV_DEVICE_ENUM device = DEV_DEVICE_INVALID;
  int part = 0;
  bool skip_pof_bitstream_conversion = false;
  bool no_flash_option_for_unvm = false;
  bool ini_fbgen_flow = false;
  bool support_legacy_f2p = false;
  bool support_cpf = false;
  bool support_ba_flow = false;
  bool support_ob = false;
  bool support_download_mode = false;
  bool support_sld = false;
  bool support_asc = false;
  std::string support_asc_ini;
  bool support_remote_local_update = false;
  bool need_tollany_padding_mask = false;
  bool support_aes_wo_ini = false;
  bool unsupported_by_vrk4 = false;
  bool unsupported_by_tollany = false;
  bool allow_partial_frame = false;
  bool jtag_program_initialize_in_rti = false;
  bool issue_apf_disengage = false;
  DWORD jtag_program_initialize_microsec = 0;
  DWORD jtag_configuration_prepad_bits = 0;
  DWORD jtag_program_startup_tck = 0;
  DWORD aes_n_fuse_bits = 0;
  DWORD aes_fuse_bit_location = 0;
  DWORD aes_n_nv_key_bits = 0;
  DWORD aes_n_v_key_bits = 0;
  DWORD aes_n_verify_bits = 0;
  DWORD n_iv_bits = 0;
  DWORD ekp_alg_family = 0;
  BYTE ps_cmp_dclk_ratio = 0;
  BYTE fpp_cmp_dclk_ratio = 0;
  BYTE fppx16_cmp_dclk_ratio = 0;
  BYTE fppx32_cmp_dclk_ratio = 0;
  DWORD cmp_fbgen_start_block = 0;
  DWORD cmp_fbgen_end_block = 0;
  DWORD cmp_end_padding_alignement = 0;
  bool cmp_end_pad_with_one = false;
  bool support_prpof = false;
  bool need_factory_instr = false;
  bool need_config_io_instr = false;
  DWORD n_tck_ticks_after_config_io = 0;
  bool advanced_family = false;
  bool as_cb_hold_time_issue = false;
  bool as_cb_4byte_addressing = false;
  bool as_read_in_two_steps = false;
  DWORD as_second_offset_addr = 0;
  DWORD asx1_second_offset_extra_bytes = 0;
  DWORD asx4_second_offset_extra_bytes = 0;
  BYTE asc_dummy_cycle = 0;
  BYTE spi_dummy_clk_x1_128mb = 0;
  BYTE spi_dummy_clk_x1_256mb = 0;
  BYTE spi_dummy_clk_x4_128mb = 0;
  BYTE spi_dummy_clk_x4_256mb = 0;
  DWORD supported_max_cascaded_asc_count = 0;
  DWORD as_minimum_flash_density = 0;
  bool skip_fbgen = false;
  std::string cfg_dev;
  DWORD cvp_post_iocsr_padding_cbws = 0;
  DWORD hps_post_iocsr_padding_cbws = 0;
  DWORD cvp_pre_core_padding_cbws = 0;
  DWORD cvp_pre_cmp_core_padding_cbws = 0;
  DWORD cvp_pre_enc_core_padding_cbws = 0;
  DWORD fbgen_cvp_core_start_block = 0;
  DWORD fbgen_hps_core_start_block = 0;
  bool support_ru_cvp = false;
  bool support_ru_hps = false;
  bool support_fi = false;
  bool fi_program_twice = false;
  bool use_sdm = false;
  DWORD flash_width_bits = 0;
  DWORD default_prog_mode = 0;
  DWORD cmf_flash_block_size = 0;
  std::string asc_voltage;
  bool support_sdmmc = false;
  bool support_vab = false;
  bool support_sdos = false;
  bool use_subidcode = false;
  std::string dummy_string;
  BYTE dummy_byte = 0;
  WORD dummy_word = 0;
  DWORD dummy_dword = 0;
  bool dummy_bool = false;
};

// One member of a record as reports and tools show it.
struct ZORDEV_DEVICE_INFO_VALUE {
  const char* name;          // the member's name, also its CSV column name
  ZORDEV_MANAGER_TYPE type;  // its source type (0 to 7)
  DWORD number;              // numbers and enumerations; bools as 0 or 1; 0 for texts
  std::string text;          // the number in unsigned decimal, or the text unchanged
};

// One entry of the parts list (zor_parts.txt).
struct ZORDEV_PART_PCF {
  int part = 0;
  DEV_DEVICE_ENUM device = DEV_DEVICE_INVALID;
  std::string pcf;
};

class ZORDEV_API ZORDEV_DEV_INFO_MANAGER {
 public:
  // generate_mode false: loads <device-db dir>/programmer/zor_dev_info.pcf and
  // prints it in print_mode 1 to 4 (0: nothing); a missing or damaged file is
  // reported. generate_mode true: an empty manager for
  // generate_device_database, whose lookups all return NULL until then.
  ZORDEV_DEV_INFO_MANAGER(bool generate_mode = false, DWORD print_mode = 0);
  // The file a loading construction reads: <device-db dir>/programmer/zor_dev_info.pcf.
  static std::string database_path();
  // Why `database_file` cannot be loaded, as far as the file system and its
  // header tell ("No such file or directory", "it is not a compiled device
  // information database (...)"); "" when it may be. Reports nothing.
  static std::string database_file_fault(FIO_PATH database_file);
  // A manager holding the compiled database `database_file` as stored, for
  // tools that show, dump or compare a file of their own: read as the loading
  // construction reads the installed one (a missing or damaged file is
  // reported as it reports it), printing nothing.
  static ZORDEV_DEV_INFO_MANAGER read_stored_database(FIO_PATH database_file);
  // Copies duplicate the records, tables and parts list.
  ZORDEV_DEV_INFO_MANAGER(const ZORDEV_DEV_INFO_MANAGER& other);
  ZORDEV_DEV_INFO_MANAGER& operator=(const ZORDEV_DEV_INFO_MANAGER& other);
  ~ZORDEV_DEV_INFO_MANAGER();

  // A new copy of the record the value resolves to, owned by the caller
  // (delete it); NULL when it has none. A value at or past its bound (or
  // negative) is reported.
  ZORDEV_DEVICE_INFO* get_db_by_family(DEV_FAMILY_ENUM family);
  ZORDEV_DEVICE_INFO* get_db_by_device(DEV_DEVICE_ENUM device);
  ZORDEV_DEVICE_INFO* get_db_by_part(int part);
  // The record array itself (m_device_count records); NULL before a load.
  const ZORDEV_DEVICE_INFO* get_device_database();
  // The records in stored order; empty before a load or a generation.
  const std::vector<ZORDEV_DEVICE_INFO>& records() const { return m_device_database; }
  // The index tables as stored: the place in records() of each family's
  // (DEV_FAMILY_MAX entries), device's (DEV_DEVICE_MAX) and part's
  // (DEV_PART_MAX) record. 0xFFFFFFFF, or any place past the records,
  // resolves to none.
  const std::vector<DWORD>& family_table() const { return m_family_table; }
  const std::vector<DWORD>& device_table() const { return m_device_table; }
  const std::vector<DWORD>& part_table() const { return m_part_table; }

  // Compiles the Dev Info CSV `source` into `target`, reading the parts list
  // from <suite root>/h/zor_parts.txt when it exists. The target is written
  // only after every check has passed, through a temporary file beside it, so
  // a failed write leaves any earlier target as it was; a target that cannot
  // be written is reported. Afterwards the manager holds what it generated.
  void generate_device_database(FIO_PATH source, FIO_PATH target);

  // The loaded records as rows of a Dev Info CSV: the type row, the name row
  // and one row per record, the fields as generate_device_database reads
  // them. Generated again with the parts list the database was built with,
  // they give back the same file. A record no row can express (a text with a
  // separator or a control byte, an enumeration value without a name) is
  // reported ("spelled").
  std::vector<std::vector<std::string>> source_rows();

  // The members of a record in declaration order.
  static std::vector<ZORDEV_DEVICE_INFO_VALUE> list_members(const ZORDEV_DEVICE_INFO& info);

 protected:
  // Names the buffer that the stream operations work in (they read and
  // write nothing past its end): STREAM_SCOPE(manager, data, size).
  using STREAM_SCOPE = ZORDEV_STREAM_SCOPE;

  // Lookups and searches; each sets m_index (0xFFFFFFFF when none).
  ZORDEV_DEVICE_INFO* copy_database();
  bool search_family(DEV_FAMILY_ENUM family, bool allow_invalid);
  bool search_device(DEV_DEVICE_ENUM device, bool allow_invalid);
  bool search_part(int part, bool allow_invalid);
  bool search_pcf_for_device(DEV_DEVICE_ENUM device);
  bool search_pcf_for_part(int part);

  // Loading the compiled file.
  void initialize_device_database(FIO_PATH device_file);
  bool parse_database(BYTE* data, bool records_only);
  void get_database(BYTE* data, DWORD& index, DWORD record);
  void get_table(BYTE* data, DWORD& index);
  DWORD get_table_size();

  // The source file, generation and the parts list.
  DWORD check_device_file(FIO_PATH source_file, DWORD& device_count);
  void dump_to_database(BYTE** data, DWORD& index, std::vector<std::string> svec);
  void dump_enum_to_database(BYTE** data, DWORD& index, std::string value, std::string type_name);
  void print_table(BYTE** data, DWORD& index);
  std::string convert_id_enum_to_string(std::string type_name, DWORD id);
  void parse_zor_parts();

  // The debug report of one record.
  void print_database(DWORD index, std::string name);

  // The database byte stream, within the buffer of the current STREAM_SCOPE.
  void dump_bool_to_database(BYTE** data, DWORD& index, std::string text);
  void dump_string_to_database(BYTE** data, DWORD& index, bool allow_empty, std::string text,
                               ZORDEV_MANAGER_TYPE type);
  // A non-empty text that is not a number is reported; "" stores 0.
  void dump_value_to_database(BYTE** data, DWORD& index, std::string text, DWORD count);
  void dump_dword_database(BYTE** data, DWORD& index, DWORD value);
  // Decimal or 0x-hexadecimal; anything else gives 0, with *ok false when
  // `ok` is given.
  DWORD get_dword_from_string(std::string text, bool* ok = nullptr);
  void get_bool_data(BYTE* data, DWORD& index, bool* value);
  void get_byte_data(BYTE* data, DWORD& index, BYTE* value);
  void get_word_data(BYTE* data, DWORD& index, WORD* value);
  void get_dword_data(BYTE* data, DWORD& index, DWORD* value);
  void get_string_data(BYTE* data, DWORD& index, bool allow_empty, std::string* value);
  DWORD get_dword(BYTE* data, DWORD& index);
  void confirm_data_type_end(BYTE* data, DWORD& index);
  void confirm_database_end(BYTE* data, DWORD& index);
  std::unique_ptr<BYTE[]> compress_data(BYTE* data, DWORD offset, DWORD count, DWORD& new_count);
  std::unique_ptr<BYTE[]> decompress_data(BYTE* data, DWORD decompressed_count, DWORD original_count);
  WORD calculate_crc16(const BYTE* data, DWORD length);

  DWORD m_version = 0;
  DWORD m_device_count = 0;
  DWORD m_type_count = 0;
  DWORD m_index = INVALID_DWORD;
  DWORD m_csv_memory_size = 0;
  // Empty until loaded or generated (the NULL database).
  std::vector<ZORDEV_DEVICE_INFO> m_device_database;
  DWORD m_print_mode = 0;
  std::vector<DWORD> m_family_table;  // DEV_FAMILY_MAX entries
  std::vector<DWORD> m_device_table;  // DEV_DEVICE_MAX entries
  std::vector<DWORD> m_part_table;    // DEV_PART_MAX entries
  std::vector<ZORDEV_PART_PCF> m_part_pcf_list;

 private:
  friend class ZORDEV_STREAM_SCOPE;

  bool has_records() const { return !m_device_database.empty(); }
  // Sets m_index to `table[value]` and copies that record (NULL for none).
  ZORDEV_DEVICE_INFO* lookup(const std::vector<DWORD>& table, int value, const char* bound_text);
  void print_loaded_database();
  void notify_missing_family(DEV_FAMILY_ENUM family);

  // The buffer of the current STREAM_SCOPE.
  ZORDEV_STREAM_BUFFER m_stream;
};
