// The yardstick of bench/python-match: the C++ call that zordev.Flash.match
// makes, timed in C++ in the same process, on a manager loaded the same way.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "zordev/zordev_flash_manager.h"

namespace py = pybind11;

namespace {

// Nanoseconds per call of each of `repeats` batches of `calls` calls: the
// mapping of device 0 and the read of its record index, as a match does.
std::vector<double> time_match(const py::bytes& answer, int calls, int repeats) {
  const std::string id = answer;
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  const auto* bytes = reinterpret_cast<const BYTE*>(id.data());
  std::vector<double> per_call;
  DWORD found = 0;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int call = 0; call < calls; ++call) {
      if (manager.flash_id_database_mapping(false, 0, bytes, static_cast<DWORD>(id.size())))
        found += manager.get_flash_mapping_index(0, false);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    per_call.push_back(spent.count() / calls);
  }
  if (found == 0 && calls > 0) throw py::value_error("the answer matches no record");
  return per_call;
}

}  // namespace

PYBIND11_MODULE(zordev_bench_native, m) {
  m.doc() = "C++ timings for bench/python-match.";
  m.def("time_match", &time_match, py::arg("answer"), py::arg("calls"), py::arg("repeats"),
        "Nanoseconds per C++ match call, one figure per batch.");
}
