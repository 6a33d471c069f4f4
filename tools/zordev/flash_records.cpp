/*
 * Turns flash database records into what the commands print: named fields, summary rows, totals
 * per maker and the differences between two lists. flash_fields walks a record's members and gives
 * each a JSON value and a text for people; flash_json and flash_differences build on it, while
 * flash_summary picks its own cells. For loaded records, loaded_slots finds the slots first,
 * because id_text and flash_summary use a slot as an index into the stored records.
 * FlashFilter::accepts judges one record at a time and leaves part names to names_part.
 */
#include "flash_records.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cli.h"
#include "source_checks.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_id_bytes.h"

namespace zordev_cli {

namespace {

// How people read a member.
enum class Look { Plain, Hex, Bits, Bytes };

struct MemberLook {
  std::string_view name;
  Look look;
};

// Looked up by text against the names that for_each_member passes on, so a member renamed in the
// record must be renamed here too, or it falls back to a plain number.
constexpr MemberLook kLooks[] = {
    {"memory_id", Look::Hex},       {"memory_type", Look::Hex},      {"mfc_id", Look::Hex},
    {"protection_mask", Look::Hex}, {"protection_value", Look::Hex}, {"unprotect_value", Look::Hex},
    {"bottom_value", Look::Hex},    {"device_bit_size", Look::Bits}, {"device_sector_byte", Look::Bytes},
};

Look look_of(std::string_view name) {
  for (const MemberLook& entry : kLooks)
    if (entry.name == name) return entry.look;
  return Look::Plain;
}

// Strings pass through json_text so the JSON value is well-formed UTF-8. A BYTE is widened to an
// unsigned number, the kind csv_text tests for before it keeps a hex text.
template <typename T>
nlohmann::ordered_json json_value(const T& member) {
  if constexpr (std::is_same_v<T, std::string>)
    return json_text(member);
  else if constexpr (std::is_same_v<T, BYTE>)
    return static_cast<unsigned>(member);
  else
    return member;
}

template <typename T>
std::string human_text(std::string_view name, const T& member) {
  if constexpr (std::is_same_v<T, std::string>) {
    return member;
  } else {
    // A bool member is cast like the numbers and so reads "1" or "0".
    const auto value = static_cast<unsigned long>(member);
    switch (look_of(name)) {
      case Look::Hex:
        return hex_byte(static_cast<unsigned>(value));
      // A size of 134217728 bits is divided by 8 to 16777216 bytes and reads "134217728 (16 MiB)".
      case Look::Bits:
        return std::to_string(value) + " (" + human_bytes(value / 8) + ")";
      // The member is in bytes already: 65536 reads "65536 (64 KiB)".
      case Look::Bytes:
        return std::to_string(value) + " (" + human_bytes(value) + ")";
      case Look::Plain:
        break;
    }
    return std::to_string(value);
  }
}

// Calls visit(name, member) for the members in member order.
template <typename Visit>
void for_each_member(const ZORDEV_SFL_FLASH_INFO& record, Visit&& visit) {
// The member list macro expands this once per member, so the text name and the member it reads
// come from the same token and cannot drift apart.
#define ZORDEV_CLI_VISIT(type, name) visit(std::string_view(#name), record.name);
  ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_CLI_VISIT)
#undef ZORDEV_CLI_VISIT
}

// The ID bytes a record compares by position, -1 where it compares none; a
// silicon-ID record's one byte.
std::vector<int> id_bytes(const ZORDEV_SFL_FLASH_INFO& record) {
  if (record.silicon_id) return {record.memory_id};
  return ZORDEV_FLASH_CHECK::compared_id_bytes(record);
}

bool same_text(const std::string& a, const std::string& b) { return gen_stricmp(a.c_str(), b.c_str()) == 0; }

std::string yes_no(bool value) { return value ? "yes" : "no"; }


// ---- comparison

// Each record's name in a comparison: "MAKER NAME".
std::vector<std::string> names_of(const std::vector<ZORDEV_SFL_FLASH_INFO>& records) {
  // The names keep the order of the records: the position of a name is later used as the index of
  // its record in flash_differences.
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record.manufacturer_name + " " + record.device_name);
  return names;
}

}  // namespace

