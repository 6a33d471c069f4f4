// The reference tables of real serial flash parts (tests/reference/
// flash_ids_open.csv, facts gathered from public open-source flash tables):
// their rows by JEDEC ID, and how a flash record agrees with them. Shared by
// the coverage program and the reference test.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_flash_manager.h"

namespace flash_reference {

struct Row {
  std::string source;
  std::string maker;
  std::string part;
  std::vector<BYTE> id;  // read-ID bytes, continuation bytes (7F) left out
  QWORD size_bytes = 0;
  std::set<DWORD> erase_sizes;
  std::string four_byte;  // "yes", "no" or "unknown"
  DWORD vmin_mv = 0;      // 0: not stated
  DWORD vmax_mv = 0;
};

// Rows by ID text ("EF 40 18": the first three bytes, or fewer when the
// part has fewer).
using Table = std::map<std::string, std::vector<Row>>;

// Reads the reference file; false when it cannot be read or a row is damaged
// (`fault` says which).
bool read_table(const std::string& path, Table& table, std::string& fault);

std::string id_text(const std::vector<BYTE>& id);

// The record gives the row's size, 4-byte addressing and voltage (a row that
// states no voltage or "unknown" addressing agrees with either).
bool agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row);

// The facts on which the record departs from every row of its ID: "size",
// "four_byte", "voltage", and "erase" when no row has the record's sector
// size among its erase sizes.
std::set<std::string> departures(const ZORDEV_SFL_FLASH_INFO& record, const std::vector<Row>& rows);

}  // namespace flash_reference
