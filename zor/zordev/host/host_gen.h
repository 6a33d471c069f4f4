// Directories of the suite and small text helpers.
#pragma once

#include <string>

#include "zordev/host/host_export.h"
#include "zordev/host/host_types.h"

// ZOR_DEVICE_DB_DIR when set, else <module dir>/../share/zordev. No trailing
// separator.
ZOR_HOST_API std::string gen_get_device_db_fullpath();
// The directory of the loaded zor_dev module (the test override when one is
// set): of the module that holds the registered anchor, else of zor_host. No
// trailing separator.
ZOR_HOST_API std::string gen_get_module_path();
// Registers an address inside the module whose directory gen_get_module_path
// gives and returns the one registered before; zor_dev registers one of its
// own while it is loaded. Null returns to zor_host's own directory.
ZOR_HOST_API const void* gen_set_module_anchor(const void* address);
// ZOR_SUITE_ROOT when set, else <module dir>/../share/zordev.
ZOR_HOST_API std::string gen_get_morvale_path();

// A copy without leading and trailing white space (space, \t, \n, \v, \f, \r).
ZOR_HOST_API std::string gen_remove_leading_and_trailing_white_spaces(const std::string& text);
// The byte as gen_stricmp compares it: ASCII letters in lower case, every
// other byte as it is, whatever the process locale (a Latin-1 locale would
// otherwise make distinct names, 0xC4 and 0xE4, compare equal).
constexpr unsigned char gen_ascii_folded(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}
// The value of an ASCII digit of base 10 or 16 (either case), or -1 when `c`
// is none.
constexpr int gen_digit_value(char c, int base) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (base == 16 && byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (base == 16 && byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}
// A byte that no name or text of a source may hold: below 0x20, or 0x7F
// (bytes from 0x80 on are left to the text's encoding).
constexpr bool gen_is_control_byte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}
// `text` as a message quotes it, one readable line: control bytes written
// \xNN, and a text longer than `most` bytes cut to its first
// `most` (never inside a \xNN) with "... (N bytes)" after them.
ZOR_HOST_API std::string gen_echo_text(const std::string& text, size_t most = 64);
// 0 when equal ignoring ASCII case; otherwise the sign of the first difference.
ZOR_HOST_API int gen_stricmp(const char* a, const char* b);
ZOR_HOST_API void stl_tolower(std::string& text);
ZOR_HOST_API void stl_toupper(std::string& text);
ZOR_HOST_API void gen_ascii_toupper(std::string& text);
// Text of `value` in `radix` (2 to 36), a minus sign for negative values.
ZOR_HOST_API void gen_itoa(int value, std::string& out, int radix);
// Appends `src` to the NUL-terminated text in `dest`; the caller guarantees the
// room, as with strcat.
ZOR_HOST_API char* gen_strcat(char* dest, const char* src);
// The value of a text of digits of `base` (10 or 16); "" gives 0. Parsing
// stops at the first non-digit; `end`, when not null, receives its position.
// A value past 64 bits gives 0xFFFFFFFFFFFFFFFF.
ZOR_HOST_API QWORD gen_local_strtoQWORD(const char* text, char** end, int base);

namespace MEM_DETAIL {
// printf formatting into `out`; `out` may also be one of the arguments.
ZOR_HOST_API void stl_raw_sprintf(std::string* out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
}  // namespace MEM_DETAIL

// Registers a module with the host's memory service; one static instance per
// translation unit. Nothing depends on it.
class ZOR_HOST_API MEM_INITIALIZER {
 public:
  explicit MEM_INITIALIZER(const char* module);
};
