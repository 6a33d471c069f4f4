// Internal: the built-in HPS descriptions and the built-in SPI and NAND flash
// devices, as constant tables.
#pragma once

#include <span>

#include "zordev/host/host_types.h"
#include "zordev/zordev_hps_mgr.h"

namespace zordev::hps {

struct SpiRow {
  DWORD siid, mask, ext_siid, ext_mask;
  const char* manufacturer;
  const char* name;
  QWORD flash_bit_size;
  DWORD sector_byte_size, page_byte_size, bulk_erase_time, bulk_erase_interval_wait_time, sector_erase_time,
      page_program_time, program_time, die_size;
  bool speed_mode;
  DWORD byte4_se_opcode, byte4_pp_opcode, byte4_read_opcode;
};

struct NandRow {
  DWORD manufacturer_id, device_id;
  QWORD flash_byte_size;
};

// The two HPS descriptions, in selection order.
std::span<const ZORDEV_HPS_STRUCTURE> hps_records();
// In list order.
std::span<const SpiRow> spi_rows();
std::span<const NandRow> nand_rows();

}  // namespace zordev::hps
