// The reference tables: reading, and agreement of a record with a row.
#include "flash_reference.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "zordev/zordev_flash_check.h"

namespace flash_reference {
namespace {

// The columns read: source .. tb_bit; the notes behind them may be quoted.
enum Column { kSource, kMaker, kPart, kId, kSize, kErase, kPage, kFourByte, kVmin, kVmax, kColumnsRead };

// With ',' empty fields are kept so that columns stay in place; with other separators they are
// dropped, so repeated spaces do no harm. Nothing follows a final separator: "a,b," gives two
// items. Quotes are not interpreted, so a comma in a quoted note only adds items behind the
// columns read.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator))
    if (!item.empty() || separator == ',') items.push_back(item);
  return items;
}

// The whole text must be a number: "12x" stops after two of three characters and fails, though
// value has been set by then.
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

// Indexes fields unchecked, so the caller must first make sure that there are at least
// kColumnsRead of them.
bool row_of(const std::vector<std::string>& fields, Row& row) {
  row.source = fields[kSource];
  row.maker = fields[kMaker];
  row.part = fields[kPart];
  for (const std::string& byte : split(fields[kId], ' ')) {
    QWORD value = 0;
    if (!parse_number(byte, 16, value) || value > 0xFF) return false;
    // Continuation codes are dropped, so 7F 9D 60 is stored as 9D 60; an ID made of nothing else
    // ends up empty and fails the row below.
    if (value != 0x7F) row.id.push_back(static_cast<BYTE>(value));
  }
  for (const std::string& size : split(fields[kErase], ' ')) {
    QWORD value = 0;
    if (!parse_number(size, 10, value)) return false;
    row.erase_sizes.insert(static_cast<DWORD>(value));
  }
  QWORD vmin = 0, vmax = 0;
  // An empty minimum leaves both limits at 0, which voltage_agrees takes as no limit known; once a
  // minimum is given, the maximum must parse too.
  if (!fields[kVmin].empty() && (!parse_number(fields[kVmin], 10, vmin) || !parse_number(fields[kVmax], 10, vmax)))
    return false;
  row.vmin_mv = static_cast<DWORD>(vmin);
  row.vmax_mv = static_cast<DWORD>(vmax);
  row.four_byte = fields[kFourByte];
  return !row.id.empty() && parse_number(fields[kSize], 10, row.size_bytes);
}

// The record holds bits and the row bytes: 8388608 bits agree with 1048576 bytes.
bool size_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  return QWORD{record.device_bit_size} / 8 == row.size_bytes;
}

// Any text other than "unknown" and "yes" counts as no 4-byte addressing.
bool four_byte_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  return row.four_byte == "unknown" || (row.four_byte == "yes") == record.byte4_addressing;
}

// Both limits are inclusive: a row of 2700 to 3600 agrees with 3600 mV but not with 3601.
bool voltage_agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  const DWORD millivolts = ZORDEV_FLASH_CHECK::millivolts_of(record.asc_voltage);
  return row.vmin_mv == 0 || (row.vmin_mv <= millivolts && millivolts <= row.vmax_mv);
}

}  // namespace

// Builds the table key from at most three bytes, so IDs that differ only from the fourth byte on
// share one entry.
std::string id_text(const std::vector<BYTE>& id) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < id.size() && i < 3; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[id[i] >> 4];
    text += kDigits[id[i] & 0xF];
  }
  return text;
}

bool read_table(const std::string& path, Table& table, std::string& fault) {
  std::ifstream in(path);
  if (!in) {
    fault = "cannot read " + path;
    return false;
  }
  std::string line;
  std::getline(in, line);  // the column names
  for (size_t number = 2; std::getline(in, line); ++number) {
    const std::vector<std::string> fields = split(line, ',');
    Row row;
    // The count is tested first because row_of relies on it. A blank line has no fields and so is
    // damaged as well.
    if (fields.size() < kColumnsRead || !row_of(fields, row)) {
      fault = path + ":" + std::to_string(number) + ": a damaged row";
      return false;
    }
    // Rows with the same key collect in file order; those read before a damaged row stay in the
    // table when the call fails.
    table[id_text(row.id)].push_back(row);
  }
  return true;
}

// One row must match on all three facts; erase sizes play no part here.
bool agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row) {
  return size_agrees(record, row) && four_byte_agrees(record, row) && voltage_agrees(record, row);
}

// Each fact is tested against all rows on its own, so the result can be empty although agrees
// fails for every row: one row may match only the size and another only the voltage. With no rows,
// every fact is named.
std::set<std::string> departures(const ZORDEV_SFL_FLASH_INFO& record, const std::vector<Row>& rows) {
  auto none = [&rows, &record](bool (*agree)(const ZORDEV_SFL_FLASH_INFO&, const Row&)) {
    return std::none_of(rows.begin(), rows.end(), [&](const Row& row) { return agree(record, row); });
  };
  std::set<std::string> out;
  if (none(size_agrees)) out.insert("size");
  if (none(four_byte_agrees)) out.insert("four_byte");
  if (none(voltage_agrees)) out.insert("voltage");
  if (std::none_of(rows.begin(), rows.end(),
                   [&](const Row& row) { return row.erase_sizes.count(record.device_sector_byte) != 0; }))
    out.insert("erase");
  return out;
}

}  // namespace flash_reference
