// ZORDEV_MGR: ordering part numbers, enumerated names and part-name
// resolution over the device catalogue and the embedded naming data.
#include "zordev/zordev_mgr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_ddb_mgr.h"
#include "zordev/zordev_device_grammar_mgr.h"
#include "zordev/zordev_device_grammar_mgr_internal.h"

namespace {

constexpr const char* kFile = "zordev_mgr";
constexpr QWORD kNoHash = 0xFFFFFFFFFFFFFFFFull;
constexpr QWORD kHashMask = 0x0000FFFFFFFFFFFFull;
constexpr DWORD kDigestLength = 32;
constexpr size_t kPrefixLength = 5;

// ---------------------------------------------------------------- name tables

constexpr std::array<const char*, 76> kBlockNames = {
    "",
    "CC_CS_0", "CC_CS_1", "CC_CS_2", "CC_CS_3", "CC_CS_4", "CC_CS_5", "CC_CS_6", "CC_CS_VIO",
    "DS_DSP", "RT_DSPL", "RT_DSPR", "LA_LAB", "LA_MLAB", "RT_LABL", "RT_LABR", "RT_MLABL",
    "RT_MLABR", "MM_M20K", "MM_M10K", "RT_M20KL", "RT_M20KR", "RT_M10KL", "RT_M10KR", "RT_BUFL",
    "RT_BUFL_AND_BCAP", "RT_BUFL_AND_TCAP", "RT_BCAP_HIP_HIOL", "RT_BCAP_HIP_HIOR",
    "RT_BCAP_MLABX_ALL", "RT_TCAP_HIP_HIOL", "RT_TCAP_HIP_HIOR", "RT_TCAP_LAB_HIOR_HHP",
    "RT_TCAP_MLABX_ALL", "RT_BUFLC", "RT_BUFRC", "RT_BUFR", "RT_HIOL", "RT_HIOR", "RT_HIOR_HIP",
    "RT_VIO_DSP", "RT_VIO_LAB", "RT_VIO_LAB_PM", "RT_VIO_MLAB", "RT_VIO_M_LAB", "RT_VIO_M20K",
    "RT_VIO_M10K", "BF_LEFT_IO_AUX", "BF_RIGHT_IO_AUX", "CC_TS_22BUF", "CC_TS_22BUF_RED",
    "CC_TS_BASE", "CC_TS_BASE_B_0", "CC_TS_BASE_B_1", "CC_TS_BASE_B_2", "CC_TS_BASE_T_0",
    "CC_TS_BASE_T_1", "CC_TS_BASE_T_2", "CC_TS_SCLKMUX_0", "CC_TS_SCLKMUX_1", "CC_TS_SCLKMUX_2",
    "CC_TS_SCLKMUX_3", "CC_TS_SCLKMUX_4", "CC_TS_SCLKMUX_5", "CC_TS_SCLKMUX_6", "CC_TS_SCLKMUX_7",
    "RT_HIOL_BOT_ALIGN", "RT_HIOL_CORE", "RT_HIOL_TOP_ALIGN", "RT_HIOR_BOT_ALIGN", "RT_HIOR_CORE",
    "RT_HIOR_TOP_ALIGN", "RT_LABL_SHARED", "RT_M20KL_DSPL", "RT_M20KR_LABR", "TR_S4_AR",
};

constexpr std::array<const char*, 9> kFlashRegionNames = {
    "", "UFM1", "UFM0", "CFM2", "CFM1", "CFM0", "DSM", "MFM", "DONE_BITS",
};

constexpr std::array<const char*, 43> kOptionBitNames = {
    "",
    "RESERVED1", "RESERVED2", "RESERVED3", "RESERVED4", "RESERVED5", "RESERVED6", "RESERVED7",
    "RESERVED8", "RESERVED9", "RESERVED10", "RESERVED11", "RESERVED12", "RESERVED13", "RESERVED14",
    "RESERVED15", "RESERVED16", "RESERVED17", "RESERVED18", "RESERVED19", "RESERVED20",
    "AES_KEYS", "FALLBACK_ADDR", "EPOF_ONLY", "TEST_DISABLE", "JTAG_SECURITY", "SPI_NSDM",
    "PROGRAM_DONE", "KEY_PROGRAM_SUCCESS", "ICB_PROGRAM_SUCCESS", "VERIFY_PROTECT", "TEST_ENABLE",
    "WD_TIMEOUT_VALUE", "UWEN", "FORCE_SSMCLK_TO_ISMCLK", "FALLBACK", "CFM_ADD", "CFM_X2",
    "DELAY_ON", "POR_DLY", "WP_EN", "WP_EN_SPI", "BRENK_RU",
};

constexpr std::array<const char*, 21> kSettingNames = {
    "",
    "HPS_CONFIG_ORDER_HPS_FIRST", "HPS_CONFIG_ORDER_HPS_AFTER_INIT_DONE", "HPS_CONFIG_ORDER_HPS_BY_FPGA",
    "SOF_FILE_ERROR_POF_ERROR", "SOF_FILE_ERROR_INCOMPLETE_POWER_MANAGEMENT",
    "SOF_FILE_ERROR_INCOMPLETE_HPS_HANDOFF", "SOF_FILE_ERROR_INCOMPLETE_HPS_BOOTLOADER",
    "SOF_FILE_ERROR_NOT_SUPPORTED", "SOF_FILE_ERROR_NOT_ENABLED", "SOF_FILE_ERROR_PRSEC_ERROR",
    "SOF_FILE_ERROR_REV4", "SOF_FILE_ERROR_REV5", "SOF_FILE_ERROR_REV6", "SOF_FILE_ERROR_REV7",
    "SOF_FILE_ERROR_REV8", "SOF_FILE_ERROR_REV9", "SOF_FILE_ERROR_REV10",
    "HPS_DAP_SPLIT_MODE_DISABLED", "HPS_DAP_SPLIT_MODE_USE_SDM_PINS", "HPS_DAP_SPLIT_MODE_USE_HPS_PINS",
};

struct NameTable {
  const char* const* names;
  DWORD count;
};

template <size_t N>
constexpr NameTable table_of(const std::array<const char*, N>& names) {
  return {names.data(), static_cast<DWORD>(N)};
}

// Indexed by ZOR_ENUM_TYPE.
constexpr std::array<NameTable, ZOR_ENUM_TYPE_MAX> kNameTables = {
    table_of(kBlockNames), table_of(kFlashRegionNames), table_of(kOptionBitNames), table_of(kSettingNames)};

const NameTable& name_table(ZOR_ENUM_TYPE zor_enum_type) {
  ZORDEV_CHECK(kFile, DWORD(zor_enum_type) < DWORD(ZOR_ENUM_TYPE_MAX), "zor_enum_type < ZOR_ENUM_TYPE_MAX");
  return kNameTables[DWORD(zor_enum_type)];
}

// ---------------------------------------------------------------- parts

// Parts run contiguously from DEV_PART_INVALID + 1; anything below is not a
// part either, so no negative number ever reaches the catalogue.
bool is_valid_part(int part) {
  return part > DEV_PART_INVALID && part != DEV_PART_GENERIC && part < DEV_PART_MAX;
}

std::string upper_name_of(int part) {
  std::string name = dstr_get_user_string(part);
  stl_toupper(name);
  return name;
}

// The low 48 bits of the SHA-256 of the text, first digest byte lowest.
QWORD hash_of(const std::string& text) {
  const std::unique_ptr<BYTE[]> digest(ZOR_COMMON::get_block_sha(
      reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), kDigestLength));
  ZORDEV_CHECK(kFile, digest != nullptr, "digest != NULL");
  return zordev::coding::load_le<QWORD>(digest.get(), 6);
}

