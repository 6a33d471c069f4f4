// The capacity byte's codes: JEDEC's 2^n and the makers that depart from it.
#include "zordev/zordev_flash_capacity_internal.h"

#include <bit>

namespace zordev::flash_capacity {
namespace {

// How a maker's capacity byte departs from the JEDEC code n for 2^n bytes.
enum class CapacityCode {
  PlusTwenty,      // n + 0x20 (low-voltage series)
  DecimalAfter19,  // 0x20, 0x21, 0x22 for n = 26, 27, 28
  OneBelow,        // n - 1
  PerDie,          // the code of one die of a stacked part
  NotCapacity,     // the byte is a device code, not a capacity
};

struct CapacityException {
  BYTE maker;
  int memory_type;  // -1: any
  CapacityCode code;
};

// The makers and series known to number capacities their own way.
constexpr CapacityException kCapacityExceptions[] = {
    {0xC2, -1, CapacityCode::PlusTwenty},      // Macronix MX25U/MX66U/MX77U/MX25LM
    {0x20, -1, CapacityCode::DecimalAfter19},  // Micron N25Q/MT25Q, XMC
    {0xEF, -1, CapacityCode::DecimalAfter19},  // Winbond W25Q512/W25Q01/W25Q02
    {0xC8, -1, CapacityCode::DecimalAfter19},  // GigaDevice GD25Q512MC
    {0x01, -1, CapacityCode::DecimalAfter19},  // Spansion S25FL512S
    {0x01, 0x02, CapacityCode::OneBelow},      // Spansion S25FL-A/P
    {0xEF, 0x71, CapacityCode::PerDie},        // Winbond W25M stacked dies
    {0x1F, -1, CapacityCode::NotCapacity},     // Adesto/Atmel AT25DF/AT25SF: density in the type byte
    {0x43, -1, CapacityCode::NotCapacity},     // Adesto EcoXiP
    {0xBF, -1, CapacityCode::NotCapacity},     // Microchip SST25/SST26 device codes
    {0x9D, 0x14, CapacityCode::NotCapacity},   // ISSI IS25LQ016
};

// The smallest and largest sizes a guess names: 1 KiB and 2 GiB.
constexpr unsigned kSmallestExponent = 10;
constexpr unsigned kLargestExponent = 31;

bool applies(const CapacityException& exception, BYTE maker, BYTE type) {
  return exception.maker == maker && (exception.memory_type < 0 || exception.memory_type == type);
}

// n for a capacity of 2^n bytes; 0 when it is not a power of two.
DWORD log2_of(QWORD bytes) { return std::has_single_bit(bytes) ? static_cast<DWORD>(std::countr_zero(bytes)) : 0; }

bool accepts(CapacityCode code, BYTE byte, QWORD bytes, DWORD dies) {
  const DWORD n = log2_of(bytes);
  switch (code) {
    case CapacityCode::PlusTwenty: return byte == n + 0x20;
    case CapacityCode::DecimalAfter19: return n >= 26 && byte == 0x20 + (n - 26);
    case CapacityCode::OneBelow: return DWORD{byte} + 1 == n;
    case CapacityCode::PerDie: return dies > 0 && byte == log2_of(bytes / dies);
    case CapacityCode::NotCapacity: return true;
  }
  return false;
}

}  // namespace

bool accepts(BYTE maker, BYTE type, BYTE code, QWORD bytes, DWORD dies) {
  const DWORD n = log2_of(bytes);
  if (n != 0 && n == code) return true;
  for (const CapacityException& exception : kCapacityExceptions)
    if (applies(exception, maker, type) && accepts(exception.code, code, bytes, dies)) return true;
  return false;
}

bool is_device_code(BYTE maker, BYTE type) {
  for (const CapacityException& exception : kCapacityExceptions)
    if (applies(exception, maker, type) && exception.code == CapacityCode::NotCapacity) return true;
  return false;
}

std::vector<unsigned> exponents_of(BYTE maker, BYTE type, BYTE code) {
  std::vector<unsigned> exponents;
  if (is_device_code(maker, type)) return exponents;
  for (unsigned n = kSmallestExponent; n <= kLargestExponent; ++n)
    if (accepts(maker, type, code, QWORD(1) << n, 1)) exponents.push_back(n);
  return exponents;
}

}  // namespace zordev::flash_capacity
