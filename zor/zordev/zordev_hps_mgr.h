// The hard processor systems (HPS) the programmer knows, and the SPI and NAND
// flash devices an HPS can boot from: the user-defined ones of zor_flash.ini
// first, then the built-in ones.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_export.h"
#include "zordev/zordev_flash_ini.h"

// ---- HPS descriptions ----

// Word positions of ZORDEV_HPS_STRUCTURE. 0xFFFFFFFF in a word marks an item
// the HPS does not have.
enum ZORDEV_HPS_WORD : DWORD {
  ZORDEV_HPS_ID = 0,  // identifier the record is selected by

  // General description, words 1-27.
  ZORDEV_HPS_RECORD_VERSION = 1,
  ZORDEV_HPS_CPU_COUNT,
  ZORDEV_HPS_CPU_ADDRESS_BITS,
  ZORDEV_HPS_OCRAM_SIZE,
  ZORDEV_HPS_BOOTROM_BASE,
  ZORDEV_HPS_BOOTROM_SIZE,
  ZORDEV_HPS_SDRAM_WINDOW_BASE,
  ZORDEV_HPS_SDRAM_WINDOW_SIZE,
  ZORDEV_HPS_JTAG_IR_LENGTH,
  ZORDEV_HPS_JTAG_ID_MASK,
  ZORDEV_HPS_HANDOFF_OFFSET,  // in on-chip RAM
  ZORDEV_HPS_WATCHDOG_TIMEOUT_MS,
  ZORDEV_HPS_OSC1_HZ,
  ZORDEV_HPS_MPU_MAX_HZ,
  ZORDEV_HPS_L4_MAX_HZ,
  ZORDEV_HPS_QSPI_REF_CLOCK_HZ,
  ZORDEV_HPS_QSPI_CHIP_SELECTS,
  ZORDEV_HPS_QSPI_FIFO_DEPTH,
  ZORDEV_HPS_NAND_CHIP_SELECTS,
  ZORDEV_HPS_NAND_DATA_WIDTH,
  ZORDEV_HPS_NAND_ECC_SECTOR_BYTES,
  ZORDEV_HPS_SDMMC_FIFO_DEPTH,
  ZORDEV_HPS_UART_CLOCK_HZ,
  ZORDEV_HPS_GPIO_BANK_COUNT,
  ZORDEV_HPS_PIN_COUNT,
  ZORDEV_HPS_BOOT_SOURCE_COUNT,
  ZORDEV_HPS_RESET_WARM_MASK,

  // Per block (ZORDEV_HPS_BLOCK order): base address, words 28-39.
  ZORDEV_HPS_BLOCK_BASE = 28,
  // Per block: reset-manager register offset, then reset bit; words 40-63.
  ZORDEV_HPS_BLOCK_RESET = 40,
  // Per block: clock-manager enable register offset, then enable bit; 64-87.
  ZORDEV_HPS_BLOCK_CLOCK = 64,
  // Per block: interrupt number, words 88-99.
  ZORDEV_HPS_BLOCK_IRQ = 88,
  // Per block: size of its address window, words 100-111.
  ZORDEV_HPS_BLOCK_SPAN = 100,
  // Per pin: pin-mux register offset in the system manager, function select,
  // pad configuration; words 112-303.
  ZORDEV_HPS_PIN = 112,
  // Per boot source: boot-select code, then the block it boots from; 304-319.
  ZORDEV_HPS_BOOT_SOURCE = 304,
  // Unused, all 0xFFFFFFFF; words 320-334.
  ZORDEV_HPS_SPARE = 320,

  ZORDEV_HPS_WORD_COUNT = 335,
};

// The blocks described per block, in word order.
enum ZORDEV_HPS_BLOCK : DWORD {
  ZORDEV_HPS_QSPI_REGS = 0,
  ZORDEV_HPS_SDMMC_REGS,
  ZORDEV_HPS_FPGA_BRIDGE,
  ZORDEV_HPS_NAND_REGS,
  ZORDEV_HPS_QSPI_DATA,
  ZORDEV_HPS_NAND_DATA,
  ZORDEV_HPS_SYS_MGR,
  ZORDEV_HPS_UART0,
  ZORDEV_HPS_RESET_MGR,
  ZORDEV_HPS_CLOCK_MGR,
  ZORDEV_HPS_GPIO0,
  ZORDEV_HPS_OCRAM,
  ZORDEV_HPS_BLOCK_COUNT,
};

