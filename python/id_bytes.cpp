// Identification bytes as Python gives them: bytes-like objects and sequences
// of integers as they are, text through the library's one reader, so that
// the module takes every form the CLI takes and no other.
#include <string>
#include <vector>

#include "binding.h"
#include "zordev/zordev_id_bytes.h"

namespace zordev_python {

namespace {

// Most bytes of an answer given as bytes or integers: what the mapping's
// byte count has room for.
constexpr size_t kMostBinaryBytes = 255;

[[noreturn]] void refuse_id(const std::string& reason) { throw RefusedValue("id", reason, {"id: " + reason}); }

}  // namespace

std::vector<BYTE> id_bytes(const py::handle& answer) {
  std::vector<BYTE> bytes;
  if (PyBytes_Check(answer.ptr())) {
    const auto* data = reinterpret_cast<const BYTE*>(PyBytes_AS_STRING(answer.ptr()));
    bytes.assign(data, data + PyBytes_GET_SIZE(answer.ptr()));
  } else if (PyUnicode_Check(answer.ptr())) {
    std::string error;
    if (!ZORDEV_ID_BYTES::parse(answer.cast<std::string>(), bytes, error)) refuse_id(error);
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
    refuse_id(std::string("give bytes, a list of integers or text: ") + ZORDEV_ID_BYTES::forms());
  }
  if (bytes.size() > kMostBinaryBytes) refuse_id("at most 255 bytes");
  return bytes;
}

}  // namespace zordev_python
