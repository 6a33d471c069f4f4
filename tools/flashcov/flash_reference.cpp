// The reference tables: reading, and agreement of a record with a row.
#include "flash_reference.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "../common/csv_fields.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_check_internal.h"

namespace flash_reference {
namespace {

// Reads reference CSV files into rows grouped by flash ID, and compares a flash record with the
// rows of its ID. read_table splits each line, row_of converts the fields by the column positions
// fixed here, and id_text forms the key under which rows collect. For most facts a value that a
// row leaves unstated agrees with any record. agrees wants size, 4-byte addressing and voltage
// from a single row, while departures judges each fact in kFacts separately across the rows.
enum Column { kSource, kMaker, kPart, kId, kSize, kErase, kPage, kFourByte, kVmin, kVmax, kBpBits, kTbBit, kNotes, kColumns };

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; in >> item;) items.push_back(item);
  return items;
}

// The whole text must be a number: "12x" stops after two characters and is refused. An empty text
// is refused too, so callers test for optional fields first.
bool parse_number(const std::string& text, int base, QWORD& value) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    value = std::stoull(text, &used, base);
  } catch (...) {
    return false;
  }
  return used == text.size();
}

// "SR1:2 SR1:3" as a mask of status-register-1 bits; bits of other registers
// are left out.
bool parse_sr1_bits(const std::string& text, BYTE& mask) {
  mask = 0;
  for (const std::string& bit : words(text)) {
    const size_t colon = bit.find(':');
    QWORD number = 0;
    // The bit number is checked for every register, so "SR2:9" damages the row even though SR2
    // bits never reach the mask.
    if (colon == std::string::npos || !parse_number(bit.substr(colon + 1), 10, number) || number > 7) return false;
    // "SR1:2 SR1:3" gives 0x04 | 0x08 = 0x0C; an empty field leaves the mask 0, which tb_bit
    // comparisons take as unstated.
    if (bit.compare(0, colon, "SR1") == 0) mask = static_cast<BYTE>(mask | (1u << number));
  }
  return true;
}

// Expects kColumns fields, as the indexes are not checked here, and a fresh row, as ID bytes and
// erase sizes are added to what it holds. On failure the row is left partly filled.
bool row_of(const std::vector<std::string>& fields, Row& row) {
  row.source = fields[kSource];
  row.maker = fields[kMaker];
  row.part = fields[kPart];
  row.notes = fields[kNotes];
  for (const std::string& byte : words(fields[kId])) {
    QWORD value = 0;
    if (!parse_number(byte, 16, value) || value > 0xFF) return false;
    row.id.push_back(static_cast<BYTE>(value));
  }
  for (const std::string& size : words(fields[kErase])) {
    QWORD value = 0;
    if (!parse_number(size, 10, value)) return false;
    row.erase_sizes.insert(static_cast<DWORD>(value));
  }
  QWORD vmin = 0, vmax = 0;
  // An empty minimum leaves both limits 0, meaning no voltage stated; a minimum without a maximum
  // damages the row.
  if (!fields[kVmin].empty() && (!parse_number(fields[kVmin], 10, vmin) || !parse_number(fields[kVmax], 10, vmax)))
    return false;
  row.vmin_mv = static_cast<DWORD>(vmin);
  row.vmax_mv = static_cast<DWORD>(vmax);
  row.four_byte = fields[kFourByte];
  if (!parse_sr1_bits(fields[kBpBits], row.bp_bits) || !parse_sr1_bits(fields[kTbBit], row.tb_bit)) return false;
  // The ID is required because it becomes the table key; the size may be empty.
  return !row.id.empty() && (fields[kSize].empty() || parse_number(fields[kSize], 10, row.size_bytes));
}

bool notes_say(const Row& row, const char* flag) { return row.notes.find(flag) != std::string::npos; }

bool size_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  // The record counts bits and the row bytes: 134217728 bits / 8 matches a row of 16777216 bytes.
  return row.size_bytes == 0 || QWORD{record.device_bit_size} / 8 == row.size_bytes;
}

bool four_byte_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  // Any text other than "yes" and "unknown" counts as a no.
  return row.four_byte == "unknown" || (row.four_byte == "yes") == record.byte4_addressing;
}

bool voltage_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  const DWORD millivolts = zordev::flash_check::millivolts_of(record.asc_voltage);
  // Both limits are inclusive: a row of 2700 to 3600 mV accepts a record at 3300 and refuses one
  // at 1800.
  return row.vmin_mv == 0 || (row.vmin_mv <= millivolts && millivolts <= row.vmax_mv);
}

bool erase_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  return row.erase_sizes.empty() || row.erase_sizes.count(record.device_sector_byte) != 0;
}

bool block_protect_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  // The protection mask must match exactly, even when the row's is 0, so kernel_block_protect_row
  // has to filter out rows that state no scheme.
  return record.protection_value == row.bp_bits && (row.tb_bit == 0 || record.bottom_value == row.tb_bit);
}