// The filter passes: production first, active before retired.
struct FilterPass {
  bool production;
  bool active;
};
constexpr std::array<FilterPass, 4> kPasses = {{{true, true}, {true, false}, {false, true}, {false, false}}};

// The first part of the candidates of the passes, in order, that `accept`
// takes; the passes stop at the first that finds one. DEV_PART_INVALID when
// none does.
template <typename Accept>
int first_part_of_passes(const DEV_PART_MANAGER& catalogue, const std::string& family, Accept accept) {
  for (const FilterPass& pass : kPasses) {
    std::vector<int> candidates;
    if (!catalogue.filter_part_list(&candidates, family, "ANY", "ANY", "ANY", "ANY", pass.production, pass.active,
                                    false, "any"))
      continue;
    for (int part : candidates)
      if (accept(part)) return part;
  }
  return DEV_PART_INVALID;
}

// The catalogue's parts in part order, as the searches below walk them.
template <typename Visit>
void for_each_part(Visit visit) {
  for (int part = DEV_PART_INVALID + 1; part != DEV_PART_GENERIC && part != DEV_PART_MAX; ++part)
    if (visit(part)) return;
}

// Shares the first five characters with the part's name: the only names,
// other than its own, that a part answers to.
bool shares_prefix(const std::string& name, const std::string& part_name) {
  return part_name.size() >= kPrefixLength && name.size() >= kPrefixLength &&
         std::memcmp(part_name.data(), name.data(), kPrefixLength) == 0;
}

