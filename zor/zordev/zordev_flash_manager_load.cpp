// Loading of the compiled flash database: header checks, the data section,
// the enabling settings, the default rule and the user-defined flash in
// slot 0.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_database_file.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"
#include "zordev/zordev_flash_match_internal.h"

using zordev::flash::kFile;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

bool same_name(const std::string& a, const std::string& b) { return gen_stricmp(a.c_str(), b.c_str()) == 0; }

// A hash of the name as gen_stricmp sees it: up to its first NUL, each
// character folded, so names that compare equal there hash equal. A rotate
// and an xor per character keep the dependency chain short; a hash that two
// names share costs only a comparison. Counting the names in a hash table in
// place of comparing every pair of names holds BM_FlashPaired
// within its goal of 1.5 (and linear in BM_FlashLoadScaled).
QWORD folded_hash(const std::string& name) {
  QWORD hash = 0;
  for (const char* c = name.c_str(); *c != 0; ++c) hash = std::rotl(hash, 7) ^ gen_ascii_folded(*c);
  return hash;
}

// The answers of the enabling settings during one load. The gated records
// share a few ini names, and each settings lookup (the overlay, then the
// environment) costs more than reading the record: asking once per name keeps
// BM_FlashPaired within its goal of 1.5.
class GateAnswers {
 public:
  bool enabled(const std::string& ini) {
    for (const auto& [name, on] : m_answers)
      if (name == ini) return on;
    const bool on = cfg_is_on("ZOR_ALLOW_" + ini, false);
    m_answers.emplace_back(ini, on);
    return on;
  }

 private:
  std::vector<std::pair<std::string, bool>> m_answers;
};

// The answers of the load running on this thread, if any.
thread_local GateAnswers* t_load_gates = nullptr;

class GateAnswersScope {
 public:
  GateAnswersScope() : m_previous(t_load_gates) { t_load_gates = &m_answers; }
  ~GateAnswersScope() { t_load_gates = m_previous; }
  GateAnswersScope(const GateAnswersScope&) = delete;
  GateAnswersScope& operator=(const GateAnswersScope&) = delete;

 private:
  GateAnswers m_answers;
  GateAnswers* m_previous;
};

template <typename T>
std::string decimal_text(const T& member) {
  if constexpr (std::is_same_v<T, std::string>)
    return member;
  else
    return std::to_string(static_cast<unsigned long>(member));
}

}  // namespace

void ZORDEV_FLASH_MANAGER::initialize_flash_database(FIO_PATH flash_file) {
  using namespace zordev::flash;
  const zordev::database_file::Payload section =
      zordev::database_file::read(flash_file.fullpath(), kDatabaseFormat);
  const STREAM_SCOPE scope(*this, section.data.get(), section.size);
  parse_database(section.data.get());
}

bool ZORDEV_FLASH_MANAGER::parse_database(BYTE* data) {
  using namespace zordev::flash;
  DWORD index = 0;
  read_database_head(data, index, m_version, m_flash_count, m_type_count);

  parse_ext_flash_info();
  const GateAnswersScope gates;
  const DWORD first = m_ini_info.device_name.empty() ? 0 : 1;
  // Default-constructed in place: cheaper than copies of an empty record.
  m_flash_database.clear();
  m_flash_database.resize(m_flash_count + first);
  m_ini_count = first;
  // A refused record's slot is reused, so the valid records stay contiguous;
  // exactly the stored number of records is read. The next record sets every
  // member of the slot, so only a slot that refused records were the last to
  // use is cleared.
  DWORD slot = first;
  m_gated_variants.clear();
  for (DWORD stored = 0; slot - first < m_flash_count; ++stored) {
    if (get_database(data, index, slot)) {
      ++slot;
    } else {
      keep_gated_variant(m_flash_database[slot], stored);
      --m_flash_count;
    }
    confirm_data_type_end(data, index);
  }
  if (slot < m_flash_database.size()) null_info_database(&m_flash_database[slot]);
  confirm_database_end(data, index);
  confirm_default_value(first);
  complete_gated_variants(first);
  if (first == 1) {
    copy_ini_database();
    ++m_flash_count;
  }
  m_ini_count = 0;
  if (m_print_mode != 0)
    for (DWORD slot = 0; slot < m_flash_count; ++slot) print_database(slot);
  return false;
}

void ZORDEV_FLASH_MANAGER::read_database_head(BYTE* data, DWORD& index, DWORD& version, DWORD& count,
                                              DWORD& members) {
  using namespace zordev::flash;
  version = get_dword(data, index);
  ZORDEV_CHECK(kFile, version == kFormatVersion, "Mismatch version between flash file and reader");
  count = get_dword(data, index);
  members = get_dword(data, index);
  ZORDEV_CHECK(kFile, count > 0 && members > 0, "m_flash_count > 0 && m_type_count > 0");
  // Every record is read as 33 values; a file of another width is foreign.
  ZORDEV_CHECK(kFile, members == TOTAL_DATABASE_MEMBER, "m_type_count == TOTAL_DATABASE_MEMBER");
  // Each record takes at least 85 bytes, so a count the section cannot hold
  // is refused before the slots are allocated.
  ZORDEV_CHECK(kFile, count <= (m_stream.room(data, kFile) - index) / kRecordFixedBytes,
               "m_flash_count <= (size - 12) / 85");
}

bool ZORDEV_FLASH_MANAGER::get_database(BYTE* data, DWORD& index, DWORD slot) {
  ZORDEV_CHECK(kFile, slot < m_flash_database.size(), "slot < slot_count");
  // The readers of get_*_data, inline, through one cursor for the whole
  // record rather than one per member.
  zordev::byte_stream::Cursor in(data, m_stream.room(data, kFile), index, kFile);
  zordev::flash::read_record(in, m_flash_database[slot]);
  index = in.index();
  return enable_device(slot);
}