inline constexpr DWORD ZORDEV_HPS_PIN_WORDS = 3;
inline constexpr DWORD ZORDEV_HPS_MAX_PINS = 64;
inline constexpr DWORD ZORDEV_HPS_MAX_BOOT_SOURCES = 8;

// The constant hardware description of one HPS.
struct ZORDEV_HPS_STRUCTURE {
  DWORD word[ZORDEV_HPS_WORD_COUNT];
};

// Selects one of the built-in HPS descriptions.
class ZORDEV_API ZORDEV_HPS_MGR {
 public:
  // The process-wide manager, created with nothing selected.
  static ZORDEV_HPS_MGR* get_mgr();
  // Destroys the manager (and its selection); the next get_mgr makes a new one.
  static void delete_mgr();

  // Selects the record whose identifier is `id`; false (nothing selected)
  // when no record has it.
  bool set_current_hps(DWORD id);
  // The selected record, or null.
  const ZORDEV_HPS_STRUCTURE* get_current_hps() const;

 private:
  ZORDEV_HPS_MGR() = default;
  ~ZORDEV_HPS_MGR() = default;
  ZORDEV_HPS_MGR(const ZORDEV_HPS_MGR&) = delete;
  ZORDEV_HPS_MGR& operator=(const ZORDEV_HPS_MGR&) = delete;

  DWORD m_current_hps = INVALID_DWORD;
  static ZORDEV_HPS_MGR* m_mgr;
};

// ---- SPI flash devices ----

// Tags that open the HPS sections of zor_flash.ini (32 characters, no
// terminator in the file).
inline constexpr const char* ZORDEV_HPS_SPI_INI_TAG = "9095cbfc6f5b69d3eb5d625df882a316";
inline constexpr const char* ZORDEV_HPS_NAND_INI_TAG = "79b884d001a0760b19c475920183ef66";
inline constexpr DWORD ZORDEV_HPS_INI_TAG_SIZE = 32;

inline constexpr DWORD ZORDEV_HPS_SPI_PARAM_COUNT = 19;

// Kinds of the SPI parameters, in parameter order: the record's image in its
// section is these values back to back.
inline constexpr ZORDEV_PARAM_TYPE ZORDEV_HPS_SPI_PARAM_TYPES[ZORDEV_HPS_SPI_PARAM_COUNT] = {
    ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_STRING,
    ZORDEV_PARAM_STRING, ZORDEV_PARAM_QWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD,
    ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD,
    ZORDEV_PARAM_BOOL, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD};

// Key names of the definition tools, in parameter order.
inline constexpr const char* ZORDEV_HPS_SPI_KEY_NAMES[ZORDEV_HPS_SPI_PARAM_COUNT] = {
    "siid",
    "mask",
    "ext_siid",
    "ext_mask",
    "manufacturer",
    "name",
    "flash_bit_size",
    "sector_byte_size",
    "page_byte_size",
    "bulk_erase_time",
    "bulk_erase_interval_wait_time",
    "sector_erase_time",
    "page_program_time",
    "program_time",
    "die_size",
    "speed_mode",
    "byte4_se_opcode",
    "byte4_pp_opcode",
    "byte4_read_opcode"};

// Prompt texts of the definition tools, in parameter order.
inline constexpr const char* ZORDEV_HPS_SPI_PROMPTS[ZORDEV_HPS_SPI_PARAM_COUNT] = {
    "Silicon ID (hex) [Cannot be all 0's or all 1's]",
    "Silicon ID Mask (hex) [FFFFFF/FFFFFFFF]",
    "Extensive Silicon ID (hex)",
    "Extensive Silicon Mask (hex) [0/FF]",
    "Manufacturer",
    "Device name",
    "Memory Density [1 - 2048 Mbit]",
    "Sector Size [1 - 1024 Kbyte]",
    "Page BYTE size",
    "Bulk Erase time [1 - 900 seconds]",
    "Bulk erase time interval time [2 - 10 seconds]",
    "Sector Erase Time [1 - 60 seconds]",
    "Page Program Time [1000 - 1000000 microseconds]",
    "Program time polling time [1 - 5 seconds]",
    "Die size [1/2/4]",
    "Speed Mode [Y/N]",
    "Byte4 SE Opcode (hex) [1 - FE]",
    "Byte4 PP Opcode (hex) [1 - FE]",
    "Byte4 Read Opcode (hex) [1 - FE]"};