// The name, its package name or its programmer name equals `name`, through
// the public conversions (and so with their traces).
bool names_part(const std::string& name, const std::string& part_name) {
  if (part_name == name) return true;
  if (!shares_prefix(name, part_name)) return false;
  if (ZOR_COMMON::compare_string(name, ZORDEV_DEVICE_GRAMMAR_MGR::get_package_name(part_name, false), false))
    return true;
  return ZOR_COMMON::compare_string(name, ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_name(part_name, false, false), false);
}

// The walk over the parts: the lowest-numbered part that answers to the
// (upper-cased) name, or DEV_PART_INVALID.
int scan_full_name(const std::string& name) {
  int found = DEV_PART_INVALID;
  for_each_part([&](int part) {
    if (!names_part(name, upper_name_of(part))) return false;
    found = part;
    return true;
  });
  return found;
}

// A part the walk visits.
bool walked(int part) { return part > DEV_PART_INVALID && part < DEV_PART_GENERIC && part < DEV_PART_MAX; }

std::vector<std::string> listed_under(ZORDEV_DDB_GRAMMAR_ENUM section, const std::string& key) {
  std::string normalised = key;
  return zordev_ddb::forward_lookup(section, normalised);
}

// The walk's answer from the few parts that can give it. A part answers to
// a name by its own name, or by a conversion that is the name: its package
// name, when section 0 lists the part under the name; its programmer name,
// when section 1 lists the part, or a package name of the part, under it.
// Otherwise a conversion gives the part's own name back. The generator
// writes every grammar name in upper case, as the name is here, so those
// lists hold every such part; the lowest of them that the walk's own test
// accepts is the answer, without a pass over the catalogue.
int direct_full_name(const std::string& name) {
  int best = DEV_PART_INVALID;
  const auto consider = [&](const std::string& candidate) {
    const int part = dstr_get_dev_part_enum_by_string(candidate.c_str());
    if (walked(part) && (best == DEV_PART_INVALID || part < best) && names_part(name, upper_name_of(part)))
      best = part;
  };
  consider(name);
  for (const std::string& opn : listed_under(ZORDEV_DDB_GRAMMAR_ENUM::STRIP_SPEEDGRADE, name)) consider(opn);
  for (const std::string& listed : listed_under(ZORDEV_DDB_GRAMMAR_ENUM::STRIP_PACKAGE, name)) {
    consider(listed);
    for (const std::string& opn : listed_under(ZORDEV_DDB_GRAMMAR_ENUM::STRIP_SPEEDGRADE, listed)) consider(opn);
  }
  return best;
}

