// The values that cross between the two languages: texts, bytes, sizes.
#include <string>
#include <vector>

#include "binding.h"

namespace zordev_python {

// Bytes that are not valid UTF-8 are decoded again as Latin-1, which maps each byte to one
// character, so their content cannot make the second attempt fail: a lone byte B5 comes back as
// the micro sign.
py::str text(const std::string& bytes) {
  PyObject* decoded = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
  if (decoded == nullptr) {
    // The failed decoding leaves a Python error pending, which must be cleared before the next
    // call into the interpreter.
    PyErr_Clear();
    decoded = PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
    if (decoded == nullptr) throw py::error_already_set();
  }
  return py::reinterpret_steal<py::str>(decoded);
}

// A str is refused by name, and the size is counted in bytes as items times item size.
std::vector<BYTE> dump_bytes(const py::handle& dump, const char* field) {
  if (!PyObject_CheckBuffer(dump.ptr()) || py::isinstance<py::str>(dump))
    throw RefusedValue(field, "give the dump as bytes", {std::string(field) + ": give the dump as bytes"});
  const py::buffer_info info = py::reinterpret_borrow<py::buffer>(dump).request();
  const auto size = static_cast<size_t>(info.size * info.itemsize);
  if (size > 0xFFFFFFFFull)
    throw RefusedValue(field, "larger than 4 GiB", {std::string(field) + ": larger than 4 GiB"});
  const auto* data = static_cast<const BYTE*>(info.ptr);
  return {data, data + size};
}

// Uses the largest unit that divides the number exactly, so nothing is rounded: 16777216 gives "16
// MiB", 1536 stays "1536 B", and 0, which every unit would divide, gives "0 B".
std::string human_bytes(unsigned long long bytes) {
  struct Unit {
    unsigned shift;
    const char* name;
  };
  for (const Unit unit : {Unit{30, "GiB"}, Unit{20, "MiB"}, Unit{10, "KiB"}})
    if (bytes != 0 && bytes % (1ull << unit.shift) == 0) return std::to_string(bytes >> unit.shift) + " " + unit.name;
  return std::to_string(bytes) + " B";
}

std::string repr_of(const py::object& value) { return py::repr(value).cast<std::string>(); }

}  // namespace zordev_python