using Agreement = bool (*)(const ZORDEV_SFL_FLASH_INFO&, const Row&);
using Applies = bool (*)(const Row&);

bool any_row(const Row&) { return true; }
// Limits the facts read from the notes to kernel rows. Silence there has a meaning, such as one
// die or no flag status register, which rows from other sources must not be taken to claim.
bool kernel_row(const Row& row) { return from_kernel(row); }
bool kernel_block_protect_row(const Row& row) { return from_kernel(row) && states_block_protect(row); }

// The name is what departures reports; agree is asked only of rows that pass applies.
struct Fact {
  const char* name;
  Applies applies;  // the rows that state the fact
  Agreement agree;
};

// In the order the sources file lists them.
const Fact kFacts[] = {
    {"size", any_row, size_agrees},
    {"four_byte", any_row, four_byte_agrees},
    {"voltage", any_row, voltage_agrees},
    {"erase", any_row, erase_agrees},
    {"die_count", kernel_row,
     [](const ZORDEV_SFL_FLASH_INFO& r, const Row& row) { return r.die_count == dies_of(row); }},
    {"flag_status", kernel_row,
     [](const ZORDEV_SFL_FLASH_INFO& r, const Row& row) { return r.flag_status == uses_flag_status(row); }},
    {"aai_mode", kernel_row,
     [](const ZORDEV_SFL_FLASH_INFO& r, const Row& row) { return r.aai_mode == programs_aai(row); }},
    {"startup_protected", kernel_row,
     [](const ZORDEV_SFL_FLASH_INFO& r, const Row& row) { return r.startup_protected == powers_up_protected(row); }},
    {"block_protect", kernel_block_protect_row, block_protect_agrees},
};

}  // namespace

// Bytes EF, 40, 18 give "EF 40 18". Rows are keyed by this text and not by their own spelling, so
// "ef 40 18" in a file lands under the same key.
std::string id_text(const std::vector<BYTE>& id) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < id.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[id[i] >> 4];
    text += kDigits[id[i] & 0xF];
  }
  return text;
}

// Appends to the table, so several files can be read into one to form their union. After a failure
// the rows read before the damaged one remain.
bool read_table(const std::string& path, Table& table, std::string& fault) {
  std::ifstream in(path);
  if (!in) {
    fault = "cannot read " + path;
    return false;
  }
  std::string line;
  std::getline(in, line);  // the column names
  for (size_t number = 2; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields = zordev_tools::csv_fields(line);
    Row row;
    // Twelve fields are accepted as a row without notes and padded to thirteen before row_of
    // indexes them. A blank line yields one field and so counts as damaged.
    if (fields.size() < kNotes || fields.size() > kColumns || !(fields.resize(kColumns), row_of(fields, row))) {
      fault = path + ":" + std::to_string(number) + ": a damaged row";
      return false;
    }
    table[id_text(row.id)].push_back(row);
  }
  return true;
}

bool from_kernel(const Row& row) { return row.source.find(":drivers/mtd/spi-nor/") != std::string::npos; }

bool uses_flag_status(const Row& row) { return notes_say(row, "USE_FSR"); }
bool programs_aai(const Row& row) { return notes_say(row, "SST_WRITE"); }
bool powers_up_protected(const Row& row) { return notes_say(row, "volatile SWP"); }

DWORD dies_of(const Row& row) {
  const size_t at = row.notes.find(" dice");
  if (at == std::string::npos) return 1;
  // Walks back over the digits before " dice": "4 dice" gives 4. With no digit there the substring
  // is empty, parse_number refuses it and the answer is 1.
  size_t start = at;
  while (start > 0 && row.notes[start - 1] >= '0' && row.notes[start - 1] <= '9') --start;
  QWORD dies = 1;
  return parse_number(row.notes.substr(start, at - start), 10, dies) ? static_cast<DWORD>(dies) : 1;
}

bool states_block_protect(const Row& row) {
  return row.bp_bits != 0 && !notes_say(row, "replaces the SR block-protect scheme");
}

// One row must satisfy all three facts. If one row matches only the size and another only the
// voltage, this is false for both, although departures may then find nothing to report.
bool agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  return size_agrees(record, row) && four_byte_agrees(record, row) && voltage_agrees(record, row);
}

// A fact is reported when at least one row states it and none of those rows agrees; a fact to
// which no row applies is passed over. The set returns names in alphabetical order, not in that of
// kFacts.
std::set<std::string> departures(const ZORDEV_SFL_FLASH_INFO& record, const std::vector<const Row*>& rows) {
  std::set<std::string> out;
  for (const Fact& fact : kFacts) {
    bool compared = false;
    bool agreed = false;
    for (const Row* row : rows) {
      if (!fact.applies(*row)) continue;
      compared = true;
      agreed = agreed || fact.agree(record, *row);
    }
    if (compared && !agreed) out.insert(fact.name);
  }
  return out;
}

}  // namespace flash_reference
