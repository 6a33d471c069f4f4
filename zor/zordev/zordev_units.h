// Internal: sizes as the library's explanations say them.
#pragma once

#include <string>

#include "zordev/host/host_types.h"

namespace zordev::units {

// The largest whole unit: "16 MiB", "256 KiB", "4097 bytes".
inline std::string size_text(QWORD bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB"};
  unsigned unit = 0;
  while (unit < 3 && bytes >= 1024 && bytes % 1024 == 0) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

}  // namespace zordev::units
