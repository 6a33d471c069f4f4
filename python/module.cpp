// The zordev Python module: libzor_dev's databases, naming and settings file
// in Python's terms. Each part binds itself; this file puts them together.
#include "binding.h"
#include "zordev/host/host_common.h"

PYBIND11_MODULE(zordev, m) {
  using namespace zordev_python;
  m.doc() = R"doc(
The zor programmer suite's device databases: the serial flash database
(flash(), match, diagnosis, SFDP and user-defined flash), the device
information database (devinfo()) and the device catalogue, device naming,
and the flash settings file zor_flash.ini with the HPS boot-flash lists.

Lookups give None for what is not there; failures raise zordev.Error or one
of its subclasses.
)doc";
  m.attr("__version__") = ver_get_version();
  bind_errors(m);
  bind_settings(m);
  bind_flash(m);
  bind_sfdp(m);
  bind_devinfo(m);
  bind_naming(m);
  bind_settings_file(m);
}