// The text "NONE" marks a record without a gate; other text is taken as the name of a setting.
bool is_gated(const ZORDEV_SFL_FLASH_INFO& record) { return !same_text(record.ini, "NONE"); }

int check_installed_flash() {
  return check_database(&ZORDEV_FLASH_MANAGER::database_file_fault, ZORDEV_FLASH_MANAGER::database_path(), true);
}

ZORDEV_FLASH_MANAGER loaded_flash_manager(DWORD device_count) {
  ZORDEV_FLASH_MANAGER manager(false, device_count, false, false);
  // After the library's own message of the setting.
  std::fflush(stdout);
  // A refused definition is only a warning: the manager is returned and used all the same.
  if (!manager.definition_refusal().empty())
    std::fprintf(stderr, "zordev: warning: %s gives no user-defined flash: %s\n",
                 ZORDEV_FLASH_MANAGER::definition_setting().c_str(), manager.definition_refusal().c_str());
  return manager;
}

Record flash_fields(const ZORDEV_SFL_FLASH_INFO& record) {
  Record fields;
  fields.reserve(TOTAL_DATABASE_MEMBER);
  // A generic lambda, because the members differ in type; json_value and human_text are
  // instantiated for each type and choose the form.
  for_each_member(record, [&fields](std::string_view name, const auto& member) {
    fields.push_back({std::string(name), json_value(member), human_text(name, member)});
  });
  return fields;
}

nlohmann::ordered_json flash_json(const ZORDEV_SFL_FLASH_INFO& record) {
  // Started as an object, since a default-constructed JSON value is null. The ordered type keeps
  // the members in record order.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Field& field : flash_fields(record)) object[field.name] = field.value;
  return object;
}

std::string id_text(const ListedRecord& listed, const std::vector<ZORDEV_SFL_FLASH_INFO>& stored) {
  // A slot is an index into `stored`, so the answer is worked out among all stored records. A
  // record without a slot is treated as a list of one, at index 0.
  const std::vector<BYTE> answer =
      listed.slot ? ZORDEV_FLASH_MATCH::answer_of(stored.data(), static_cast<DWORD>(stored.size()), *listed.slot)
                  : ZORDEV_FLASH_MATCH::answer_of(listed.record, 1, 0);
  return (listed.record->silicon_id ? "RES " : "") + ZORDEV_ID_BYTES::text(answer);
}

Summary flash_summary(const std::vector<ListedRecord>& records, const std::vector<ZORDEV_SFL_FLASH_INFO>& stored) {
  // Ten headers; each row below must give its ten cells in this same order, as nothing ties a cell
  // to its header but its place.
  Summary summary{{"slot", "maker", "device", "id", "size", "sector", "4-byte", "volt", "gate", "def"}, {}};
  for (const ListedRecord& listed : records) {
    const ZORDEV_SFL_FLASH_INFO& record = *listed.record;
    summary.rows.push_back({listed.slot ? std::to_string(*listed.slot) : "user", record.manufacturer_name,
                            record.device_name, id_text(listed, stored),
                            human_bytes(record.device_bit_size / 8), human_bytes(record.device_sector_byte),
                            yes_no(record.byte4_addressing), record.asc_voltage, is_gated(record) ? record.ini : "-",
                            record.default_dev ? "*" : ""});
  }
  return summary;
}