bool ZORDEV_FLASH_MANAGER::enable_device(DWORD slot) {
  ZORDEV_CHECK(kFile, !m_flash_database.empty(), "m_flash_database != NULL");
  ZORDEV_CHECK(kFile, slot < m_flash_count + m_ini_count && slot < m_flash_database.size(),
               "index < (m_flash_count + m_ini_count)");
  const std::string& ini = m_flash_database[slot].ini;
  ZORDEV_CHECK(kFile, !ini.empty(), "!ini.empty()");
  // Most records say exactly "NONE"; an identical text needs no folding, and
  // a comparison of its four bytes no library call.
  constexpr std::string_view kAlwaysOn = "NONE";
  if ((ini.size() == kAlwaysOn.size() && std::memcmp(ini.data(), kAlwaysOn.data(), kAlwaysOn.size()) == 0) ||
      same_name(ini, "NONE"))
    return true;
  return t_load_gates ? t_load_gates->enabled(ini) : cfg_is_on("ZOR_ALLOW_" + ini, false);
}

void ZORDEV_FLASH_MANAGER::keep_gated_variant(const ZORDEV_SFL_FLASH_INFO& record, DWORD stored_slot) {
  using zordev::flash::add_compared_bytes;
  if (record.silicon_id) return;
  if (zordev::flash::has_variant_byte(record)) {
    ZORDEV_FLASH_GATED_VARIANT variant{record.manufacturer_name, record.device_name, record.ini,
                                       record.asc_voltage, stored_slot, {}, false};
    add_compared_bytes(record, variant.bytes);
    m_gated_variants.push_back(std::move(variant));
    return;
  }
  // Variants come before their default record; the first default of the
  // name is the one the mapping would compare through.
  if (!record.default_dev) return;
  for (ZORDEV_FLASH_GATED_VARIANT& variant : m_gated_variants)
    if (!variant.has_default && same_name(variant.device_name, record.device_name)) {
      add_compared_bytes(record, variant.bytes);
      variant.has_default = true;
    }
}

void ZORDEV_FLASH_MANAGER::complete_gated_variants(DWORD first) {
  const ZORDEV_SFL_FLASH_INFO* stored = m_flash_database.data() + first;
  for (ZORDEV_FLASH_GATED_VARIANT& variant : m_gated_variants) {
    if (variant.has_default) continue;
    const DWORD base = zordev::flash::default_record_of(stored, m_flash_count, variant.device_name, INVALID_DWORD);
    if (base != INVALID_DWORD) zordev::flash::add_compared_bytes(stored[base], variant.bytes);
    variant.has_default = base != INVALID_DWORD;
  }
}

void ZORDEV_FLASH_MANAGER::confirm_default_value(DWORD first) {
  const DWORD end = first + m_flash_count;
  ZORDEV_CHECK(kFile, end <= m_flash_database.size(), "first + m_flash_count <= slot_count");
  // Each name is folded once, into a hash, and counted in an open-addressing
  // table; the names are kept in the order of their first record.
  struct Name {
    QWORD hash;
    DWORD first_slot;
    DWORD defaults;
  };
  constexpr DWORD kNoName = INVALID_DWORD;
  std::vector<Name> names;
  names.reserve(end - first);
  const int bits = std::bit_width(2 * QWORD{end - first});
  std::vector<DWORD> table(size_t{1} << bits, kNoName);
  const size_t mask = table.size() - 1;
  for (DWORD slot = first; slot < end; ++slot) {
    const ZORDEV_SFL_FLASH_INFO& record = m_flash_database[slot];
    const QWORD hash = folded_hash(record.device_name);
    // Fibonacci hashing spreads names that share their last characters.
    size_t at = bits == 0 ? 0 : static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    // Two names may share a hash: the names themselves decide.
    while (table[at] != kNoName && (names[table[at]].hash != hash ||
                                    !same_name(m_flash_database[names[table[at]].first_slot].device_name,
                                               record.device_name)))
      at = (at + 1) & mask;
    if (table[at] == kNoName) {
      table[at] = static_cast<DWORD>(names.size());
      names.push_back({hash, slot, 0});
    }
    names[table[at]].defaults += record.default_dev ? 1 : 0;
  }
  // The report is the one a walk over the slots meets first: a second
  // default of that name ("!one_default") or none at all ("one_default").
  for (const Name& name : names) {
    ZORDEV_CHECK(kFile, name.defaults <= 1, "!one_default");
    ZORDEV_CHECK(kFile, name.defaults == 1, "one_default");
  }
}

void ZORDEV_FLASH_MANAGER::copy_ini_database() {
  ZORDEV_CHECK(kFile, !m_flash_database.empty(), "m_flash_database != NULL");
  m_flash_database[0] = m_ini_info;
}

void ZORDEV_FLASH_MANAGER::null_info_database(ZORDEV_SFL_FLASH_INFO* record) { *record = ZORDEV_SFL_FLASH_INFO{}; }

void ZORDEV_FLASH_MANAGER::print_database(DWORD slot) {
  ZORDEV_CHECK(kFile, slot < m_flash_database.size(), "slot < slot_count");
  std::string text = "Flash Manager Debug " + std::to_string(slot) + "\n\t";
  zordev::flash::visit_members(m_flash_database[slot], [&](DWORD number, const char*, const auto& member) {
    if (number > 0) text += ' ';
    text += decimal_text(member);
  });
  text += "\n";
  zordev::flash::print_stdout(text);
}