// One SPI (or quad-SPI) NOR flash device. param_ptr points at this record's
// own parameters, in parameter order; it is set by every constructor and
// never copied.
struct ZORDEV_HPS_SPI_STRUCTURE {
  DWORD siid = 0;      // JEDEC ID response: manufacturer in bits 0-7, then type, then capacity
  DWORD mask = 0;      // siid bits that identify the device
  DWORD ext_siid = 0;  // extended identification byte
  DWORD ext_mask = 0;
  std::string manufacturer;
  std::string name;
  QWORD flash_bit_size = 0;  // capacity in bits
  DWORD sector_byte_size = 0;
  DWORD page_byte_size = 0;
  DWORD bulk_erase_time = 0;                // seconds
  DWORD bulk_erase_interval_wait_time = 0;  // seconds
  DWORD sector_erase_time = 0;              // seconds
  DWORD page_program_time = 0;              // microseconds
  DWORD program_time = 0;                   // polling time, seconds
  DWORD die_size = 0;                       // 1, 2 or 4 dies
  bool speed_mode = false;
  DWORD byte4_se_opcode = 0;  // instruction codes used with 4-byte addresses
  DWORD byte4_pp_opcode = 0;
  DWORD byte4_read_opcode = 0;
  void* param_ptr[ZORDEV_HPS_SPI_PARAM_COUNT];

  ZORDEV_HPS_SPI_STRUCTURE() { point_params(); }
  ZORDEV_HPS_SPI_STRUCTURE(DWORD siid, DWORD mask, DWORD ext_siid, DWORD ext_mask, std::string manufacturer,
                           std::string name, QWORD flash_bit_size, DWORD sector_byte_size, DWORD page_byte_size,
                           DWORD bulk_erase_time, DWORD bulk_erase_interval_wait_time, DWORD sector_erase_time,
                           DWORD page_program_time, DWORD program_time, DWORD die_size, bool speed_mode,
                           DWORD byte4_se_opcode, DWORD byte4_pp_opcode, DWORD byte4_read_opcode)
      : siid(siid),
        mask(mask),
        ext_siid(ext_siid),
        ext_mask(ext_mask),
        manufacturer(std::move(manufacturer)),
        name(std::move(name)),
        flash_bit_size(flash_bit_size),
        sector_byte_size(sector_byte_size),
        page_byte_size(page_byte_size),
        bulk_erase_time(bulk_erase_time),
        bulk_erase_interval_wait_time(bulk_erase_interval_wait_time),
        sector_erase_time(sector_erase_time),
        page_program_time(page_program_time),
        program_time(program_time),
        die_size(die_size),
        speed_mode(speed_mode),
        byte4_se_opcode(byte4_se_opcode),
        byte4_pp_opcode(byte4_pp_opcode),
        byte4_read_opcode(byte4_read_opcode) {
    point_params();
  }
  ZORDEV_HPS_SPI_STRUCTURE(const ZORDEV_HPS_SPI_STRUCTURE& other)
      : ZORDEV_HPS_SPI_STRUCTURE(other.siid, other.mask, other.ext_siid, other.ext_mask, other.manufacturer,
                                 other.name, other.flash_bit_size, other.sector_byte_size, other.page_byte_size,
                                 other.bulk_erase_time, other.bulk_erase_interval_wait_time,
                                 other.sector_erase_time, other.page_program_time, other.program_time,
                                 other.die_size, other.speed_mode, other.byte4_se_opcode, other.byte4_pp_opcode,
                                 other.byte4_read_opcode) {}
  // Assignment would have to keep param_ptr apart from the values; copy
  // construction is the one way to copy a record.
  ZORDEV_HPS_SPI_STRUCTURE& operator=(const ZORDEV_HPS_SPI_STRUCTURE&) = delete;

 private:
  void point_params() {
    void* const params[ZORDEV_HPS_SPI_PARAM_COUNT] = {
        &siid, &mask, &ext_siid, &ext_mask, &manufacturer, &name, &flash_bit_size, &sector_byte_size,
        &page_byte_size, &bulk_erase_time, &bulk_erase_interval_wait_time, &sector_erase_time,
        &page_program_time, &program_time, &die_size, &speed_mode, &byte4_se_opcode, &byte4_pp_opcode,
        &byte4_read_opcode};
    for (DWORD i = 0; i < ZORDEV_HPS_SPI_PARAM_COUNT; ++i) param_ptr[i] = params[i];
  }
};

// ---- NAND flash devices ----

inline constexpr DWORD ZORDEV_HPS_NAND_PARAM_COUNT = 3;

inline constexpr ZORDEV_PARAM_TYPE ZORDEV_HPS_NAND_PARAM_TYPES[ZORDEV_HPS_NAND_PARAM_COUNT] = {
    ZORDEV_PARAM_DWORD, ZORDEV_PARAM_DWORD, ZORDEV_PARAM_QWORD};

