// The search of the flash records for an identification answer, and its
// explanation.
#include "zordev/zordev_flash_match.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_manager_internal.h"
#include "zordev/zordev_flash_match_internal.h"
#include "zordev/zordev_hex.h"
#include "zordev/zordev_id_bytes.h"
#include "zordev/zordev_maker_tables.h"
#include "zordev/zordev_units.h"

namespace zordev::flash {
namespace {

// Whether the answer holds `expected` where a record compares position
// `position`, the record's positions counted `shift` places later than the
// answer's.
bool id_byte_is(const BYTE* id, DWORD count, BYTE position, BYTE expected, DWORD shift) {
  return position != kNoPosition && position >= shift && position - shift < count && id[position - shift] == expected;
}

bool matches_shifted(const ZORDEV_SFL_FLASH_INFO& record, bool silicon_mode, const BYTE* id, DWORD count,
                     DWORD shift) {
  if (record.silicon_id != silicon_mode) return false;
  if (!id_byte_is(id, count, record.memory_id_index, record.memory_id, shift)) return false;
  if (silicon_mode) return true;
  const bool type_matches = record.memory_type_index == kNoPosition ||
                            id_byte_is(id, count, record.memory_type_index, record.memory_type, shift);
  return type_matches && id_byte_is(id, count, record.mfc_id_index, record.mfc_id, shift);
}

bool same_word(const std::string& word, const std::string& name) {
  return !word.empty() && gen_stricmp(word.c_str(), name.c_str()) == 0;
}

// Whether the JEP106 maker of `code` in `bank` is the record's maker: one
// word of its JEP106 name is the record's manufacturer name ("GigaDevice
// Semiconductor" for GIGADEVICE, "Integrated Silicon Solution (ISSI)" for
// ISSI).
bool bank_names_maker(const char* jep106, const ZORDEV_SFL_FLASH_INFO& record) {
  std::string word;
  for (const char* c = jep106;; ++c) {
    if (*c != '\0' && std::isalnum(static_cast<unsigned char>(*c))) {
      word += *c;
      continue;
    }
    if (same_word(word, record.manufacturer_name)) return true;
    word.clear();
    if (*c == '\0') return false;
  }
}

// The records the mapping searches.
struct Records {
  const ZORDEV_SFL_FLASH_INFO* records;
  DWORD count;

