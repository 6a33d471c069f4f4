// The reference tables of real serial flash parts (tests/reference/: facts
// gathered from public open-source flash tables, and the Linux kernel's SPI
// NOR tables with the kernel's flags): their rows by identification bytes,
// and how a flash record agrees with them. Shared by the coverage program
// and the reference test.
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
  std::vector<BYTE> id;   // the read-ID answer as the row gives it, continuation codes (7F) included
  QWORD size_bytes = 0;   // 0: the row states none (the kernel reads it from SFDP)
  std::set<DWORD> erase_sizes;  // empty: the row states none
  std::string four_byte;  // "yes", "no" or "unknown"
  DWORD vmin_mv = 0;      // 0: not stated
  DWORD vmax_mv = 0;
  BYTE bp_bits = 0;       // status-register-1 block-protect bits the row states
  BYTE tb_bit = 0;        // its status-register-1 top/bottom bit; 0: none stated
  std::string notes;
};

// Rows by ID text ("EF 40 18", "01 20 18 4D 00 80", "7F 9D 46": every byte of the row).
using Table = std::map<std::string, std::vector<Row>>;

// Reads a reference file and adds its rows to `table`; false when it cannot
// be read or a row is damaged (`fault` says which).
bool read_table(const std::string& path, Table& table, std::string& fault);

std::string id_text(const std::vector<BYTE>& id);

// The row comes from the kernel's tables, whose notes keep the kernel's flags.
bool from_kernel(const Row& row);

// The kernel's flags of a kernel row: the flag-status register (USE_FSR),
// auto-address-increment programming (SST_WRITE), block-protect bits that
// power up set (volatile SWP), the dies its multi-die fixup names (1 when it
// names none), and whether its status-register block-protect bits hold
// (a fixup may replace them with another scheme).
bool uses_flag_status(const Row& row);
bool programs_aai(const Row& row);
bool powers_up_protected(const Row& row);
DWORD dies_of(const Row& row);
bool states_block_protect(const Row& row);

// The record gives the row's size, 4-byte addressing and voltage (a row that
// states no size or voltage, or "unknown" addressing, agrees with either).
bool agrees(const ZORDEV_SFL_FLASH_INFO& record, const Row& row);

// The facts on which the record departs from every row that maps to it:
// "size", "four_byte", "voltage", "erase" (no row has the record's sector
// size among its erase sizes), and from every kernel row among them:
// "die_count", "flag_status", "aai_mode", "startup_protected" and
// "block_protect" (the protect pattern is not the row's block-protect bits,
// or the bottom bit not its top/bottom bit).
std::set<std::string> departures(const ZORDEV_SFL_FLASH_INFO& record, const std::vector<const Row*>& rows);

}  // namespace flash_reference
