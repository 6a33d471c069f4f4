// Identification bytes as Python gives them: bytes-like objects, sequences of
// integers, or text in the forms the CLI reads.
#include <string>
#include <vector>

#include "binding.h"
#include "zordev/host/host_gen.h"  // gen_digit_value

namespace zordev_python {

namespace {

// Most bytes an answer may hold, as the CLI takes them.
constexpr size_t kMostIdBytes = 255;

const char kIdForms[] = "give hexadecimal bytes: EF,40,18, 'EF 40 18', EF4018, 0xEF4018 or ef:40:18";

[[noreturn]] void refuse_id(const std::string& reason) { throw RefusedValue("id", reason, {"id: " + reason}); }

// Hexadecimal digits, two per byte (one for a lone digit of a separated item).
bool append_hex(const std::string& digits, std::vector<BYTE>& bytes, bool one_byte) {
  if (digits.empty() || (one_byte ? digits.size() > 2 : digits.size() % 2 != 0)) return false;
  const size_t step = one_byte ? digits.size() : 2;
  for (size_t at = 0; at < digits.size(); at += step) {
    int value = 0;
    for (size_t i = at; i < at + step; ++i) {
      const int digit = gen_digit_value(digits[i], 16);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    bytes.push_back(static_cast<BYTE>(value));
  }
  return true;
}

std::string without_hex_prefix(const std::string& text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
}

// The items of a text: separated by commas or colons (no item empty), and
// within those by blanks.
std::vector<std::string> items_of(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of(",:", start);
    const std::string chunk = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t before = items.size();
    for (size_t at = chunk.find_first_not_of(" \t"); at != std::string::npos;) {
      const size_t blank = chunk.find_first_of(" \t", at);
      items.push_back(chunk.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
      at = blank == std::string::npos ? blank : chunk.find_first_not_of(" \t", blank);
    }
    if (items.size() == before) refuse_id(kIdForms);
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

// "EF,40,18", "EF 40 18", "ef:40:18" (a byte per item, "0x" allowed on each),
// or one run "EF4018" / "0xEF4018".
std::vector<BYTE> parse_text(const std::string& text) {
  const std::vector<std::string> items = items_of(text);
  std::vector<BYTE> bytes;
  for (const std::string& item : items)
    if (!append_hex(without_hex_prefix(item), bytes, items.size() > 1)) refuse_id(kIdForms);
  return bytes;
}

}  // namespace

std::vector<BYTE> id_bytes(const py::handle& answer) {
  std::vector<BYTE> bytes;
  if (PyBytes_Check(answer.ptr())) {
    const auto* data = reinterpret_cast<const BYTE*>(PyBytes_AS_STRING(answer.ptr()));
    bytes.assign(data, data + PyBytes_GET_SIZE(answer.ptr()));
  } else if (PyUnicode_Check(answer.ptr())) {
    bytes = parse_text(answer.cast<std::string>());
  } else if (PyObject_CheckBuffer(answer.ptr())) {
    bytes = dump_bytes(answer, "id");
  } else if (py::isinstance<py::sequence>(answer)) {
    for (const py::handle item : answer.cast<py::sequence>()) {
      if (!py::isinstance<py::int_>(item) || py::isinstance<py::bool_>(item)) refuse_id("give integers 0 to 255");
      const long long value = item.cast<long long>();
      if (value < 0 || value > 0xFF) refuse_id("give integers 0 to 255, not " + std::to_string(value));
      bytes.push_back(static_cast<BYTE>(value));
    }
  } else {
    refuse_id("give bytes, a list of integers or text such as 'EF 40 18'");
  }
  if (bytes.size() > kMostIdBytes) refuse_id("at most 255 bytes");
  return bytes;
}

}  // namespace zordev_python
