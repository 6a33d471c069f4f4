// The built-in HPS descriptions and flash devices.
#include "zordev/zordev_hps_tables.h"

namespace zordev::hps {

namespace {

// Turns two compact, hand-written HPS plans into flat word records at compile time, and holds the
// built-in SPI and NAND flash rows. The static_asserts first pin the word numbering that lay_out
// relies on. fits_layout then checks both plans' counts before lay_out spreads them into
// kHpsRecords. The three functions at the end hand out read-only views of the finished tables, so
// no setup call is needed. kNone marks absent items because 0 is a real value here, for example as
// a reset bit or a mux offset.
constexpr DWORD kNone = 0xFFFFFFFFu;  // an item this HPS does not have

// Words from ZORDEV_HPS_RECORD_VERSION up to, but not including, the first block base. They are
// copied as one run, so the enum must keep them contiguous.
constexpr DWORD kGeneralWords = ZORDEV_HPS_BLOCK_BASE - ZORDEV_HPS_RECORD_VERSION;
static_assert(kGeneralWords == 27);
constexpr DWORD kBlocks = ZORDEV_HPS_BLOCK_COUNT;
// Makes the warm reset mask the last general word: the 27th value of a plan, 3 for the dual-core
// one and 1 for the quad-core one, lands there.
static_assert(ZORDEV_HPS_RESET_WARM_MASK == ZORDEV_HPS_BLOCK_BASE - 1);
// From here the asserts fix the order and width of the per-block areas: one base word per block,
// two for reset, two for clock, one for the interrupt and one for the span. Inserting an enum
// value between them stops the build instead of shifting data.
static_assert(ZORDEV_HPS_BLOCK_RESET == ZORDEV_HPS_BLOCK_BASE + kBlocks);
static_assert(ZORDEV_HPS_BLOCK_CLOCK == ZORDEV_HPS_BLOCK_RESET + 2 * kBlocks);
static_assert(ZORDEV_HPS_BLOCK_IRQ == ZORDEV_HPS_BLOCK_CLOCK + 2 * kBlocks);
static_assert(ZORDEV_HPS_BLOCK_SPAN == ZORDEV_HPS_BLOCK_IRQ + kBlocks);
static_assert(ZORDEV_HPS_PIN == ZORDEV_HPS_BLOCK_SPAN + kBlocks);
static_assert(ZORDEV_HPS_BOOT_SOURCE == ZORDEV_HPS_PIN + ZORDEV_HPS_PIN_WORDS * ZORDEV_HPS_MAX_PINS);
static_assert(ZORDEV_HPS_SPARE == ZORDEV_HPS_BOOT_SOURCE + 2 * ZORDEV_HPS_MAX_BOOT_SOURCES);
// Catches a change to the total record size that the area checks above would miss, such as a
// different number of spare words.
static_assert(sizeof(ZORDEV_HPS_STRUCTURE) == 335 * sizeof(DWORD));

// One block's values kept side by side for reading. The record stores them by column instead, so
// lay_out scatters a row over five areas.
struct BlockRow {
  DWORD base, reset_offset, reset_bit, clock_offset, clock_bit, irq, span;
};
// Fills the place of a block the HPS lacks. The row cannot simply be dropped, since rows are found
// by position and the later blocks would move up by one.
constexpr BlockRow kAbsent = {kNone, kNone, kNone, kNone, kNone, kNone, kNone};

// Pins 0 to flash_pins - 1 carry the boot flash; the others default to GPIO.
struct PinPlan {
  DWORD mux_base, flash_pins, gpio_function, pad_config;
};

// Maps a boot code to the block it boots from. Several codes may share a block: dual-core codes 2
// and 3 both name the NAND registers.
struct BootSource {
  DWORD code, block;
};

struct HpsPlan {
  DWORD id;
  // Purely positional, in enum order. A missing value would shift the later ones and leave a zero
  // at the end without a compile error.
  DWORD general[kGeneralWords];
  BlockRow blocks[ZORDEV_HPS_BLOCK_COUNT];
  PinPlan pins;
  BootSource boot[ZORDEV_HPS_MAX_BOOT_SOURCES];
};

// Reads a general word by its record index. The word must lie between ZORDEV_HPS_RECORD_VERSION
// and ZORDEV_HPS_RESET_WARM_MASK, because the subtraction has no range check of its own.
constexpr DWORD general_word(const HpsPlan& plan, ZORDEV_HPS_WORD word) {
  return plan.general[word - ZORDEV_HPS_RECORD_VERSION];
}

constexpr ZORDEV_HPS_STRUCTURE lay_out(const HpsPlan& plan) {
  ZORDEV_HPS_STRUCTURE record{};
  // Must come before the other writes. Spare words, pins past the pin count and boot sources past
  // their count are not written again and so read as kNone.
  for (DWORD& word : record.word) word = kNone;
  record.word[ZORDEV_HPS_ID] = plan.id;
  for (DWORD i = 0; i < kGeneralWords; ++i) record.word[ZORDEV_HPS_RECORD_VERSION + i] = plan.general[i];
  for (DWORD b = 0; b < ZORDEV_HPS_BLOCK_COUNT; ++b) {
    const BlockRow& block = plan.blocks[b];
    record.word[ZORDEV_HPS_BLOCK_BASE + b] = block.base;
    // Offset and bit sit in neighbouring words, hence the stride of two. For SD/MMC, b = 1, the
    // dual-core plan puts 0x14 at ZORDEV_HPS_BLOCK_RESET + 2 and 22 at + 3.
    record.word[ZORDEV_HPS_BLOCK_RESET + 2 * b] = block.reset_offset;
    record.word[ZORDEV_HPS_BLOCK_RESET + 2 * b + 1] = block.reset_bit;
    record.word[ZORDEV_HPS_BLOCK_CLOCK + 2 * b] = block.clock_offset;
    record.word[ZORDEV_HPS_BLOCK_CLOCK + 2 * b + 1] = block.clock_bit;
    record.word[ZORDEV_HPS_BLOCK_IRQ + b] = block.irq;
    record.word[ZORDEV_HPS_BLOCK_SPAN + b] = block.span;
  }
  // The bound comes from the plan's own general words, not from the pin area's size. A count above
  // ZORDEV_HPS_MAX_PINS would run into the boot sources, which fits_layout rules out.
  for (DWORD pin = 0; pin < general_word(plan, ZORDEV_HPS_PIN_COUNT); ++pin) {
    DWORD* entry = record.word + ZORDEV_HPS_PIN + ZORDEV_HPS_PIN_WORDS * pin;
    // Mux registers are four bytes apart: dual-core pin 13 gets 0x400 + 52 = 0x434. As the last of
    // 14 flash pins it takes function 0, while pin 14 would take function 3.
    entry[0] = plan.pins.mux_base + 4 * pin;
    entry[1] = pin < plan.pins.flash_pins ? 0 : plan.pins.gpio_function;
    entry[2] = plan.pins.pad_config;
  }
  // The count must match the rows listed in the plan. Unlisted rows are zero, so a larger count
  // would store zero pairs where kNone is expected.
  for (DWORD source = 0; source < general_word(plan, ZORDEV_HPS_BOOT_SOURCE_COUNT); ++source) {
    record.word[ZORDEV_HPS_BOOT_SOURCE + 2 * source] = plan.boot[source].code;
    record.word[ZORDEV_HPS_BOOT_SOURCE + 2 * source + 1] = plan.boot[source].block;
  }
  return record;
}

// A dual-core 32-bit HPS.
constexpr HpsPlan kDualCorePlan = {
    0x4BA00477,
    {1, 2, 32, 0x10000, 0xFFFD0000, 0x10000, 0x00000000, 0xC0000000, 10, 0x0FFFFFFF, 0xFC00, 2000, 25000000,
     925000000, 100000000, 400000000, 4, 128, 4, 8, 512, 1024, 100000000, 3, 64, 6, 0x00000003},
    {
        {0xFF705000, 0x14, 5, 0xA0, 11, 183, 0x1000},        // QSPI registers
        {0xFF706000, 0x14, 22, 0xA0, 8, 171, 0x1000},        // SD/MMC
        {0xFF800000, 0x20, 0, kNone, kNone, kNone, 0x100000},  // FPGA bridge
        {0xFF900000, 0x14, 4, 0xA0, 10, 176, 0x100000},      // NAND registers
        {0xFFA00000, kNone, kNone, kNone, kNone, kNone, 0x100000},  // QSPI data
        {0xFFB80000, kNone, kNone, kNone, kNone, kNone, 0x10000},   // NAND data
        {0xFFB90000, kNone, kNone, kNone, kNone, kNone, 0x4000},    // system manager
        {0xFFC02000, 0x14, 16, 0x60, 6, 194, 0x1000},        // UART 0
        {0xFFD05000, kNone, kNone, kNone, kNone, kNone, 0x1000},    // reset manager
        {0xFFD08000, kNone, kNone, kNone, kNone, kNone, 0x1000},    // clock manager
        {0xFFF02000, 0x14, 25, 0x60, 9, 196, 0x1000},        // GPIO 0
        {0xFFFF0000, kNone, kNone, kNone, kNone, kNone, 0x10000},   // on-chip RAM
    },
    {0x400, 14, 3, 0x31},
    {{1, ZORDEV_HPS_FPGA_BRIDGE},
     {2, ZORDEV_HPS_NAND_REGS},
     {3, ZORDEV_HPS_NAND_REGS},
     {4, ZORDEV_HPS_SDMMC_REGS},
     {5, ZORDEV_HPS_SDMMC_REGS},
     {6, ZORDEV_HPS_QSPI_REGS}},
};

// A quad-core 64-bit HPS without FPGA bridge window or GPIO block.
constexpr HpsPlan kQuadCorePlan = {
    0x4BA00478,
    {1, 4, 64, 0x40000, 0xFFFC0000, 0x20000, 0x00000000, 0x80000000, 10, 0x0FFFFFFF, 0x3F000, 2000, 25000000,
     1200000000, 200000000, 400000000, 4, 256, 1, 8, 1024, 1024, 100000000, kNone, 48, 4, 0x00000001},
    {
        {0xFF809000, 0x24, 6, 0x64, 4, 19, 0x1000},          // QSPI registers
        {0xFFD03000, 0x24, 7, 0x64, 5, 32, 0x1000},          // SD/MMC
        kAbsent,                                             // FPGA bridge
        {0xFFB90000, 0x24, 5, 0x64, 3, 29, 0x10000},         // NAND registers
        {0xFFA00000, kNone, kNone, kNone, kNone, kNone, 0x100000},  // QSPI data
        {0xFFB80000, kNone, kNone, kNone, kNone, kNone, 0x10000},   // NAND data
        {0xFFCFE400, kNone, kNone, kNone, kNone, kNone, 0x1C00},    // system manager
        {0xFFC02000, 0x24, 16, 0x64, 8, 108, 0x100},         // UART 0
        {0xFFD05000, kNone, kNone, kNone, kNone, kNone, 0x100},     // reset manager
        {0xFFD06000, kNone, kNone, kNone, kNone, kNone, 0x1000},    // clock manager
        kAbsent,                                             // GPIO 0
        {0xFFE00000, kNone, kNone, kNone, kNone, kNone, 0x40000},   // on-chip RAM
    },
    {0x000, 12, 8, 0x21},
    {{2, ZORDEV_HPS_NAND_REGS}, {4, ZORDEV_HPS_SDMMC_REGS}, {6, ZORDEV_HPS_QSPI_REGS}, {7, ZORDEV_HPS_QSPI_REGS}},
};

// Checks the limits lay_out takes for granted. Flash pins may not exceed the pin count, since pins
// beyond it get no entry.
constexpr bool fits_layout(const HpsPlan& plan) {
  return general_word(plan, ZORDEV_HPS_PIN_COUNT) <= ZORDEV_HPS_MAX_PINS &&
         general_word(plan, ZORDEV_HPS_BOOT_SOURCE_COUNT) <= ZORDEV_HPS_MAX_BOOT_SOURCES &&
         plan.pins.flash_pins <= general_word(plan, ZORDEV_HPS_PIN_COUNT);
}
static_assert(fits_layout(kDualCorePlan) && fits_layout(kQuadCorePlan));

// Evaluated by the compiler, so the records are ready before any run-time initialisation. The
// order of the two calls is the selection order that callers see.
constexpr ZORDEV_HPS_STRUCTURE kHpsRecords[] = {lay_out(kDualCorePlan), lay_out(kQuadCorePlan)};
static_assert(std::size(kHpsRecords) == 2);

// Sizes are in bits: QSPI_128 has 0x8000000 bits, or 16 MiB, which makes 256 sectors of 0x10000
// bytes. Rows can share a siid. For 0x20BA20 the row needing extended ID 0x44 stands before the
// one with mask 0, which a masked compare accepts for any extended ID, so keep specific rows
// first. Names are not unique either, and QSPI_256 occurs with both opcode sets.
constexpr SpiRow kSpiRows[] = {
    {0x17BA20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_64", 0x4000000, 0x10000, 256, 120, 2, 3, 1000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x18BA20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_128", 0x8000000, 0x10000, 256, 250, 2, 3, 1000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x19BA20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_256", 0x10000000, 0x10000, 256, 480, 3, 3, 1000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x20BA20, 0xFFFFFF, 0x44, 0xFF, "MICRON", "QSPI_512", 0x20000000, 0x10000, 256, 460, 3, 1, 1000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x20BA20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_512", 0x20000000, 0x10000, 256, 480, 3, 3, 1000, 1, 2, false, 0xD8, 0x02, 0x03},
    {0x21BA20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_1024", 0x40000000, 0x10000, 256, 480, 3, 3, 1000, 1, 4, false, 0xD8, 0x02, 0x03},
    {0x22BA20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_2048", 0x80000000, 0x10000, 256, 460, 3, 1, 1000, 1, 4, true, 0xD8, 0x02, 0x03},
    {0x18BB20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_128", 0x8000000, 0x10000, 256, 250, 2, 3, 1000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x19BB20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_256", 0x10000000, 0x10000, 256, 480, 3, 3, 1000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x20BB20, 0xFFFFFF, 0x44, 0xFF, "MICRON", "QSPI_512", 0x20000000, 0x10000, 256, 460, 3, 1, 1000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x20BB20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_512", 0x20000000, 0x10000, 256, 480, 3, 3, 1000, 1, 2, false, 0xD8, 0x02, 0x03},
    {0x21BB20, 0xFFFFFF, 0x44, 0xFF, "MICRON", "QSPI_1024", 0x40000000, 0x10000, 256, 460, 3, 1, 1000, 1, 2, true, 0xD8, 0x02, 0x03},
    {0x21BB20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_1024", 0x40000000, 0x10000, 256, 480, 3, 3, 1000, 1, 4, false, 0xD8, 0x02, 0x03},
    {0x22BB20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_2048", 0x80000000, 0x10000, 256, 460, 3, 1, 1000, 1, 4, true, 0xD8, 0x02, 0x03},
    {0x132020, 0xFFFFFF, 0x00, 0x00, "MICRON", "SPI_4", 0x400000, 0x10000, 256, 10, 2, 3, 3000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x152020, 0xFFFFFF, 0x00, 0x00, "MICRON", "SPI_16", 0x1000000, 0x10000, 256, 40, 2, 3, 3000, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x182001, 0xFFFFFF, 0x01, 0xFF, "SPANSION", "QSPI_128", 0x8000000, 0x10000, 256, 256, 2, 11, 2200, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x182001, 0xFFFFFF, 0x00, 0xFF, "SPANSION", "QSPI_128", 0x8000000, 0x40000, 256, 256, 2, 11, 2200, 1, 1, true, 0xD8, 0x02, 0x03},
    {0x190201, 0xFFFFFF, 0x01, 0xFF, "SPANSION", "QSPI_256", 0x10000000, 0x10000, 256, 330, 3, 11, 2200, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x190201, 0xFFFFFF, 0x00, 0xFF, "SPANSION", "QSPI_256", 0x10000000, 0x40000, 256, 330, 3, 11, 2200, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x200201, 0xFFFFFF, 0x00, 0xFF, "SPANSION", "QSPI_512", 0x20000000, 0x40000, 512, 460, 3, 3, 2200, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x1820C2, 0xFFFFFF, 0x00, 0x00, "MACRONIX", "QSPI_128", 0x8000000, 0x10000, 256, 80, 3, 1, 1500, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x1920C2, 0xFFFFFF, 0x00, 0x00, "MACRONIX", "QSPI_256", 0x10000000, 0x10000, 256, 300, 3, 2, 3000, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x1A20C2, 0xFFFFFF, 0x00, 0x00, "MACRONIX", "QSPI_512", 0x20000000, 0x10000, 256, 300, 3, 3, 1500, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x3A25C2, 0xFFFFFF, 0x00, 0x00, "MACRONIX", "QSPI_512", 0x20000000, 0x10000, 256, 320, 3, 3, 3000, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x1B20C2, 0xFFFFFF, 0x00, 0x00, "MACRONIX", "QSPI_1024", 0x40000000, 0x10000, 256, 600, 3, 2, 1000, 1, 1, true, 0xDC, 0x12, 0x13},
    {0x1840C8, 0xFFFFFF, 0x00, 0x00, "GIGADEVICE", "QSPI_128", 0x8000000, 0x10000, 256, 300, 3, 3, 3000, 1, 1, true, 0xDC, 0x12, 0x13},
};
// Adding or removing a row means changing this count too, which guards against an accidental loss.
static_assert(std::size(kSpiRows) == 27);

// Sizes here are in bytes, unlike the SPI rows: 0x8000000 is 128 MiB, or 1 Gbit. The first row's
// 0x100000000 does not fit a DWORD. Both IDs are needed to tell parts apart, as device 0xF1
// appears under two manufacturers.
constexpr NandRow kNandRows[] = {
    {0x2C, 0x68, 0x100000000},
    {0x2C, 0x48, 0x80000000},
    {0x2C, 0xA1, 0x8000000},  // 1 Gbit parts, as 01 F1 below
    {0x2C, 0xF1, 0x8000000},
    {0x01, 0xF1, 0x8000000},
    {0x01, 0xDA, 0x10000000},
    {0x01, 0xDC, 0x20000000},
    {0x01, 0xC1, 0x8000000},
    {0x01, 0xCA, 0x10000000},
    {0x01, 0xCC, 0x20000000},
};
static_assert(std::size(kNandRows) == 10);

}  // namespace

// The spans point at constant arrays that live as long as the program, so callers may keep them
// without copying.
std::span<const ZORDEV_HPS_STRUCTURE> hps_records() { return kHpsRecords; }
std::span<const SpiRow> spi_rows() { return kSpiRows; }
std::span<const NandRow> nand_rows() { return kNandRows; }

}  // namespace zordev::hps
