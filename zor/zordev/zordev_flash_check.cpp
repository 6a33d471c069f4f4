// Data check of a Flash Info CSV. Lines are prepared and tokenized exactly as
// the generator does it, so a row means the same to both.
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_check_internal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "zordev/host/host_common.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_manager_internal.h"
#include "zordev/zordev_flash_capacity_internal.h"
#include "zordev/zordev_flash_identify.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_flash_match_internal.h"
#include "zordev/zordev_hex.h"
#include "zordev/zordev_id_bytes.h"
#include "zordev/zordev_sfdp.h"

using zordev::flash::CsvLines;
using zordev::flash::kFirstRecordRow;
using zordev::flash::kKindRow;
using zordev::flash::kNameRow;
using zordev::flash::kNoPosition;
using zordev::flash::tokens_of;

namespace {

using Finding = ZORDEV_FLASH_CHECK_FINDING;
using Record = ZORDEV_FLASH_CHECK_RECORD;

// The test against this limit is strict, so a part of exactly 16 MiB passes without 4-byte
// addressing, since its last byte sits at address 0xFFFFFF.
constexpr DWORD kFourByteLimit = 16u * 1024 * 1024;  // bytes a 3-byte address reaches
constexpr DWORD kLowVoltageLimitMv = 2500;           // below this a part is a 1.8 V part
constexpr const char* kNotGated = "NONE";

// Rows 4 to 6 of the header hold one token per column.

using Rule = ZORDEV_FLASH_CHECK_RULE;

// Each finding takes its rule's severity.
class Findings {
 public:
  // The severity is looked up from the rule here, so a check cannot report a rule with a severity
  // that differs from the one in ZORDEV_FLASH_CHECK_RULES.
  void add(DWORD line, const std::string& name, Rule rule, const std::string& message) {
    m_list.push_back({line, name, ZORDEV_FLASH_CHECK::severity_of(rule), rule, message});
  }
  std::vector<Finding> in_line_order() {
    std::stable_sort(m_list.begin(), m_list.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return m_list;
  }

 private:
  std::vector<Finding> m_list;
};

// Value conversion of one record token, by the member's type, with the
// generator's rules; false when the generator refuses the token.
bool convert(const std::string& token, std::string& member) {
  // The member is assigned even when the token is refused, so a caller must go by the result. A
  // text of 255 bytes passes; one of 256 bytes, or an empty one, does not.
  member = token;
  return !token.empty() && token.size() <= 255 && zordev::byte_stream::first_control_byte(token) == std::string::npos;
}
bool convert(const std::string& token, bool& member) {
  // The comparison is exact, so "true" or "1" is refused. The member is then false, which is no
  // different from a real FALSE unless the result is looked at.
  member = token == "TRUE";
  return token == "TRUE" || token == "FALSE";
}
bool convert(const std::string& token, DWORD& member) {
  bool ok = false;
  member = ZOR_COMMON::convert_string_to_dword(token, true, &ok, nullptr, true);
  return ok;
}
bool convert(const std::string& token, BYTE& member) {
  DWORD value = 0;
  // Going through a DWORD catches values too large for a byte: 0x100 is refused here, where a
  // direct cast would turn it into 0.
  const bool ok = convert(token, value) && value <= 0xFF;
  member = static_cast<BYTE>(value);
  return ok;
}

std::string column_of(DWORD number) {
  // `number` counts from 0, while the message counts columns from 1 as a spreadsheet does.
  return "column " + std::to_string(number + 1) + " (" + zordev::flash::kMemberNames[number] + ")";
}

// Why the generator refuses a token that does not convert, of a text
// member or another.
std::string token_fault(const std::string& token, bool text) {
  // The control byte is looked for first, so a text that is both too long and holds one is
  // reported for the control byte, with its value in hex.
  const size_t control = zordev::byte_stream::first_control_byte(token);
  if (control != std::string::npos)
    return "control byte 0x" + zordev::hex::byte(static_cast<BYTE>(token[control])) + " in '" +
           gen_echo_text(token) + "', which the generator refuses";
  if (text) return "'" + gen_echo_text(token) + "' is longer than the 255 bytes a text may hold";
  return "'" + gen_echo_text(token) + "' is not a value of its kind";
}

// Converts a record row; the first token that does not convert is described
// in `fault`.
bool record_of(const std::vector<std::string>& tokens, ZORDEV_SFL_FLASH_INFO& record, std::string& fault) {
  // `tokens` must hold a value for each member, because the callback indexes it by member number;
  // read_table checks the count before it calls. After the first refusal the callback leaves the
  // remaining members alone, so `fault` keeps describing the first bad column.
  bool ok = true;
  zordev::flash::visit_members(record, [&](DWORD number, const char*, auto& member) {
    if (!ok || convert(tokens[number], member)) return;
    ok = false;
    // `member` is a reference to a different type on each call, so the reference has to be
    // stripped before the comparison with std::string can hold.
    fault = column_of(number) + ": " +
            token_fault(tokens[number], std::is_same_v<std::remove_cvref_t<decltype(member)>, std::string>);
  });
  return ok;
}

// A regular file's text, through the host's one read, which never opens a
// FIFO, a device or a directory (a FIFO would block, a device never end);
// false when it is no regular file that reads whole.
bool read_regular_file(const FIO_PATH& file, std::istringstream& input) {
  // A read that yields fewer bytes than the reported size counts as a failure, so a table cut
  // short by a read error is not checked as though it were whole.
  const FIO_FILE_CONTENT content = fio_read_file(file.fullpath().c_str());
  if (!content.opened || content.bytes.size() != content.size) return false;
  input.str(std::string(content.bytes.begin(), content.bytes.end()));
  return true;
}

// What the generator refuses in the kind row or the name row; "" when it
// takes the row.
std::string header_fault(DWORD row, const std::vector<std::string>& tokens) {
  using zordev::flash::kNoColumn;
  if (row == kKindRow) {
    const DWORD wrong = zordev::flash::first_wrong_kind(tokens);
    if (wrong == kNoColumn) return "";
    // A byte-order mark is glued to the first token, so it shows up as a wrong kind in column 0.
    // It gets its own message because the mark is usually invisible in an editor and the plain
    // message would look contradictory.
    if (wrong == 0 && tokens[0].starts_with(zordev::flash::kUtf8Mark))
      return "the file begins with a UTF-8 byte-order mark, which the generator refuses: save it without one";
    return column_of(wrong) + ": the kind row says '" + gen_echo_text(tokens[wrong]) + "' where the generator takes " +
           zordev::flash::kKindTokens[static_cast<int>(zordev::flash::kMemberKinds[wrong])];
  }
  if (row == kNameRow) {
    const DWORD wrong = zordev::flash::first_wrong_name(tokens);
    if (wrong == kNoColumn) return "";
    return "column " + std::to_string(wrong + 1) + ": the name row says '" + gen_echo_text(tokens[wrong]) +
           "' where the generator takes " + zordev::flash::kMemberNames[wrong] + " (in any case)";
  }
  return "";
}

// Reads the table's rows; layout faults go to `findings` when it is given.
bool read_table(const FIO_PATH& flash_file, std::vector<Record>& records, Findings* findings) {
  // The result says whether the file could be read, not whether the table is sound: layout faults
  // go to `findings` and the function still returns true. With a null `findings`, rows that do not
  // convert are dropped without a word.
  std::istringstream input;
  if (!read_regular_file(flash_file, input)) return false;
  CsvLines lines(input);
  std::string line;
  bool kinds_seen = false;
  // The lambda reads the line number from `lines` at the moment it is called, so it must be used
  // before the next row is fetched.
  auto layout = [&](const std::string& name, const std::string& message) {
    if (findings) findings->add(lines.file_line(), name, Rule::layout, message);
  };
  while (lines.next(line)) {
    const std::vector<std::string> tokens = tokens_of(line);
    const DWORD row = lines.row();
    const bool counted = !zordev::flash::has_free_length(row);
    // This count guards the code below, which indexes tokens by column. A row of the wrong length
    // is reported and skipped; its device name is quoted only if the row reaches the second
    // column.
    if (counted && tokens.size() != TOTAL_DATABASE_MEMBER) {
      layout(row >= kFirstRecordRow && tokens.size() > 1 ? tokens[1] : "",
             std::to_string(tokens.size()) + " values where the table has " + std::to_string(TOTAL_DATABASE_MEMBER) +
                 " columns");
      continue;
    }
    // Set after the count check, so a kind row of the wrong length does not count as seen and the
    // finding for the whole file follows as well.
    if (row == kKindRow) kinds_seen = true;
    // A faulty header row is reported but does not stop the reading, so one run shows header
    // faults and record faults together.
    if (const std::string fault = header_fault(row, tokens); !fault.empty()) layout("", fault);
    if (row < kFirstRecordRow) continue;
    Record record;
    record.line = lines.file_line();
    std::string fault;
    // Only records that convert in full are kept. The later checks therefore work on complete
    // values, and a row with a layout fault gets no findings from them.
    if (record_of(tokens, record.record, fault))
      records.push_back(record);
    else
      layout(tokens[1], fault);
  }
  if (findings && (!kinds_seen || records.empty()))
    findings->add(0, "", Rule::layout, "no header rows or no record row that converts");
  return true;
}

std::string lower_case(std::string text) {
  stl_tolower(text);
  return text;
}

// ---- identification

// What a record compares: (position, byte) pairs; a silicon-ID record is
// matched in silicon mode only and by its memory ID alone.
struct Match {
  bool silicon;
  // The set keeps the pairs sorted, which std::includes in shadows() relies on.
  std::set<std::pair<BYTE, BYTE>> bytes;
};

// A device-ID record with EF, 40 and 18 at positions 0, 1 and 2 gives {(0,EF), (1,40), (2,18)}. If
// its memory type has no position, that pair is left out and the record matches more answers.
Match match_of(const ZORDEV_SFL_FLASH_INFO& record) {
  Match match{record.silicon_id, {{record.memory_id_index, record.memory_id}}};
  if (record.silicon_id) return match;
  match.bytes.insert({record.mfc_id_index, record.mfc_id});
  if (record.memory_type_index != kNoPosition) match.bytes.insert({record.memory_type_index, record.memory_type});
  return match;
}

bool is_gated(const ZORDEV_SFL_FLASH_INFO& record) { return gen_stricmp(record.ini.c_str(), kNotGated) != 0; }

// `earlier` takes every identification of `later` whenever `later` loads: it
// is compared in the same mode, on a subset of the bytes, and loads with no
// more settings than `later` needs.
bool shadows(const Record& earlier, const Match& earlier_match, const Record& later, const Match& later_match) {
  // Fewer compared bytes mean more answers matched. An earlier {(0,EF), (2,18)} is contained in a
  // later {(0,EF), (1,40), (2,18)}, so it takes everything the later one could. Equal sets count
  // as well, which catches duplicate records.
  if (earlier_match.silicon != later_match.silicon) return false;
  if (!std::includes(later_match.bytes.begin(), later_match.bytes.end(), earlier_match.bytes.begin(),
                     earlier_match.bytes.end()))
    return false;
  // An earlier record without a setting is present whenever the later one is. A gated one is
  // certain to be present only if both hang on the same setting; with different settings the later
  // record can still be reached when the earlier is off.
  return !is_gated(earlier.record) || gen_stricmp(earlier.record.ini.c_str(), later.record.ini.c_str()) == 0;
}

void check_reachable(const std::vector<Record>& records, Findings& findings) {
  std::vector<Match> matches;
  // `matches` runs parallel to `records`: the same index means the same record in both.
  for (const Record& each : records) matches.push_back(match_of(each.record));
  for (size_t later = 0; later < records.size(); ++later)
    for (size_t earlier = 0; earlier < later; ++earlier)
      if (shadows(records[earlier], matches[earlier], records[later], matches[later])) {
        findings.add(records[later].line, records[later].record.device_name, Rule::unreachable,
                     "never selected: the record of line " + std::to_string(records[earlier].line) + " (" +
                         records[earlier].record.device_name + ") matches every identification it matches");
        // One finding per unreachable record is enough; it names the first record that shadows it.
        break;
      }
}

// No position both compare holds different bytes: an answer may match both.
bool overlap(const Match& a, const Match& b) {
  // {(0,EF), (1,40)} and {(0,EF), (2,18)} overlap, because the answer EF 40 18 fits both. {(0,EF)}
  // and {(0,C2)} do not, as position 0 cannot hold two values. Sets with no position in common
  // overlap.
  for (const auto& [position, value] : a.bytes)
    for (const auto& [other_position, other_value] : b.bytes)
      if (position == other_position && value != other_value) return false;
  return true;
}

// Looks at the position alone; whether the values agree is settled by overlap().
bool compares(const Match& match, BYTE position) {
  return std::any_of(match.bytes.begin(), match.bytes.end(), [position](const auto& each) { return each.first == position; });
}

bool same_name(const Record& a, const Record& b) {
  return gen_stricmp(a.record.device_name.c_str(), b.record.device_name.c_str()) == 0;
}

// A variant record (with its part's default record) must not leave out one
// of the first three bytes that a later record of another part compares and
// so take that part's answers; answers that tell no variant need a default
// record of its name after it.
void check_variants(const std::vector<Record>& records, Findings& findings) {
  // base_record takes a plain array of records, so they are copied out of their line-numbered
  // wrappers. The order is kept, so a slot in `table` is also an index into `records` and
  // `matches`.
  std::vector<ZORDEV_SFL_FLASH_INFO> table;
  for (const Record& each : records) table.push_back(each.record);
  // A variant selects only what its part's default record matches too.
  std::vector<Match> matches;
  for (size_t slot = 0; slot < records.size(); ++slot) {
    matches.push_back(match_of(records[slot].record));
    if (!ZORDEV_FLASH_MATCH::is_variant(records[slot].record)) continue;
    const DWORD base = zordev::flash::base_record(table.data(), static_cast<DWORD>(table.size()), static_cast<DWORD>(slot));
    // Without a base record the variant stands on its own bytes. With one, the base's pairs are
    // merged in, so a byte that only the base compares no longer counts as left out when the order
    // is checked below.
    if (base != INVALID_DWORD) {
      const Match inherited = match_of(records[base].record);
      matches.back().bytes.insert(inherited.bytes.begin(), inherited.bytes.end());
    }
  }
  for (size_t early = 0; early < records.size(); ++early) {
    const ZORDEV_SFL_FLASH_INFO& variant = records[early].record;
    // Silicon-ID records are matched in a mode of their own, so they neither take answers from
    // device-ID records nor lose any to them.
    if (variant.silicon_id || !ZORDEV_FLASH_MATCH::is_variant(variant)) continue;
    bool served = false;
    for (size_t late = early + 1; late < records.size(); ++late) {
      const ZORDEV_SFL_FLASH_INFO& other = records[late].record;
      if (other.silicon_id) continue;
      if (same_name(records[early], records[late])) {
        // Only a later default record that is not itself a variant can serve the answers that tell
        // no variant. Records of the same name then skip the order check, since giving answers to
        // the same part is no conflict.
        served = served || (other.default_dev && !ZORDEV_FLASH_MATCH::is_variant(other));
        continue;
      }
      if (!overlap(matches[early], matches[late])) continue;
      // The window of positions starts at codes_written(variant), not at 0, and is kJedecBytes
      // wide. A position counts against the variant when the later record compares it and the
      // variant, with its inherited bytes, does not.
      const DWORD codes = zordev::flash::codes_written(variant);
      for (BYTE position = static_cast<BYTE>(codes); position < codes + zordev::flash::kJedecBytes; ++position)
        if (compares(matches[late], position) && !compares(matches[early], position)) {
          findings.add(records[early].line, variant.device_name, Rule::variant_order,
                       "takes answers of the record of line " + std::to_string(records[late].line) + " (" +
                           other.device_name + "): it does not compare byte " + std::to_string(position + 1) +
                           ", which that record does; put it after that record");
          // This leaves the loop over positions only. A variant gets at most one finding for each
          // later record, but may get several when it stands before several such records.
          break;
        }
    }
    if (!served)
      findings.add(records[early].line, variant.device_name, Rule::variant_without_record,
                   "no default record of this name after it compares the first three bytes for answers that tell "
                   "no variant");
  }
}

void check_defaults(const std::vector<Record>& records, Findings& findings) {
  // The map groups records by name without regard to case. It holds pointers into `records`, which
  // must not change while they are in use.
  std::map<std::string, std::vector<const Record*>> by_name;
  std::vector<std::string> order;
  for (const Record& each : records) {
    auto& list = by_name[lower_case(each.record.device_name)];
    // A map iterates alphabetically, so `order` notes each name at its first appearance and the
    // findings are produced in table order.
    if (list.empty()) order.push_back(lower_case(each.record.device_name));
    list.push_back(&each);
  }
  for (const std::string& name : order) {
    std::vector<const Record*> defaults;
    for (const Record* each : by_name[name])
      if (each->record.default_dev) defaults.push_back(each);
    // A name without a default has no single faulty row, so the finding is put on the first record
    // of that name.
    const Record& first = *by_name[name].front();
    if (defaults.empty())
      findings.add(first.line, first.record.device_name, Rule::default_count, "no record of this name is its default");
    // The first default stands and each further one is reported against it: three defaults give
    // two findings, both naming the line of the first.
    for (size_t i = 1; i < defaults.size(); ++i)
      findings.add(defaults[i]->line, defaults[i]->record.device_name, Rule::default_count,
                   "a second default record of this name (the first is on line " +
                       std::to_string(defaults[0]->line) + ")");
  }
}

// ---- geometry, addressing, protection, voltage

QWORD byte_size_of(const ZORDEV_SFL_FLASH_INFO& record) { return record.device_bit_size / 8; }

void check_record(const Record& each, Findings& findings) {
  const ZORDEV_SFL_FLASH_INFO& record = each.record;
  const std::string& name = record.device_name;
  const QWORD bits = record.device_bit_size;
  // A size of 0 has no bit set and is reported here too.
  if (!std::has_single_bit(bits))
    findings.add(each.line, name, Rule::size_power_of_two,
                 "device_bit_size " + zordev::hex::number(record.device_bit_size) + " is not a power of two");
  // The order of the two tests matters: a sector size of 0 fails the first, so the remainder is
  // never taken with a zero divisor. As an example, 0x10000-byte sectors divide 16 MiB into 256
  // whole sectors.
  if (!std::has_single_bit(record.device_sector_byte) || byte_size_of(record) % record.device_sector_byte != 0)
    findings.add(each.line, name, Rule::sector_divides_size,
                 "device_sector_byte " + zordev::hex::number(record.device_sector_byte) + " does not divide the " +
                     std::to_string(byte_size_of(record)) + "-byte capacity into whole sectors");
  if (byte_size_of(record) > kFourByteLimit && !record.byte4_addressing)
    findings.add(each.line, name, Rule::four_byte_addressing,
                 "a " + std::to_string(byte_size_of(record) >> 20) + " MiB part needs byte4_addressing");
  // With a mask of 0x3C, a protection value of 0x7C and an unprotect value of 0, this leaves 0x40,
  // the one bit the mask does not cover.
  const BYTE outside = static_cast<BYTE>((record.protection_value | record.unprotect_value) & ~record.protection_mask);
  if (outside != 0)
    findings.add(each.line, name, Rule::protection_outside_mask,
                 "protection_value 0x" + zordev::hex::byte(record.protection_value) + " or unprotect_value 0x" +
                     zordev::hex::byte(record.unprotect_value) + " sets bits 0x" + zordev::hex::byte(outside) +
                     " outside protection_mask 0x" + zordev::hex::byte(record.protection_mask));
  // A voltage text that does not begin with a digit gives 0 and is left out of this rule. "1.8V"
  // gives 1800 and falls under the limit, while "3.3V" gives 3300 and does not.
  const DWORD millivolts = zordev::flash_check::millivolts_of(record.asc_voltage);
  if (millivolts != 0 && millivolts < kLowVoltageLimitMv && !is_gated(record))
    findings.add(each.line, name, Rule::low_voltage_not_gated,
                 "a " + record.asc_voltage + " part must be enabled by a setting (ini), not NONE");
}

// ---- capacity byte

void check_capacity_byte(const Record& each, Findings& findings) {
  const ZORDEV_SFL_FLASH_INFO& record = each.record;
  // Only a JEDEC capacity byte at its usual place has the code.
  if (record.silicon_id || record.memory_id_index != 2 || record.memory_type_index == kNoPosition) return;
  // A size that is no power of two is an error of its own.
  const QWORD bytes = byte_size_of(record);
  // For 16 MiB, which is 2^24 bytes, the JEDEC code is 0x18. A part of maker 0xC2 may also carry
  // 0x38, that is 24 + 0x20. Makers whose byte is a device code are accepted with whatever value
  // they have.
  if (!std::has_single_bit(bytes) ||
      zordev::flash_capacity::accepts(record.mfc_id, record.memory_type, record.memory_id, bytes, record.die_count))
    return;
  // The size is a single power of two at this point, so the count of trailing zero bits is its
  // exponent n.
  const int n = std::countr_zero(bytes);
  findings.add(each.line, record.device_name, Rule::capacity_byte,
               "capacity byte 0x" + zordev::hex::byte(record.memory_id) + " does not give " +
                   std::to_string(bytes) + " bytes by the JEDEC 2^n code (0x" +
                   zordev::hex::byte(static_cast<BYTE>(n)) + ") nor by a known maker's own code");
}

// ---- sources

void check_sources(const std::string& flash_file, const std::vector<Record>& records, Findings& findings) {
  std::vector<ZORDEV_FLASH_SOURCE_ROW> rows;
  const std::string sources_file = zordev::flash_check::sources_path_of(flash_file);
  if (!zordev::flash_check::read_sources(FIO_PATH(sources_file), rows)) {
    // Say why when something is there that does not read.
    const std::string reason = fio_read_error(sources_file.c_str());
    // A file that simply is not there gets the short message; another reason, such as missing
    // permission, is appended. Returning here leaves one warning for the table instead of one for
    // each record.
    findings.add(0, "", Rule::no_sources_file,
                 "no sources file " + sources_file + (reason == std::strerror(ENOENT) ? "" : ": " + reason));
    return;
  }
  // Names are compared without regard to case, but the ID has to be spelled exactly as
  // record_id_text writes it: "EF 40 18" matches, "EF4018" does not.
  std::set<std::pair<std::string, std::string>> named;
  for (const ZORDEV_FLASH_SOURCE_ROW& row : rows) named.insert({lower_case(row.device_name), row.id});
  for (const Record& each : records)
    if (!named.count({lower_case(each.record.device_name), ZORDEV_FLASH_CHECK::record_id_text(each.record)}))
      findings.add(each.line, each.record.device_name, Rule::no_source_row,
                   "no row for " + ZORDEV_FLASH_CHECK::record_id_text(each.record) + " in " + sources_file);
}

}  // namespace

bool ZORDEV_FLASH_CHECK::check_file(FIO_PATH flash_file, std::vector<ZORDEV_FLASH_CHECK_FINDING>& findings) {
  // Cleared before the read, so a table that cannot be read leaves no findings of an earlier call
  // behind.
  findings.clear();
  Findings found;
  std::vector<Record> records;
  if (!read_table(flash_file, records, &found)) return false;
  check_reachable(records, found);
  check_defaults(records, found);
  check_variants(records, found);
  // These checks look at one record at a time; the three above need the whole table, because they
  // depend on the order of the records or on their names.
  for (const Record& each : records) {
    check_record(each, found);
    check_capacity_byte(each, found);
  }
  check_sources(flash_file.fullpath(), records, found);
  findings = found.in_line_order();
  return true;
}

namespace {

// The record of `records` that the answer selects, among all or among those
// that load with no setting; nullptr when none.
const Record* selected(const std::vector<Record>& records, const std::vector<BYTE>& id, bool ungated_only) {
  // `candidates` and `origins` grow together. When gated records are left out, the slot found is
  // an index into this shorter list, so `origins` is needed to lead back to the record and its
  // line.
  std::vector<ZORDEV_SFL_FLASH_INFO> candidates;
  std::vector<const Record*> origins;
  for (const Record& each : records) {
    if (ungated_only && is_gated(each.record)) continue;
    candidates.push_back(each.record);
    origins.push_back(&each);
  }
  const zordev::flash::IdMatch match = zordev::flash::find_record(
      candidates.data(), static_cast<DWORD>(candidates.size()), false, id.data(), static_cast<DWORD>(id.size()));
  return match.slot == INVALID_DWORD ? nullptr : origins[match.slot];
}

void compare_dump(const ZORDEV_FLASH_CHECK_DUMP& dump, const std::vector<Record>& records, Findings& findings) {
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  // The size is tested before it is cast to DWORD; otherwise a larger dump would be parsed with a
  // truncated length.
  if (dump.sfdp.size() > 0xFFFFFFFFu ||
      !ZORDEV_SFDP::parse(dump.sfdp.data(), static_cast<DWORD>(dump.sfdp.size()), fields, refusal)) {
    findings.add(0, "", Rule::sfdp_disagrees, "dump " + dump.name + " is refused: " + refusal);
    return;
  }
  const Record* all = selected(records, dump.id, false);
  const Record* ungated = selected(records, dump.id, true);
  // The two selections differ when a gated record stands ahead of an ungated one for the same
  // answer. When they are the same record, the second entry becomes null, so its disagreements are
  // not reported twice.
  for (const Record* each : {all, ungated == all ? nullptr : ungated}) {
    if (each == nullptr) continue;
    for (const ZORDEV_FLASH_AGREEMENT& agreement : ZORDEV_FLASH_IDENTIFY::compare(fields, each->record))
      if (!agreement.agrees)
        findings.add(each->line, each->record.device_name, Rule::sfdp_disagrees,
                     "dump " + dump.name + " (" + ZORDEV_ID_BYTES::text(dump.id) + "): " + agreement.member +
                         ": SFDP " + agreement.sfdp + ", record " + agreement.record + " (" + agreement.rule + ")");
  }
}

}  // namespace

bool ZORDEV_FLASH_CHECK::check_sfdp(FIO_PATH flash_file, const std::vector<ZORDEV_FLASH_CHECK_DUMP>& dumps,
                                    std::vector<ZORDEV_FLASH_CHECK_FINDING>& findings) {
  findings.clear();
  std::vector<Record> records;
  // Layout faults are not collected here, so rows that do not convert are missing from the
  // comparison without a finding; check_file reports them.
  if (!read_table(flash_file, records, nullptr)) return false;
  Findings found;
  for (const ZORDEV_FLASH_CHECK_DUMP& dump : dumps) compare_dump(dump, records, found);
  findings = found.in_line_order();
  return true;
}

// True means that the file was read. `records` may still be empty, or lack rows that did not
// convert.
bool zordev::flash_check::read_records(FIO_PATH flash_file, std::vector<ZORDEV_FLASH_CHECK_RECORD>& records) {
  records.clear();
  return read_table(flash_file, records, nullptr);
}

bool zordev::flash_check::read_sources(FIO_PATH sources_file, std::vector<ZORDEV_FLASH_SOURCE_ROW>& rows) {
  rows.clear();
  std::istringstream input;
  if (!read_regular_file(sources_file, input)) return false;
  // Commas alone separate: a source or a note holds spaces.
  static const LINE_TOKENIZER fields(",", true, "", "", "", false);
  CsvLines lines(input);
  std::string line;
  bool header_seen = false;
  while (lines.next(line)) {
    // Comment lines are skipped before the header test, so they may stand above the column names
    // as well as between rows.
    if (line[0] == '#') continue;
    // The first line that is no comment is taken as the header whatever it says; its names are not
    // compared with the expected columns.
    if (!header_seen) {  // the column names
      header_seen = true;
      continue;
    }
    std::vector<std::string> values = fields.tokenize(line);
    // Trailing empty fields may be left out.
    size_t columns = 0;
// The columns are counted from the same member list that reads them below, so a member added to
// the list is padded and read without a change here.
#define ZORDEV_FLASH_SOURCE_COUNT(type, name) ++columns;
    ZORDEV_FLASH_SOURCE_ROW_MEMBERS(ZORDEV_FLASH_SOURCE_COUNT)
#undef ZORDEV_FLASH_SOURCE_COUNT
    values.resize(std::max(values.size(), columns));
    ZORDEV_FLASH_SOURCE_ROW row;
    size_t column = 0;
// Values are taken by position in the order of the member list. The resize above guarantees one
// for each member; values beyond the last column are ignored.
#define ZORDEV_FLASH_SOURCE_READ(type, name) row.name = gen_remove_leading_and_trailing_white_spaces(values[column++]);
    ZORDEV_FLASH_SOURCE_ROW_MEMBERS(ZORDEV_FLASH_SOURCE_READ)
#undef ZORDEV_FLASH_SOURCE_READ
    rows.push_back(row);
  }
  return true;
}

// "data/parts.csv" becomes "data/parts_sources.csv", and "parts" becomes "parts_sources.csv". The
// suffix is compared with case, so "parts.CSV" becomes "parts.CSV_sources.csv".
std::string zordev::flash_check::sources_path_of(const std::string& flash_file) {
  const std::string suffix = ".csv";
  const bool has_suffix =
      flash_file.size() >= suffix.size() && flash_file.compare(flash_file.size() - suffix.size(), suffix.size(), suffix) == 0;
  return (has_suffix ? flash_file.substr(0, flash_file.size() - suffix.size()) : flash_file) + "_sources.csv";
}

// Reads the number at the start of the text and ignores what follows it: "1.8V" gives 1 * 1000 + 8
// * 100 = 1800, and "1.65-1.95V" gives 1650, the lower end of the range.
DWORD zordev::flash_check::millivolts_of(const std::string& voltage) {
  // The bounds test is part of the lambda, so the loops below can step past the last character
  // without a check of their own.
  auto digit = [&voltage](size_t i) { return i < voltage.size() && voltage[i] >= '0' && voltage[i] <= '9'; };
  if (!digit(0)) return 0;
  DWORD millivolts = 0;
  size_t i = 0;
  // Whole volts stop growing past 99 999 V, so the millivolts fit 32 bits.
  for (; digit(i) && millivolts < 100000; ++i) millivolts = millivolts * 10 + (voltage[i] - '0');
  // The loop above takes a further digit at 99 999 at most, so the largest value is 999 999; times
  // 1000 that is 999 999 000, which fits a DWORD.
  millivolts *= 1000;
  // The scale runs 100, 10, 1 and then 0, which ends the loop: digits after the third decimal are
  // dropped, not rounded.
  if (i < voltage.size() && voltage[i] == '.')
    for (DWORD scale = 100, at = i + 1; digit(at) && scale > 0; ++at, scale /= 10) millivolts += (voltage[at] - '0') * scale;
  return millivolts;
}

// The entries are int so that -1 for "not compared" stays distinct from the byte 0xFF.
std::vector<int> ZORDEV_FLASH_CHECK::compared_id_bytes(const ZORDEV_SFL_FLASH_INFO& record) {
  std::vector<int> bytes;
  const auto place = [&bytes](BYTE position, BYTE value) {
    if (position == kNoPosition) return;
    // Growing the list fills the gap with -1. Bytes 9D at position 0 and 13 at position 2, with no
    // memory type, give {0x9D, -1, 0x13}.
    if (bytes.size() <= position) bytes.resize(position + 1u, -1);
    bytes[position] = value;
  };
  place(record.mfc_id_index, record.mfc_id);
  place(record.memory_type_index, record.memory_type);
  place(record.memory_id_index, record.memory_id);
  return bytes;
}

namespace {

struct RuleRow {
  const char* name;
  ZORDEV_FLASH_CHECK_SEVERITY severity;
};

// The rows come from the same list as the enum ZORDEV_FLASH_CHECK_RULE, in the same order, so a
// rule's value is its index here. Giving an enumerator an explicit value would break rule_name and
// severity_of.
constexpr RuleRow kRules[] = {
#define ZORDEV_FLASH_CHECK_RULE_ROW(id, severity, text) {#id, ZORDEV_FLASH_CHECK_SEVERITY::severity},
    ZORDEV_FLASH_CHECK_RULES(ZORDEV_FLASH_CHECK_RULE_ROW)
#undef ZORDEV_FLASH_CHECK_RULE_ROW
};

}  // namespace

// The name is a string literal made from the rule's id, so the pointer stays valid for the whole
// run and the caller must not free it.
const char* ZORDEV_FLASH_CHECK::rule_name(ZORDEV_FLASH_CHECK_RULE rule) { return kRules[static_cast<size_t>(rule)].name; }

ZORDEV_FLASH_CHECK_SEVERITY ZORDEV_FLASH_CHECK::severity_of(ZORDEV_FLASH_CHECK_RULE rule) {
  return kRules[static_cast<size_t>(rule)].severity;
}

const char* ZORDEV_FLASH_CHECK::severity_name(ZORDEV_FLASH_CHECK_SEVERITY severity) {
  return severity == ZORDEV_FLASH_CHECK_SEVERITY::error ? "error" : "warning";
}

// check_sources uses this text as a key, so a change of its format would make existing rows of a
// sources file stop matching. A position that is not compared but lies before the last compared
// one is written as "--", as in "9D -- 13".
std::string ZORDEV_FLASH_CHECK::record_id_text(const ZORDEV_SFL_FLASH_INFO& record) {
  if (record.silicon_id) return "silicon " + zordev::hex::byte(record.memory_id);
  std::string text;
  for (const int byte : compared_id_bytes(record))
    text += (text.empty() ? "" : " ") + (byte < 0 ? std::string("--") : zordev::hex::byte(static_cast<BYTE>(byte)));
  return text;
}