// Walks both lists once, side by side. With A, B, C, D stored and A, C, D loaded, the slots are 0,
// 2 and 3. The result holds pointers into `loaded`, so that array must outlive it.
std::vector<ListedRecord> loaded_slots(const ZORDEV_SFL_FLASH_INFO* loaded, size_t count, bool user_flash,
                                       const std::vector<ZORDEV_SFL_FLASH_INFO>& stored) {
  // Compares the names, the gate and the identification members, not the whole record.
  const auto same_record = [](const ZORDEV_SFL_FLASH_INFO& a, const ZORDEV_SFL_FLASH_INFO& b) {
    return a.manufacturer_name == b.manufacturer_name && a.device_name == b.device_name && a.ini == b.ini &&
           a.memory_id == b.memory_id && a.memory_type == b.memory_type && a.mfc_id == b.mfc_id &&
           a.silicon_id == b.silicon_id;
  };
  std::vector<ListedRecord> listed;
  // The stored record to try next. It never moves back, so a loaded record with no stored match
  // runs it to the end and leaves the records after it without slots too.
  size_t next = 0;
  for (size_t i = 0; i < count; ++i) {
    // The user-defined flash has no stored counterpart; searching for it would use up the stored
    // records.
    if (i == 0 && user_flash) {
      listed.push_back({&loaded[i], std::nullopt});
      continue;
    }
    while (next < stored.size() && !same_record(stored[next], loaded[i])) ++next;
    // Stepping past the match gives two equal loaded records two successive slots instead of the
    // same one twice.
    listed.push_back({&loaded[i], next < stored.size() ? std::optional<unsigned>(static_cast<unsigned>(next++))
                                                       : std::nullopt});
  }
  return listed;
}

