// Internal: the library's hexadecimal texts of numbers (upper-case digits),
// for reports, answers and INI values alike.
#pragma once

#include <string>

#include "zordev/host/host_types.h"

namespace zordev::hex {

// The last `count` of the sixteen digits of `value`; `count` is 1 to 16.
inline std::string digits(QWORD value, DWORD count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(count, '0');
  for (DWORD i = count; i-- > 0; value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

// Two digits: "0A".
inline std::string byte(BYTE value) { return digits(value, 2); }

// "0x" and as few digits as `value` needs: "0x0", "0x1F000".
inline std::string number(QWORD value) {
  DWORD count = 1;
  while (count < 16 && (value >> (4 * count)) != 0) ++count;
  return "0x" + digits(value, count);
}

}  // namespace zordev::hex
