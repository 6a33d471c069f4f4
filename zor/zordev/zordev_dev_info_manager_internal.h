// Internal: what the loader and the generator of the device information
// database share: the report file names, the compiled file's fixed header,
// and the member list of ZORDEV_DEVICE_INFO that every generic walk over a
// record uses (the source's type and name rows, the stream reader and writer,
// the report).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "zordev/zordev_database_file.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"

namespace zordev::dev_info {

inline constexpr const char* kFile = "zordev_dev_info_manager";
// Copying a record and printing it report as the public header does.
inline constexpr const char* kExportFile = "zordev_dev_info_manager_auto_export";

// The compiled file: magic, source-layout identifier, memory_size, then the
// zlib stream of the payload and a two-byte trailer.
inline constexpr std::string_view kMagic = "ZORIO_DM";
// Identifies the member list and types below; change it with them.
inline constexpr std::string_view ZORDEV_DEV_INFO_CSV_MD5 = "6d91639bb2165ce50a6e050711c1137f";
static_assert(ZORDEV_DEV_INFO_CSV_MD5.size() == 32);
using zordev::database_file::kHeaderSize;
inline constexpr DWORD kVersion = 1;
// The header checks of a compiled device database and their report texts.
inline constexpr zordev::database_file::Format kDatabaseFormat{
    kMagic, ZORDEV_DEV_INFO_CSV_MD5,
    "FIO_FILE_SYSTEM::exists(device_file.fullpath().c_str()) && "
    "FIO_FILE_SYSTEM::status(device_file.fullpath().c_str(), &stat_info)",
    "data[index++] == 'Z' && data[index++] == 'O' && data[index++] == 'R' && data[index++] == 'I' && "
    "data[index++] == 'O' && data[index++] == '_' && data[index++] == 'D' && data[index++] == 'M'",
    "data[index++] == ZORDEV_DEV_INFO_CSV_MD5[i]", kFile, "compiled device information database"};

// Every member in declaration order with its source type. The order is
// checked against the struct by a test (member addresses increase).
#define ZORDEV_DEVICE_INFO_MEMBERS(X) \
  X(family, ZORDEV_MANAGER_DEVID_ENUM) \
  X(pcf, ZORDEV_MANAGER_DEVID_STR) \
  X(device, ZORDEV_MANAGER_DEVID_ENUM) \
  X(part, ZORDEV_MANAGER_DEVID_ENUM) \
  X(skip_pof_bitstream_conversion, ZORDEV_MANAGER_BOOL) \
  X(no_flash_option_for_unvm, ZORDEV_MANAGER_BOOL) \
  X(ini_fbgen_flow, ZORDEV_MANAGER_BOOL) \
  X(support_legacy_f2p, ZORDEV_MANAGER_BOOL) \
  X(support_cpf, ZORDEV_MANAGER_BOOL) \
  X(support_ba_flow, ZORDEV_MANAGER_BOOL) \
  X(support_ob, ZORDEV_MANAGER_BOOL) \
  X(support_download_mode, ZORDEV_MANAGER_BOOL) \
  X(support_sld, ZORDEV_MANAGER_BOOL) \
  X(support_asc, ZORDEV_MANAGER_BOOL) \
  X(support_asc_ini, ZORDEV_MANAGER_STRING) \
  X(support_remote_local_update, ZORDEV_MANAGER_BOOL) \
  X(need_tollany_padding_mask, ZORDEV_MANAGER_BOOL) \
  X(support_aes_wo_ini, ZORDEV_MANAGER_BOOL) \
  X(unsupported_by_vrk4, ZORDEV_MANAGER_BOOL) \
  X(unsupported_by_tollany, ZORDEV_MANAGER_BOOL) \
  X(allow_partial_frame, ZORDEV_MANAGER_BOOL) \
  X(jtag_program_initialize_in_rti, ZORDEV_MANAGER_BOOL) \
  X(issue_apf_disengage, ZORDEV_MANAGER_BOOL) \
  X(jtag_program_initialize_microsec, ZORDEV_MANAGER_DWORD) \
  X(jtag_configuration_prepad_bits, ZORDEV_MANAGER_DWORD) \
  X(jtag_program_startup_tck, ZORDEV_MANAGER_DWORD) \
  X(aes_n_fuse_bits, ZORDEV_MANAGER_DWORD) \
  X(aes_fuse_bit_location, ZORDEV_MANAGER_DWORD) \
  X(aes_n_nv_key_bits, ZORDEV_MANAGER_DWORD) \
  X(aes_n_v_key_bits, ZORDEV_MANAGER_DWORD) \
  X(aes_n_verify_bits, ZORDEV_MANAGER_DWORD) \
  X(n_iv_bits, ZORDEV_MANAGER_DWORD) \
  X(ekp_alg_family, ZORDEV_MANAGER_ENUM) \
  X(ps_cmp_dclk_ratio, ZORDEV_MANAGER_BYTE) \
  X(fpp_cmp_dclk_ratio, ZORDEV_MANAGER_BYTE) \
  X(fppx16_cmp_dclk_ratio, ZORDEV_MANAGER_BYTE) \
  X(fppx32_cmp_dclk_ratio, ZORDEV_MANAGER_BYTE) \
  X(cmp_fbgen_start_block, ZORDEV_MANAGER_ENUM) \
  X(cmp_fbgen_end_block, ZORDEV_MANAGER_ENUM) \
  X(cmp_end_padding_alignement, ZORDEV_MANAGER_DWORD) \
  X(cmp_end_pad_with_one, ZORDEV_MANAGER_BOOL) \
  X(support_prpof, ZORDEV_MANAGER_BOOL) \
  X(need_factory_instr, ZORDEV_MANAGER_BOOL) \
  X(need_config_io_instr, ZORDEV_MANAGER_BOOL) \
  X(n_tck_ticks_after_config_io, ZORDEV_MANAGER_DWORD) \
  X(advanced_family, ZORDEV_MANAGER_BOOL) \
  X(as_cb_hold_time_issue, ZORDEV_MANAGER_BOOL) \
  X(as_cb_4byte_addressing, ZORDEV_MANAGER_BOOL) \
  X(as_read_in_two_steps, ZORDEV_MANAGER_BOOL) \
  X(as_second_offset_addr, ZORDEV_MANAGER_DWORD) \
  X(asx1_second_offset_extra_bytes, ZORDEV_MANAGER_DWORD) \
  X(asx4_second_offset_extra_bytes, ZORDEV_MANAGER_DWORD) \
  X(asc_dummy_cycle, ZORDEV_MANAGER_BYTE) \
  X(spi_dummy_clk_x1_128mb, ZORDEV_MANAGER_BYTE) \
  X(spi_dummy_clk_x1_256mb, ZORDEV_MANAGER_BYTE) \
  X(spi_dummy_clk_x4_128mb, ZORDEV_MANAGER_BYTE) \
  X(spi_dummy_clk_x4_256mb, ZORDEV_MANAGER_BYTE) \
  X(supported_max_cascaded_asc_count, ZORDEV_MANAGER_DWORD) \
  X(as_minimum_flash_density, ZORDEV_MANAGER_DWORD) \
  X(skip_fbgen, ZORDEV_MANAGER_BOOL) \
  X(cfg_dev, ZORDEV_MANAGER_STRING) \
  X(cvp_post_iocsr_padding_cbws, ZORDEV_MANAGER_DWORD) \
  X(hps_post_iocsr_padding_cbws, ZORDEV_MANAGER_DWORD) \
  X(cvp_pre_core_padding_cbws, ZORDEV_MANAGER_DWORD) \
  X(cvp_pre_cmp_core_padding_cbws, ZORDEV_MANAGER_DWORD) \
  X(cvp_pre_enc_core_padding_cbws, ZORDEV_MANAGER_DWORD) \
  X(fbgen_cvp_core_start_block, ZORDEV_MANAGER_ENUM) \
  X(fbgen_hps_core_start_block, ZORDEV_MANAGER_ENUM) \
  X(support_ru_cvp, ZORDEV_MANAGER_BOOL) \
  X(support_ru_hps, ZORDEV_MANAGER_BOOL) \
  X(support_fi, ZORDEV_MANAGER_BOOL) \
  X(fi_program_twice, ZORDEV_MANAGER_BOOL) \
  X(use_sdm, ZORDEV_MANAGER_BOOL) \
  X(flash_width_bits, ZORDEV_MANAGER_DWORD) \
  X(default_prog_mode, ZORDEV_MANAGER_ENUM) \
  X(cmf_flash_block_size, ZORDEV_MANAGER_DWORD) \
  X(asc_voltage, ZORDEV_MANAGER_STRING) \
  X(support_sdmmc, ZORDEV_MANAGER_BOOL) \
  X(support_vab, ZORDEV_MANAGER_BOOL) \
  X(support_sdos, ZORDEV_MANAGER_BOOL) \
  X(use_subidcode, ZORDEV_MANAGER_BOOL) \
  X(dummy_string, ZORDEV_MANAGER_STRING) \
  X(dummy_byte, ZORDEV_MANAGER_BYTE) \
  X(dummy_word, ZORDEV_MANAGER_WORD) \
  X(dummy_dword, ZORDEV_MANAGER_DWORD) \
  X(dummy_bool, ZORDEV_MANAGER_BOOL)

struct MemberDescriptor {
  const char* name;  // lower case, as the name row must give it (in any case)
  ZORDEV_MANAGER_TYPE type;
};

inline constexpr MemberDescriptor kMembers[] = {
#define ZORDEV_DESCRIBE_MEMBER(name, type) {#name, type},
    ZORDEV_DEVICE_INFO_MEMBERS(ZORDEV_DESCRIBE_MEMBER)
#undef ZORDEV_DESCRIBE_MEMBER
};
static_assert(std::size(kMembers) == TOTAL_DEVICE_DATABASE_MEMBER);

// Whether a member of C++ type M can carry source type T.
template <ZORDEV_MANAGER_TYPE T, typename M>
constexpr bool member_type_fits() {
  if constexpr (T == ZORDEV_MANAGER_DEVID_ENUM) return std::is_enum_v<M> || std::is_same_v<M, int>;
  if constexpr (T == ZORDEV_MANAGER_DEVID_STR || T == ZORDEV_MANAGER_STRING) return std::is_same_v<M, std::string>;
  if constexpr (T == ZORDEV_MANAGER_BOOL) return std::is_same_v<M, bool>;
  if constexpr (T == ZORDEV_MANAGER_BYTE) return std::is_same_v<M, BYTE>;
  if constexpr (T == ZORDEV_MANAGER_WORD) return std::is_same_v<M, WORD>;
  if constexpr (T == ZORDEV_MANAGER_DWORD || T == ZORDEV_MANAGER_ENUM) return std::is_same_v<M, DWORD>;
  return false;
}
#define ZORDEV_CHECK_MEMBER_TYPE(name, type) \
  static_assert(member_type_fits<type, decltype(ZORDEV_DEVICE_INFO::name)>(), #name);
ZORDEV_DEVICE_INFO_MEMBERS(ZORDEV_CHECK_MEMBER_TYPE)
#undef ZORDEV_CHECK_MEMBER_TYPE

// Calls visit(descriptor, member) for every member of `record` in order.
template <typename Record, typename Visit>
void for_each_member(Record& record, Visit&& visit) {
  std::size_t i = 0;
#define ZORDEV_VISIT_MEMBER(name, type) visit(kMembers[i++], record.name);
  ZORDEV_DEVICE_INFO_MEMBERS(ZORDEV_VISIT_MEMBER)
#undef ZORDEV_VISIT_MEMBER
}

inline constexpr bool is_text(ZORDEV_MANAGER_TYPE type) {
  return type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING;
}

// Stream bytes of one member apart from a text's own bytes: the tag and the
// payload (a text's length byte).
inline constexpr DWORD stream_size_of(ZORDEV_MANAGER_TYPE type) {
  switch (type) {
    case ZORDEV_MANAGER_WORD:
      return 1 + 2;
    case ZORDEV_MANAGER_DEVID_ENUM:
    case ZORDEV_MANAGER_DWORD:
    case ZORDEV_MANAGER_ENUM:
      return 1 + 4;
    default:
      return 1 + 1;
  }
}

// Stream bytes of a record whose texts are all empty, "END1" included.
inline constexpr DWORD kFixedRecordSize = [] {
  DWORD size = 4;
  for (const MemberDescriptor& member : kMembers) size += stream_size_of(member.type);
  return size;
}();
static_assert(kFixedRecordSize == 276);

// One name of a name table of the generator and the value it stands for.
struct NameEntry {
  std::string_view name;
  DWORD value;
};

// The values of the members of source type "ENUM": block numbers, a
// programming mode and family values. Each DEV_FAMILY_<NAME> holds the
// catalogue's value of family <NAME> (checked by a test).
inline constexpr NameEntry kEnumNames[] = {
    {"DEV_FAMILY_QZSERIES", 1},    {"DEV_FAMILY_QZSERIES2", 2},  {"DEV_FAMILY_XKCONFIG", 6},
    {"DEV_FAMILY_JVMESH", 10},     {"NPCF_BLOCK_CRAM", 37},      {"NPCF_BLOCK_ERAM", 38},
    {"NPCF_BLOCK_CB_HEADER2", 6},  {"ZORIO_AVST_X8", 20},        {"DEV_FAMILY_WQGRID", 15},
    {"DEV_FAMILY_ZTCELL", 20},     {"DEV_FAMILY_YRCORE", 30},    {"NPCF_BLOCK_POSTAMBLE", 39},
    {"", INVALID_DWORD},
};

// The name the type row gives each source type, indexed by the type.
inline constexpr const char* kSourceTypeNames[] = {"DEVID_ENUM", "DEVID_STR", "STL_STRING", "bool",
                                                   "BYTE",       "WORD",      "DWORD",      "ENUM"};

}  // namespace zordev::dev_info
