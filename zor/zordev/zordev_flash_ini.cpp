// Typed parameter images and the text converters of the flash definition
// prompts.
#include "zordev/zordev_flash_ini.h"

#include <bit>
#include <limits>
#include <string_view>
#include <utility>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_cursor.h"
#include "zordev/zordev_flash_ini_internal.h"
#include "zordev/zordev_hex.h"

namespace {

using zordev::SoftCursor;
using zordev::flash_ini::kFile;

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

// One row drives loading, storing, encoding and range checks. `bytes` is the width both in memory
// and in an image, and `maximum` has every bit of that width set, so it also serves as a mask.
struct NumericKind {
  ZORDEV_PARAM_TYPE type;
  DWORD bytes;
  QWORD maximum;
};

constexpr NumericKind kNumericKinds[] = {
    {ZORDEV_PARAM_BYTE, 1, 0xFFu},
    {ZORDEV_PARAM_WORD, 2, 0xFFFFu},
    {ZORDEV_PARAM_DWORD, 4, 0xFFFFFFFFu},
    {ZORDEV_PARAM_QWORD, 8, 0xFFFFFFFFFFFFFFFFu},
};

// Null for a kind that is not a number.
const NumericKind* numeric_kind(ZORDEV_PARAM_TYPE type) {
  for (const NumericKind& kind : kNumericKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

// For callers where an unknown kind is a programming error and gets reported. Decoding uses
// numeric_kind() instead, because there an unknown kind is just a failed read.
const NumericKind& required_numeric_kind(ZORDEV_PARAM_TYPE type) {
  const NumericKind* kind = numeric_kind(type);
  ZORDEV_CHECK(kFile, kind != nullptr, "Unsupport param type");
  return *kind;
}

// Reads through a pointer of exactly the kind's width, so the caller's storage must really have
// that type; a wider read would take in neighbouring memory.
QWORD load_number(const NumericKind& kind, const void* value) {
  switch (kind.bytes) {
    case 1: return *static_cast<const BYTE*>(value);
    case 2: return *static_cast<const WORD*>(value);
    case 4: return *static_cast<const DWORD*>(value);
    default: return *static_cast<const QWORD*>(value);
  }
}

void store_number(const NumericKind& kind, void* value, QWORD number) {
  switch (kind.bytes) {
    case 1: *static_cast<BYTE*>(value) = static_cast<BYTE>(number); break;
    case 2: *static_cast<WORD*>(value) = static_cast<WORD>(number); break;
    case 4: *static_cast<DWORD*>(value) = static_cast<DWORD>(number); break;
    default: *static_cast<QWORD*>(value) = number; break;
  }
}

const std::string& text_of(const void* value) {
  const std::string& text = *static_cast<const std::string*>(value);
  // A zero byte would end the string early on decoding and shift every
  // value after it.
  ZORDEV_CHECK(kFile, text.find('\0') == std::string::npos, "string.find('\\0') == std::string::npos");
  return text;
}

// Sizing and writing both take their lengths from here, which keeps a buffer sized by one large
// enough for the other. The string "abc" takes 4 bytes, its terminator included.
QWORD encoded_length(ZORDEV_PARAM_TYPE type, const void* value) {
  if (type == ZORDEV_PARAM_STRING) return static_cast<QWORD>(text_of(value).size()) + 1;
  if (type == ZORDEV_PARAM_BOOL) return 1;
  return required_numeric_kind(type).bytes;
}

// One value into `value`; false, and `value` as it was, when the image ends
// first or the type is not one an image holds.
bool decode_value(SoftCursor& cursor, ZORDEV_PARAM_TYPE type, void* value) {
  if (type == ZORDEV_PARAM_STRING) {
    const std::string_view text = cursor.take_text();
    if (cursor.ok()) static_cast<std::string*>(value)->assign(text);
    return cursor.ok();
  }
  if (type == ZORDEV_PARAM_BOOL) {
    const BYTE number = cursor.take_byte();
    if (cursor.ok()) *static_cast<bool*>(value) = number != 0;
    return cursor.ok();
  }
  const NumericKind* kind = numeric_kind(type);
  if (kind == nullptr) return false;
  const QWORD number = cursor.take_le<QWORD>(kind->bytes);
  if (cursor.ok()) store_number(*kind, value, number);
  return cursor.ok();
}

std::string hex_digits(QWORD value, DWORD count, bool prefix) {
  return (prefix ? "0x" : "") + zordev::hex::digits(value, count);
}

// Letters give 10 to 15 whatever the base is, so the caller must also compare the result with its
// base.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Only a lower-case x counts. "0X1F" is read as decimal and then rejected at the X.
bool has_hex_prefix(const std::string& text) { return text.size() >= 2 && text[0] == '0' && text[1] == 'x'; }

// What a text denotes: valid when every character after an optional "0x" is
// a digit of its base; a valid number past 64 bits overflows and its value is
// the largest one.
struct TextNumber {
  bool valid = false;
  bool overflow = false;
  QWORD value = 0;
};

// The loop validates the characters and detects overflow; the value itself comes from the host's
// conversion. An empty text, or "0x" alone, has no character to reject and is valid.
TextNumber read_number(std::string text) {
  int base = 10;
  if (has_hex_prefix(text)) {
    text.erase(0, 2);
    gen_ascii_toupper(text);
    base = 16;
  }
  TextNumber number;
  QWORD exact = 0;
  for (const char c : text) {
    const int digit = digit_value(c);
    // Leaves with valid false and value 0, even if an overflow was noted earlier in the text.
    if (digit < 0 || digit >= base) return number;
    const QWORD radix = static_cast<QWORD>(base);
    // Asks whether exact * radix + digit would pass 64 bits without computing it. With exact
    // 1844674407370955161 in base 10, digit 5 still fits and gives the largest QWORD, while digit
    // 6 overflows. The loop goes on after an overflow, since a later bad character still makes the
    // text invalid.
    if (exact > (std::numeric_limits<QWORD>::max() - static_cast<QWORD>(digit)) / radix) number.overflow = true;
    exact = exact * radix + static_cast<QWORD>(digit);
  }
  number.valid = true;
  number.value = gen_local_strtoQWORD(text.c_str(), nullptr, base);
  return number;
}

// A list of pairs: element 0 their number, then the pairs.
template <typename Match>
bool any_pair(const DWORD* list, Match match) {
  // For {2, a, b, c, d} the pairs are (a, b) and (c, d). A list of 0 pairs matches nothing, so as
  // ranges it refuses every value and as invalids it refuses none.
  for (DWORD pair = 0; pair < list[0]; ++pair)
    if (match(list[1 + 2 * pair], list[2 + 2 * pair])) return true;
  return false;
}

// Ranges are 32-bit pairs. A QWORD above 32 bits lies in none of them: taken
// by its low 32 bits it would pass as a small number.
bool in_ranges(const DWORD* ranges, QWORD value, QWORD maximum) {
  if (value > std::numeric_limits<DWORD>::max()) return false;
  const DWORD low = static_cast<DWORD>(value);
  const DWORD max = static_cast<DWORD>(maximum);
  // Both bounds are cut to the kind's width, so an upper bound of 0xFFFFFFFF means 0xFF for a
  // BYTE.
  return any_pair(ranges, [&](DWORD lowest, DWORD highest) { return low >= (lowest & max) && low <= (highest & max); });
}

bool hits_invalid(const DWORD* invalids, QWORD value, QWORD maximum) {
  // A value is hit when its bits under the mask equal the pattern: mask 0x03 with pattern 0x01
  // hits 0x05 but not 0x06. The masks have 32 bits, so the upper half of a QWORD plays no part.
  return any_pair(invalids, [&](DWORD mask, DWORD pattern) { return (mask & maximum & value) == (pattern & maximum); });
}

constexpr const char* kCalculationOverflow = "Calculation overflow compare to type";

// The exponent or multiplier step; false with the reason when the result
// does not fit the kind.
bool scale(const NumericKind& kind, QWORD& value, bool exponent, DWORD multiple, std::string& error) {
  // The kind's maximum is not used as an exponent and goes on to the multiplication, where only a
  // multiple of 1 lets it through. For other values the exponent replaces the multiplication and
  // `multiple` is not looked at.
  if (exponent && value != kind.maximum) {
    // 2^value fits exactly when value is below the kind's width.
    if (value >= 8 * kind.bytes) {
      error = kCalculationOverflow;
      return false;
    }
    value = QWORD{1} << value;
    return true;
  }
  ZORDEV_CHECK(kFile, multiple != 0, "multiple != 0");
  // Compared before multiplying, so a QWORD product cannot wrap into range.
  if (value > kind.maximum / multiple) {
    error = kCalculationOverflow;
    return false;
  }
  value *= multiple;
  return true;
}

}  // namespace

// Adds to `size` rather than setting it, so a caller starts from its own base and calls this once
// per value.
void ZORDEV_FLASH_INI::calculate_flash_ini_data_size(DWORD& size, ZORDEV_PARAM_TYPE type, const void* value) {
  const QWORD length = encoded_length(type, value);
  // Written as a subtraction because size + length could wrap in 32 bits and pass the test.
  ZORDEV_CHECK(kFile, length <= std::numeric_limits<DWORD>::max() - size, "size + length <= 0xFFFFFFFF");
  size += static_cast<DWORD>(length);
}

void ZORDEV_FLASH_INI::fillup_flash_ini_data(BYTE* data, DWORD& index, ZORDEV_PARAM_TYPE type, const void* value) {
  const QWORD length = encoded_length(type, value);
  ZORDEV_CHECK(kFile, length <= std::numeric_limits<DWORD>::max() - index, "index + length <= 0xFFFFFFFF");
  if (type == ZORDEV_PARAM_STRING) {
    const std::string& text = text_of(value);
    for (const char c : text) data[index++] = static_cast<BYTE>(c);
    ++index;  // the terminator: the buffer is zero-filled
    return;
  }
  const QWORD number = type == ZORDEV_PARAM_BOOL ? (*static_cast<const bool*>(value) ? 1 : 0)
                                                 : load_number(required_numeric_kind(type), value);
  zordev::coding::store_le(data + index, number, static_cast<unsigned>(length));
  index += static_cast<DWORD>(length);
}

bool ZORDEV_FLASH_INI::assign_flash_ini_data(const BYTE* data, DWORD& index, DWORD size, DWORD count,
                                             const ZORDEV_PARAM_TYPE* types, void* const* values) {
  SoftCursor cursor(data, size, index);
  DWORD processed = 0;
  // The count is tested first so that types and values are not read past their ends. An index at
  // or beyond `size` stops the loop before any decoding.
  while (processed < count && !cursor.at_end() && decode_value(cursor, types[processed], values[processed]))
    ++processed;
  // Written back on failure too; the cursor then stands at the start of the value that could not
  // be decoded.
  index = cursor.index();
  return processed == count;
}

std::string ZORDEV_FLASH_INI::print_flash_ini_data(ZORDEV_PARAM_TYPE type, bool hex, const void* value) {
  if (type == ZORDEV_PARAM_STRING) return *static_cast<const std::string*>(value);
  if (type == ZORDEV_PARAM_BOOL) return *static_cast<const bool*>(value) ? "True" : "False";
  const NumericKind& kind = required_numeric_kind(type);
  const QWORD number = load_number(kind, value);
  // Two digits per byte give each kind a fixed width, so a WORD 0xAB prints as "0x00AB".
  return hex ? convert_qword_to_hex_string(number, 2 * kind.bytes, true) : convert_qword_to_string(number);
}

std::string ZORDEV_FLASH_INI::convert_dword_to_hex_string(DWORD value, DWORD count, bool prefix) {
  ZORDEV_CHECK(kFile, count != 0 && count <= 8, "count != 0 && count <= 8");
  return hex_digits(value, count, prefix);
}

std::string ZORDEV_FLASH_INI::convert_qword_to_hex_string(QWORD value, DWORD count, bool prefix) {
  ZORDEV_CHECK(kFile, count != 0 && count <= 16, "count != 0 && count <= 16");
  return hex_digits(value, count, prefix);
}

std::string ZORDEV_FLASH_INI::convert_qword_to_string(QWORD value) {
  std::string text;
  MEM_DETAIL::stl_raw_sprintf(&text, "%llu", static_cast<unsigned long long>(value));
  return text;
}

QWORD ZORDEV_FLASH_INI::convert_string_to_qword(std::string string, bool no_empty, bool* ok) {
  ZORDEV_CHECK(kFile, !no_empty || !string.empty(), "!no_empty || !string.empty()");
  const TextNumber number = read_number(std::move(string));
  // Set before the check below, so a caller that passes `ok` learns of an invalid text without a
  // report. Overflow is not signalled here: the number counts as valid and comes back saturated.
  if (ok != nullptr) *ok = number.valid;
  ZORDEV_CHECK(kFile, number.valid || ok != nullptr, "Invalid string to integer conversion");
  return number.value;
}

// Runs in a fixed order: read the text, fit it to the kind, check the entered number, then scale
// it. A refusal after the number was read leaves that number in `value`, so callers must go by the
// return value. With exponent set, "5" is checked as 5 and returned as 32.
bool ZORDEV_FLASH_INI::convert_string_to_qword(ZORDEV_PARAM_TYPE type, QWORD& value, bool hex, std::string text,
                                               bool power_of_two, const DWORD* ranges, const DWORD* invalids,
                                               bool exponent, DWORD multiple, std::string& error) {
  value = 0;
  error.clear();
  const NumericKind* kind = numeric_kind(type);
  if (kind == nullptr) return true;
  const auto fail = [&error](const char* reason) {
    error = reason;
    return false;
  };
  // Taken before the text is parsed, since the minus sign is no digit and would be refused. The
  // maximum still goes through the checks below, so a BYTE "-1" fails when a power of two is asked
  // for.
  if (text == "-1") {
    value = kind->maximum;
  } else {
    // With `hex` set, "10" becomes "0x10" and reads as 16; a text that already has the prefix is
    // not given a second one.
    if (hex && !has_hex_prefix(text)) text.insert(0, "0x");
    // The plain conversion's reading, which also tells a number past 64
    // bits: its saturated value would pass for a QWORD's maximum.
    const TextNumber number = read_number(std::move(text));
    if (!number.valid) return fail("Invalid QWORD conversion");
    if (number.overflow || number.value > kind->maximum) return fail("Conversion overflow compare to type");
    value = number.value;
  }
  // The checks look at the number as entered, before it is scaled.
  if (power_of_two && std::popcount(value) != 1) return fail("Input must be power of 2");
  if (ranges != nullptr && !in_ranges(ranges, value, kind->maximum)) return fail("Input is out of range");
  if (invalids != nullptr && hits_invalid(invalids, value, kind->maximum)) return fail("Input is invalid (hit)");
  return scale(*kind, value, exponent, multiple, error);
}
