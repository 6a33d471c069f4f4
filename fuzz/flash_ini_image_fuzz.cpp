// Fuzz target: assign_flash_ini_data, decoding typed parameter images record
// after record as the HPS lists do, then printing every decoded value.
//
// Mode byte, bits 0-1: 0 the HPS SPI record kinds, 1 the HPS NAND kinds,
// 2 and 3 kinds taken from the body (its first byte the count, up to 31, then
// one byte per kind, unknown kinds included), the rest the image.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_hps_mgr.h"

namespace {

constexpr DWORD kMaxKinds = 31;

// Storage for one value of every kind, and the value pointer of a kind.
struct Slot {
  std::string text;
  bool flag = false;
  BYTE byte = 0;
  WORD word = 0;
  DWORD dword = 0;
  QWORD qword = 0;

  void* of(ZORDEV_PARAM_TYPE type) {
    switch (type) {
      case ZORDEV_PARAM_STRING:
        return &text;
      case ZORDEV_PARAM_BOOL:
        return &flag;
      case ZORDEV_PARAM_BYTE:
        return &byte;
      case ZORDEV_PARAM_WORD:
        return &word;
      case ZORDEV_PARAM_DWORD:
        return &dword;
      case ZORDEV_PARAM_QWORD:
        return &qword;
    }
    // An unknown kind never reaches its storage; any pointer serves.
    return &qword;
  }
};

bool known(ZORDEV_PARAM_TYPE type) { return type >= ZORDEV_PARAM_STRING && type <= ZORDEV_PARAM_QWORD; }

struct Format {
  std::vector<ZORDEV_PARAM_TYPE> types;
  const uint8_t* image;
  DWORD size;
};

Format format_of(const zordev_fuzz::ModedInput& input) {
  const DWORD size = static_cast<DWORD>(input.size);
  switch (input.mode & 3) {
    case 0:
      return {{std::begin(ZORDEV_HPS_SPI_PARAM_TYPES), std::end(ZORDEV_HPS_SPI_PARAM_TYPES)}, input.data, size};
    case 1:
      return {{std::begin(ZORDEV_HPS_NAND_PARAM_TYPES), std::end(ZORDEV_HPS_NAND_PARAM_TYPES)}, input.data, size};
    default: {
      if (size == 0) return {{}, input.data, 0};
      const DWORD count = std::min<DWORD>(input.data[0] % (kMaxKinds + 1), size - 1);
      Format format{{}, input.data + 1 + count, size - 1 - count};
      for (DWORD i = 0; i < count; ++i) format.types.push_back(static_cast<ZORDEV_PARAM_TYPE>(input.data[1 + i] % 8));
      return format;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Format format = format_of(zordev_fuzz::split_mode(data, size));
  const DWORD count = static_cast<DWORD>(format.types.size());
  std::vector<Slot> slots(count);
  std::vector<void*> values(count);
  for (DWORD i = 0; i < count; ++i) values[i] = slots[i].of(format.types[i]);
  zordev_fuzz::must_not_report("decoding a parameter image", [&] {
    DWORD index = 0;
    // As the HPS lists read their sections: record after record until one
    // does not decode or the image ends.
    while (true) {
      const DWORD start = index;
      const bool decoded = ZORDEV_FLASH_INI::assign_flash_ini_data(format.image, index, format.size, count,
                                                                   format.types.data(), values.data());
      if (index > format.size) zordev_fuzz::finding("the decoder's index left the image");
      if (!decoded) break;
      for (DWORD i = 0; i < count; ++i)
        if (known(format.types[i]))
          (void)ZORDEV_FLASH_INI::print_flash_ini_data(format.types[i], (i & 1) != 0, values[i]);
      if (count == 0) {
        if (index != start) zordev_fuzz::finding("decoding nothing moved the index");
        break;
      }
      if (index <= start) zordev_fuzz::finding("a decoded record did not advance the index");
      if (index >= format.size) break;
    }
  });
  return 0;
}