// Every part's OPN hash with the lowest-numbered part that has it, in hash
// order. Built on first use, for the same reason.
class OpnHashIndex {
 public:
  OpnHashIndex() {
    for_each_part([this](int part) {
      m_parts.emplace_back(hash_of(upper_name_of(part)), part);
      return false;
    });
    // Stable: of equal hashes the lower part stays first, and is kept.
    std::stable_sort(m_parts.begin(), m_parts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_parts.erase(std::unique(m_parts.begin(), m_parts.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  m_parts.end());
    m_parts.shrink_to_fit();
  }

  int find(QWORD hash) const {
    const auto found = std::lower_bound(m_parts.begin(), m_parts.end(), hash,
                                        [](const auto& entry, QWORD wanted) { return entry.first < wanted; });
    return found == m_parts.end() || found->first != hash ? DEV_PART_INVALID : found->second;
  }

 private:
  std::vector<std::pair<QWORD, int>> m_parts;
};

const OpnHashIndex& opn_hash_index() {
  static const OpnHashIndex index;
  return index;
}

}  // namespace

// ---------------------------------------------------------------- OPNs

std::string ZORDEV_MGR::get_opn(DWORD opn_enum) {
  const int part = zordev_ddb::opn_entry(opn_enum);
  return part != -1 && is_valid_part(part) ? upper_name_of(part) : "";
}

DWORD ZORDEV_MGR::get_opn_enum(std::string name) {
  const int part = dstr_get_dev_part_enum_by_string(name.c_str());
  return is_valid_part(part) ? static_cast<DWORD>(zordev_ddb::opn_index(part)) : INVALID_DWORD;
}

QWORD ZORDEV_MGR::get_opn_hash(std::string name) {
  if (!is_valid_part(dstr_get_dev_part_enum_by_string(name.c_str()))) return kNoHash;
  stl_toupper(name);
  return hash_of(name);
}

std::string ZORDEV_MGR::get_opn_from_hash(QWORD hash) {
  const int part = opn_hash_index().find(hash & kHashMask);
  return part == DEV_PART_INVALID ? "" : upper_name_of(part);
}

// ---------------------------------------------------------------- enumerated names

bool ZORDEV_MGR::zor_check_type_enum_supported(ZOR_ENUM_TYPE zor_enum_type, DWORD value, std::string* name) {
  const NameTable& table = name_table(zor_enum_type);
  if (value == 0 || value >= table.count) return false;
  if (name != nullptr) *name = table.names[value];
  return true;
}

bool ZORDEV_MGR::zor_check_type_name_supported(ZOR_ENUM_TYPE zor_enum_type, std::string name, DWORD* value) {
  const NameTable& table = name_table(zor_enum_type);
  stl_toupper(name);
  for (DWORD entry = 0; entry < table.count; ++entry) {
    if (name == table.names[entry]) {
      if (value != nullptr) *value = entry;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- part names

std::string ZORDEV_MGR::get_part_name_from_dev(std::string device_name) {
  const DEV_PART_MANAGER catalogue;
  const DEV_DEVICE_ENUM device = dstr_get_dev_device_enum_by_string(device_name.c_str());
  const DEV_FAMILY_ENUM family = catalogue.get_family_of(device);
  ZORDEV_CHECK(kFile, dstr_is_valid_dev_device_enum(device) && dstr_is_valid_dev_family_enum(family),
               "Device is not valid in DEV database");
  const int part = first_part_of_passes(catalogue, dstr_get_user_string(family),
                                        [&](int candidate) { return catalogue.get_device_of(candidate) == device; });
  return part == DEV_PART_INVALID ? "" : dstr_get_user_string(part);
}

std::string ZORDEV_MGR::get_part_name_from_pcf(std::string part_pcf) {
  const DEV_PART_MANAGER catalogue;
  stl_toupper(part_pcf);
  // A part whose name the grammar does not list has no part pcf: it never
  // matches, not even an empty pcf name.
  const int part = first_part_of_passes(catalogue, "ANY", [&](int candidate) {
    const std::string pcf = ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_part_pcf(dstr_get_user_string(candidate));
    return !pcf.empty() && ZOR_COMMON::compare_string(part_pcf, pcf, false);
  });
  return part == DEV_PART_INVALID ? "" : upper_name_of(part);
}

std::string ZORDEV_MGR::get_possible_full_name(std::string name) {
  stl_toupper(name);
  // The trace shows the conversions of every candidate the walk tries, so
  // with it on the walk itself runs.
  const int part = zordev::grammar::trace_on() ? scan_full_name(name) : direct_full_name(name);
  if (part != DEV_PART_INVALID) return upper_name_of(part);
  MSG_INTERNAL_ERROR::report_varg(kZordevModule, kFile, __LINE__,
                                  "Unable to retrieve full device name from database for %s", name.c_str());
  return "";
}