  // Whether the record of `slot` selects the answer: its own bytes match,
  // and, for the record of a variant, those of its part's default record
  // (when there is one), which compares the bytes the variant leaves out to
  // compare the one that tells it apart.
  bool selects(DWORD slot, bool silicon_mode, const BYTE* id, DWORD id_count, DWORD shift) const {
    const ZORDEV_SFL_FLASH_INFO& record = records[slot];
    if (!matches_shifted(record, silicon_mode, id, id_count, shift)) return false;
    if (silicon_mode || !has_variant_byte(record)) return true;
    const DWORD base = base_record(records, count, slot);
    return base == INVALID_DWORD || matches_shifted(records[base], false, id, id_count, shift);
  }
};

// An answer without codes, from a host that drops them, against the records
// written behind them: each record's bytes are compared that many places
// earlier.
IdMatch find_written_with_codes(const Records& all, const BYTE* id, DWORD id_count) {
  for (DWORD slot = 0; slot < all.count; ++slot) {
    const DWORD codes = codes_written(all.records[slot]);
    if (codes != 0 && all.selects(slot, false, id, id_count, codes)) return {slot, 0, codes};
  }
  return {};
}

}  // namespace

// The continuation codes a record is written behind: the positions before
// its manufacturer byte when that is the first byte it compares.
DWORD codes_written(const ZORDEV_SFL_FLASH_INFO& record) {
  if (record.silicon_id || record.mfc_id_index == kNoPosition || record.memory_id_index < record.mfc_id_index ||
      (record.memory_type_index != kNoPosition && record.memory_type_index < record.mfc_id_index))
    return 0;
  return record.mfc_id_index;
}

DWORD continuation_codes(const BYTE* id, DWORD count) {
  DWORD codes = 0;
  while (codes < count && id[codes] == kContinuationCode) ++codes;
  return codes;
}

IdMatch find_record(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, bool silicon_mode, const BYTE* id,
                    DWORD id_count) {
  const Records all{records, count};
  for (DWORD slot = 0; slot < count; ++slot)
    if (all.selects(slot, silicon_mode, id, id_count, 0)) return {slot, 0};
  if (silicon_mode) return {};
  const DWORD codes = continuation_codes(id, id_count);
  if (codes == 0) return find_written_with_codes(all, id, id_count);
  // Behind continuation codes: the records of the maker they name, written
  // as most flash IDs are, without the codes.
  if (codes == id_count) return {};
  const char* maker = zordev::makers::jep106_name(codes + 1, id[codes]);
  if (maker == nullptr) return {};
  for (DWORD slot = 0; slot < count; ++slot)
    if (all.selects(slot, false, id + codes, id_count - codes, 0) && bank_names_maker(maker, records[slot]))
      return {slot, codes};
  return {};
}

bool has_variant_byte(const ZORDEV_SFL_FLASH_INFO& record) {
  if (record.silicon_id) return false;
  const DWORD first_past = codes_written(record) + kJedecBytes;
  return (record.memory_id_index != kNoPosition && record.memory_id_index >= first_past) ||
         (record.memory_type_index != kNoPosition && record.memory_type_index >= first_past) ||
         (record.mfc_id_index != kNoPosition && record.mfc_id_index >= first_past);
}

DWORD base_record(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, DWORD slot) {
  return default_record_of(records, count, records[slot].device_name, slot);
}

DWORD default_record_of(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, const std::string& name, DWORD except) {
  for (DWORD base = 0; base < count; ++base)
    if (base != except && records[base].default_dev && !records[base].silicon_id &&
        !has_variant_byte(records[base]) && gen_stricmp(records[base].device_name.c_str(), name.c_str()) == 0)
      return base;
  return INVALID_DWORD;
}

void add_compared_bytes(const ZORDEV_SFL_FLASH_INFO& record, std::vector<std::pair<BYTE, BYTE>>& bytes) {
  const std::pair<BYTE, BYTE> own[] = {{record.mfc_id_index, record.mfc_id},
                                       {record.memory_type_index, record.memory_type},
                                       {record.memory_id_index, record.memory_id}};
  for (const std::pair<BYTE, BYTE>& byte : own) {
    if (byte.first == kNoPosition) continue;
    const auto at = std::lower_bound(bytes.begin(), bytes.end(), byte,
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (at == bytes.end() || at->first != byte.first) bytes.insert(at, byte);
  }
}

namespace {

struct Compared {
  BYTE position;
  BYTE value;
  const char* role;
  bool inherited = false;  // compared for a variant by its part's default record
};

// The bytes a record compares, in position order, with what each is.
std::vector<Compared> compared_bytes(const ZORDEV_SFL_FLASH_INFO& record) {
  if (record.silicon_id) return {{record.memory_id_index, record.memory_id, "silicon ID"}};
  // Roles by place behind the codes the record is written behind.
  const DWORD codes = codes_written(record);
  std::vector<Compared> bytes = {{record.mfc_id_index, record.mfc_id, "manufacturer"},
                                 {record.memory_id_index, record.memory_id,
                                  record.memory_id_index == codes + kJedecBytes - 1 ? "capacity" : "memory ID"}};
  if (record.memory_type_index != kNoPosition)
    bytes.push_back({record.memory_type_index, record.memory_type,
                     record.memory_type_index < codes + kJedecBytes ? "memory type" : "variant"});
  std::sort(bytes.begin(), bytes.end(), [](const Compared& a, const Compared& b) { return a.position < b.position; });
  return bytes;
}

// The bytes by which a record selects an answer, in position order: its
// own and, for a variant, those of its part's default record at the places
// it leaves to it.
std::vector<Compared> selecting_bytes(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, DWORD slot) {
  std::vector<Compared> bytes = compared_bytes(records[slot]);
  const DWORD base = has_variant_byte(records[slot]) ? base_record(records, count, slot) : INVALID_DWORD;
  if (base != INVALID_DWORD)
    for (const Compared& byte : compared_bytes(records[base]))
      if (std::none_of(bytes.begin(), bytes.end(), [&byte](const Compared& own) { return own.position == byte.position; }))
        bytes.push_back({byte.position, byte.value, byte.role, true});
  std::sort(bytes.begin(), bytes.end(), [](const Compared& a, const Compared& b) { return a.position < b.position; });
  return bytes;
}

bool answer_holds(const std::vector<std::pair<BYTE, BYTE>>& bytes, const BYTE* id, DWORD count) {
  return std::all_of(bytes.begin(), bytes.end(), [id, count](const std::pair<BYTE, BYTE>& byte) {
    return byte.first < count && id[byte.first] == byte.second;
  });
}

// Whether the matched record compares every position the gated variant
// does (counted in the answer): then it tells the answer as well as the
// variant would, and the table's order decides as with the gate on.
bool compares_all_of(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, const IdMatch& match,
                     const ZORDEV_FLASH_GATED_VARIANT& variant) {
  const std::vector<Compared> compared = selecting_bytes(records, count, match.slot);
  return std::all_of(variant.bytes.begin(), variant.bytes.end(), [&](const std::pair<BYTE, BYTE>& byte) {
    return std::any_of(compared.begin(), compared.end(), [&](const Compared& own) {
      return long(own.position) - long(match.codes_missing) == long(byte.first);
    });
  });
}

}  // namespace

const ZORDEV_FLASH_GATED_VARIANT* gated_claim(const std::vector<ZORDEV_FLASH_GATED_VARIANT>& gated,
                                              const ZORDEV_SFL_FLASH_INFO* records, DWORD count, const BYTE* id,
                                              DWORD id_count, const IdMatch& match) {
  // Compared where the match found its bytes: behind the codes it set aside.
  const BYTE* answer = id + match.set_aside;
  const DWORD length = id_count - match.set_aside;
  for (const ZORDEV_FLASH_GATED_VARIANT& variant : gated) {
    // The last byte is the farthest: a shorter answer cannot tell the part.
    if (variant.bytes.empty() || variant.bytes.back().first >= length || !answer_holds(variant.bytes, answer, length))
      continue;
    if (match.slot == INVALID_DWORD) return &variant;
    const ZORDEV_SFL_FLASH_INFO& found = records[match.slot];
    const bool same_part = gen_stricmp(found.device_name.c_str(), variant.device_name.c_str()) == 0 &&
                           gen_stricmp(found.asc_voltage.c_str(), variant.asc_voltage.c_str()) == 0;
    if (!same_part && !compares_all_of(records, count, match, variant)) return &variant;
  }
  return nullptr;
}

}  // namespace zordev::flash

namespace {

using zordev::flash::Compared;
using zordev::flash::compared_bytes;
using zordev::flash::kJedecBytes;
using zordev::flash::kNoPosition;
using zordev::flash::selecting_bytes;
using zordev::units::size_text;

// Byte numbers count from 1 in the answer as given: a record's position
// moves by the codes set aside in front of it, or back by the codes it is
// written behind that the answer lacks.
std::string byte_label(DWORD position, long delta) { return "byte " + std::to_string(long(position) + delta + 1); }

long label_delta(const zordev::flash::IdMatch& match) { return long(match.set_aside) - long(match.codes_missing); }

std::string list_text(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

std::string geometry_text(const ZORDEV_SFL_FLASH_INFO& record) {
  return size_text(record.device_bit_size / 8) + ", " + size_text(record.device_sector_byte) + " sectors, " +
         std::to_string(record.die_count) + (record.die_count == 1 ? " die" : " dies") +
         (record.byte4_addressing ? ", 4-byte addresses" : "");
}

bool same_name(const ZORDEV_SFL_FLASH_INFO& a, const ZORDEV_SFL_FLASH_INFO& b) {
  return gen_stricmp(a.device_name.c_str(), b.device_name.c_str()) == 0;
}

// The variant records of the part whose record the answer reached, when
// that record is the one kept for answers that tell no variant: records of
// its device name that compare a byte past the first three.
std::set<DWORD> find_variants(ZORDEV_FLASH_MATCH_REPORT& report, const ZORDEV_FLASH_MANAGER& manager,
                              long delta) {
  const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
  const ZORDEV_SFL_FLASH_INFO& found = records[report.slot];
  std::set<DWORD> positions;
  if (found.silicon_id || ZORDEV_FLASH_MATCH::is_variant(found)) return positions;
  for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot) {
    const ZORDEV_SFL_FLASH_INFO& other = records[slot];
    if (slot == report.slot || other.silicon_id || !ZORDEV_FLASH_MATCH::is_variant(other) || !same_name(other, found))
      continue;
    std::vector<std::string> telling;
    for (const Compared& byte : compared_bytes(other))
      if (byte.position >= zordev::flash::codes_written(other) + kJedecBytes) {
        positions.insert(byte.position);
        telling.push_back(byte_label(byte.position, delta) + " = " + zordev::hex::byte(byte.value));
      }
    report.variant_slots.push_back(slot);
    report.variants.push_back(other.manufacturer_name + " " + other.device_name + " with " + list_text(telling) +
                              ": " + geometry_text(other));
  }
  if (report.variants.empty()) return positions;
  report.ambiguous = true;
  std::vector<std::string> labels;
  for (const DWORD position : positions) labels.push_back(byte_label(position, delta));
  report.told_apart_by = list_text(labels);
  return positions;
}

// What the answer says where the variants differ: it stops before the
// byte, or holds a value no variant has.
std::string unsettled_text(const std::set<DWORD>& positions, long delta, const BYTE* id, DWORD count) {
  std::vector<std::string> parts;
  for (const DWORD position : positions) {
    const long at = long(position) + delta;
    parts.push_back(at >= 0 && at < long(count)
                        ? "its " + byte_label(position, delta) + " is " + zordev::hex::byte(id[at]) +
                              ", which no variant has"
                        : "it stops before " + byte_label(position, delta));
  }
  return list_text(parts);
}

std::string why_text(const ZORDEV_FLASH_MATCH_REPORT& report, const ZORDEV_SFL_FLASH_INFO& record,
                     const zordev::flash::IdMatch& match, const std::set<DWORD>& positions, const BYTE* id,
                     DWORD count) {
  std::string why = report.record + " matches " + list_text(report.matched);
  if (report.codes_set_aside) {
    const DWORD codes = report.continuation_codes;
    why += " behind " + std::to_string(codes) + " continuation code" + (codes == 1 ? "" : "s") +
           " (7F), which put maker code " + zordev::hex::byte(id[codes]) + " in JEP106 bank " +
           std::to_string(codes + 1) + " (" + zordev::makers::jep106_name(codes + 1, id[codes]) +
           "); its records are written without the codes";
  }
  if (match.codes_missing != 0)
    why += ", the record being written behind " + std::to_string(match.codes_missing) +
           " continuation code(s) (7F) that the answer lacks";
  if (!report.ambiguous) return why;
  return why + "; the answer is ambiguous: " + report.told_apart_by + " tells " + std::to_string(report.variants.size()) +
         " variants apart (" + list_text(report.variants) + ") and " +
         unsettled_text(positions, label_delta(match), id, count) +
         ", so the record kept for such answers serves (" + geometry_text(record) +
         "): the sources file says why that geometry";
}

}  // namespace

namespace zordev::flash {

GatedClaimText gated_claim_text(const ZORDEV_FLASH_MANAGER& manager, const BYTE* id, DWORD id_count) {
  const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
  if (id == nullptr || records == nullptr) return {};
  const IdMatch match = find_record(records, manager.get_flash_count(), false, id, id_count);
  const ZORDEV_FLASH_GATED_VARIANT* variant =
      gated_claim(manager.gated_variants(), records, manager.get_flash_count(), id, id_count, match);
  if (variant == nullptr) return {};
  GatedClaimText text;
  text.record = variant->manufacturer_name + " " + variant->device_name + " (" + variant->asc_voltage +
                ", stored slot " + std::to_string(variant->stored_slot) + ")";
  text.setting = "ZOR_ALLOW_" + variant->ini + "=1";
  std::vector<std::string> bytes;
  for (const auto& [position, value] : variant->bytes)
    bytes.push_back(byte_label(position, long(match.set_aside)) + " = " + zordev::hex::byte(value));
  const std::string rival = match.slot == INVALID_DWORD
                                ? std::string()
                                : " (" + records[match.slot].manufacturer_name + " " +
                                      records[match.slot].device_name + ", " + records[match.slot].asc_voltage +
                                      ", does not compare them all)";
  text.why = "its " + list_text(bytes) + " are those of the stored record " + text.record +
             ", which loads only with " + text.setting + "; no record of another part or voltage" + rival +
             " takes the answer";
  return text;
}

}  // namespace zordev::flash

bool ZORDEV_FLASH_MATCH::is_variant(const ZORDEV_SFL_FLASH_INFO& record) {
  return zordev::flash::has_variant_byte(record);
}

std::vector<BYTE> ZORDEV_FLASH_MATCH::answer_of(const ZORDEV_SFL_FLASH_INFO* records, DWORD count, DWORD slot) {
  if (records == nullptr || slot >= count) return {};
  const ZORDEV_SFL_FLASH_INFO& record = records[slot];
  if (record.silicon_id) return {record.memory_id};
  std::vector<BYTE> answer(zordev::flash::codes_written(record), zordev::flash::kContinuationCode);
  for (const Compared& byte : selecting_bytes(records, count, slot)) {
    if (byte.position == kNoPosition) continue;
    if (answer.size() <= byte.position) answer.resize(byte.position + 1u, 0);
    answer[byte.position] = byte.value;
  }
  return answer;
}

ZORDEV_FLASH_MATCH_REPORT ZORDEV_FLASH_MATCH::explain(const ZORDEV_FLASH_MANAGER& manager, bool silicon_mode,
                                                     const BYTE* id, DWORD count) {
  ZORDEV_FLASH_MATCH_REPORT report;
  report.slot = INVALID_DWORD;
  if (id == nullptr) count = 0;
  report.id_bytes = ZORDEV_ID_BYTES::text(id, count);
  report.continuation_codes = silicon_mode ? 0 : zordev::flash::continuation_codes(id, count);
  const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
  const zordev::flash::IdMatch match =
      records == nullptr ? zordev::flash::IdMatch{}
                         : zordev::flash::find_record(records, manager.get_flash_count(), silicon_mode, id, count);
  const zordev::flash::GatedClaimText gated =
      silicon_mode ? zordev::flash::GatedClaimText{} : zordev::flash::gated_claim_text(manager, id, count);
  if (!gated.record.empty()) {
    report.gated_record = gated.record;
    report.gated_setting = gated.setting;
    report.why = "no loaded record may take " + report.id_bytes + ": " + gated.why;
    return report;
  }
  if (match.slot == INVALID_DWORD) {
    report.why = "no record matches " + (count == 0 ? std::string("an empty answer") : report.id_bytes);
    return report;
  }
  const ZORDEV_SFL_FLASH_INFO& record = records[match.slot];
  report.found = true;
  report.slot = match.slot;
  report.record = record.manufacturer_name + " " + record.device_name;
  report.codes_set_aside = match.set_aside != 0;
  for (const Compared& byte : selecting_bytes(records, manager.get_flash_count(), match.slot))
    report.matched.push_back(byte_label(byte.position, label_delta(match)) + " = " + zordev::hex::byte(byte.value) +
                             " (" + byte.role + (byte.inherited ? ", of the part's default record" : "") + ")");
  const std::set<DWORD> positions = find_variants(report, manager, label_delta(match));
  report.why = why_text(report, record, match, positions, id, count);
  return report;
}