namespace {

// Upper case, letters and digits only.
std::string name_key(const std::string& text) {
  // "w25q128-jv" becomes "W25Q128JV". The explicit ASCII ranges keep the result independent of the
  // locale, and bytes outside them are dropped.
  std::string key;
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') key += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

// Tests upper case alone, which is enough for text that has been through name_key.
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

// A text shorter than `start` compares unequal, so no length check is needed. An empty `start`
// begins every text.
bool begins(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Expects two name_key results. The given name may be shorter than the part or, within limits,
// longer.
bool key_names_part(const std::string& given, const std::string& part) {
  // An empty key begins everything, so a name made of marks alone would otherwise match every
  // part.
  if (given.empty() || part.empty()) return false;
  if (begins(part, given)) return true;
  // Here `given` is longer than `part`, or the test above would have returned, so the index is in
  // range. The letter keeps capacities apart: "W25Q128JV" names the part "W25Q128", but "W25Q128"
  // does not name a part "W25Q12", since an 8 follows.
  return begins(given, part) && is_letter(given[part.size()]);
}

}  // namespace

bool names_part(const std::string& name, const std::string& part) {
  const std::string given = name_key(name);
  const std::string key = name_key(part);
  if (key_names_part(given, key)) return true;
  // Counts the letters in front of the part's first digit.
  size_t digit = 0;
  while (digit < key.size() && is_letter(key[digit])) ++digit;
  // The second try drops those letters: "25Q128JV" against "W25Q128JV" compares with "25Q128JV".
  // It needs a given name that starts with a digit. A part of letters alone leaves an empty key,
  // which matches nothing.
  return digit > 0 && !given.empty() && !is_letter(given[0]) && key_names_part(given, key.substr(digit));
}

bool read_id_bytes(const char* what, const std::vector<std::string>& words, std::vector<BYTE>& bytes) {
  std::string error;
  if (ZORDEV_ID_BYTES::parse(words, bytes, error)) return true;
  std::fprintf(stderr, "zordev: %s: %s\n", what, error.c_str());
  return false;
}

// "16MiB" splits into 16 and "MiB"; M scales the value to 16777216, "B" remains, and times 8 gives
// 134217728 bits.
std::optional<unsigned long long> parse_size_bits(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  unsigned long long value = 0;
  // Twelve digits keep an unscaled value far below the limit, so the later times 8 cannot
  // overflow. Since the digits are decimal alone, "0x10" leaves the unit "x10" and is refused.
  if (digits == 0 || digits > 12 || !parse_number(text.substr(0, digits), &value)) return std::nullopt;
  std::string unit = text.substr(digits);
  static const std::pair<char, unsigned long long> kScales[] = {
      {'K', 1ull << 10}, {'M', 1ull << 20}, {'G', 1ull << 30}};
  // A size in bytes must still fit 64 bits once in bits.
  constexpr unsigned long long kMostBytes = ~0ull / 8;
  for (const auto& [letter, scale] : kScales) {
    if (unit.empty() || (unit[0] != letter && unit[0] != letter + ('a' - 'A'))) continue;
    // Tested before multiplying, as the product could wrap. For G the largest value is 2147483647.
    // The limit holds for sizes in bits as well, because the unit is not read yet.
    if (value > kMostBytes / scale) return std::nullopt;
    value *= scale;
    // Drops the scale letter and an "i" right after it, so "MiB" and "MB" both leave "B".
    unit = unit.substr(unit.size() > 1 && unit[1] == 'i' ? 2 : 1);
    // One scale letter at most: "KMB" leaves "MB", which is no unit.
    break;
  }
  // B bytes and b bits, as sizes are written.
  if (unit == "B" || unit == "byte" || unit == "bytes") return value * 8;
  if (unit == "b" || unit == "bit" || unit == "bits") return value;
  // A number without a unit ends here, and so does "16M", which does not say bytes or bits.
  return std::nullopt;
}

// The criteria are joined by "and"; an empty text, an absent limit or a false flag does not
// restrict. With both `gated` and `ungated` set, no record passes.
bool FlashFilter::accepts(const ZORDEV_SFL_FLASH_INFO& record) const {
  if (!maker.empty() && !same_text(record.manufacturer_name, maker)) return false;
  if (!name.empty() && !names_part(name, record.device_name)) return false;
  if (!id_prefix.empty()) {
    const std::vector<int> bytes = id_bytes(record);
    // A prefix longer than the record's bytes cannot match, and this check keeps the index below
    // in range.
    if (bytes.size() < id_prefix.size()) return false;
    // A byte the record does not compare (a variant's memory type, the
    // place of a continuation code) is any byte.
    for (size_t i = 0; i < id_prefix.size(); ++i)
      if (bytes[i] >= 0 && bytes[i] != id_prefix[i]) return false;
  }
  // Both limits are inclusive and in bits. They are tested for presence first, so a limit of 0
  // still counts as given.
  if (min_bits && record.device_bit_size < *min_bits) return false;
  if (max_bits && record.device_bit_size > *max_bits) return false;
  if (!voltage.empty() && !same_text(record.asc_voltage, voltage)) return false;
  if (gated && !is_gated(record)) return false;
  if (ungated && is_gated(record)) return false;
  return true;
}

std::vector<MakerTotal> maker_totals(const std::vector<ZORDEV_SFL_FLASH_INFO>& records) {
  std::vector<MakerTotal> totals;
  // The distinct part names seen so far for each maker, needed only to count `parts`. Makers and
  // parts are told apart by exact text here, unlike in the filter.
  std::map<std::string, std::vector<std::string>> names;
  for (const auto& record : records) {
    auto maker = std::find_if(totals.begin(), totals.end(),
                              [&record](const MakerTotal& total) { return total.name == record.manufacturer_name; });
    if (maker == totals.end()) {
      // The counts start at 0 because the lines below count this record too. Both sizes start at
      // the first record's, since a smallest size of 0 would never be replaced.
      totals.push_back({record.manufacturer_name, 0, 0, 0, record.device_bit_size, record.device_bit_size});
      // push_back may move the elements, so the iterator is taken anew.
      maker = totals.end() - 1;
    }
    ++maker->records;
    maker->gated += is_gated(record) ? 1 : 0;
    maker->smallest_bits = std::min<unsigned long long>(maker->smallest_bits, record.device_bit_size);
    maker->largest_bits = std::max<unsigned long long>(maker->largest_bits, record.device_bit_size);
    std::vector<std::string>& parts = names[record.manufacturer_name];
    if (std::find(parts.begin(), parts.end(), record.device_name) == parts.end()) {
      parts.push_back(record.device_name);
      ++maker->parts;
    }
  }
  return totals;
}

std::vector<Difference> flash_differences(const std::vector<ZORDEV_SFL_FLASH_INFO>& before,
                                          const std::vector<ZORDEV_SFL_FLASH_INFO>& after) {
  // The labels and the field functions use the same indexes into each list. Maker and name form
  // the key, so a renamed device shows as one record removed and one added, not as a changed
  // member.
  return record_differences(
      record_labels(names_of(before)), record_labels(names_of(after)),
      [&before](size_t i) { return flash_fields(before[i]); }, [&after](size_t i) { return flash_fields(after[i]); });
}

}  // namespace zordev_cli