inline constexpr const char* ZORDEV_HPS_NAND_KEY_NAMES[ZORDEV_HPS_NAND_PARAM_COUNT] = {
    "manufacturer_id", "device_id", "flash_byte_size"};

inline constexpr const char* ZORDEV_HPS_NAND_PROMPTS[ZORDEV_HPS_NAND_PARAM_COUNT] = {
    "Manufacturer ID (hex) [Cannot be all 0's or all 1's]",
    "Device ID (hex) [Cannot be all 0's or all 1's]",
    "Memory Density [1 - 64k MByte]"};

// One NAND flash device; param_ptr as for the SPI record.
struct ZORDEV_HPS_NAND_STRUCTURE {
  DWORD manufacturer_id = 0;
  DWORD device_id = 0;
  QWORD flash_byte_size = 0;  // capacity in bytes
  void* param_ptr[ZORDEV_HPS_NAND_PARAM_COUNT];

  ZORDEV_HPS_NAND_STRUCTURE() { point_params(); }
  ZORDEV_HPS_NAND_STRUCTURE(DWORD manufacturer_id, DWORD device_id, QWORD flash_byte_size)
      : manufacturer_id(manufacturer_id), device_id(device_id), flash_byte_size(flash_byte_size) {
    point_params();
  }
  ZORDEV_HPS_NAND_STRUCTURE(const ZORDEV_HPS_NAND_STRUCTURE& other)
      : ZORDEV_HPS_NAND_STRUCTURE(other.manufacturer_id, other.device_id, other.flash_byte_size) {}
  ZORDEV_HPS_NAND_STRUCTURE& operator=(const ZORDEV_HPS_NAND_STRUCTURE&) = delete;

 private:
  void point_params() {
    param_ptr[0] = &manufacturer_id;
    param_ptr[1] = &device_id;
    param_ptr[2] = &flash_byte_size;
  }
};

// ---- The flash lists ----
//
// Each list is read once, when its manager is created: the records of its
// section of zor_flash.ini (a missing, damaged or foreign file, or a wrong
// section tag, gives none; a cut-short record ends the reading and keeps the
// records before it), then the built-in records. Record pointers are valid
// until delete_mgr.

class ZORDEV_API ZORDEV_HPS_SPI_MGR {
 public:
  static ZORDEV_HPS_SPI_MGR* get_mgr();
  static void delete_mgr();
  // User-defined records in file order, then the 27 built-in ones.
  const std::vector<ZORDEV_HPS_SPI_STRUCTURE*>& get_list() const { return m_list; }
  // The user-defined records only (the same objects as in get_list).
  const std::vector<ZORDEV_HPS_SPI_STRUCTURE*>& get_user_list() const { return m_user_list; }

 private:
  ZORDEV_HPS_SPI_MGR();
  ~ZORDEV_HPS_SPI_MGR();
  ZORDEV_HPS_SPI_MGR(const ZORDEV_HPS_SPI_MGR&) = delete;
  ZORDEV_HPS_SPI_MGR& operator=(const ZORDEV_HPS_SPI_MGR&) = delete;
  void initialize_ini_file();

  std::vector<ZORDEV_HPS_SPI_STRUCTURE*> m_list;  // owns every record
  std::vector<ZORDEV_HPS_SPI_STRUCTURE*> m_user_list;
  static ZORDEV_HPS_SPI_MGR* m_mgr;
};

class ZORDEV_API ZORDEV_HPS_NAND_MGR {
 public:
  static ZORDEV_HPS_NAND_MGR* get_mgr();
  static void delete_mgr();
  // User-defined records in file order, then the 10 built-in ones.
  const std::vector<ZORDEV_HPS_NAND_STRUCTURE*>& get_list() const { return m_list; }
  const std::vector<ZORDEV_HPS_NAND_STRUCTURE*>& get_user_list() const { return m_user_list; }

 private:
  ZORDEV_HPS_NAND_MGR();
  ~ZORDEV_HPS_NAND_MGR();
  ZORDEV_HPS_NAND_MGR(const ZORDEV_HPS_NAND_MGR&) = delete;
  ZORDEV_HPS_NAND_MGR& operator=(const ZORDEV_HPS_NAND_MGR&) = delete;
  void initialize_ini_file();

  std::vector<ZORDEV_HPS_NAND_STRUCTURE*> m_list;  // owns every record
  std::vector<ZORDEV_HPS_NAND_STRUCTURE*> m_user_list;
  static ZORDEV_HPS_NAND_MGR* m_mgr;
};
