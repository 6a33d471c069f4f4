// Settings the library reads, given from Python: per load (a parameter, which
// no other thread's load sees) or for a `with` block (the process-wide
// overlay, as the CLI's options set it).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "zordev/host/host_cfg.h"

namespace zordev_python {

std::shared_mutex& settings_lock() {
  static std::shared_mutex lock;
  return lock;
}

LoadSettings::LoadSettings(const std::map<std::string, std::string>& settings) {
  if (settings.empty()) {
    m_shared = std::shared_lock<std::shared_mutex>(settings_lock());
    return;
  }
  m_exclusive = std::unique_lock<std::shared_mutex>(settings_lock());
  for (const auto& [name, value] : settings) m_applied.push_back(std::make_unique<ScopedSetting>(name, value));
}

LoadSettings::~LoadSettings() {
  // Restored in the reverse order, before the lock is let go.
  while (!m_applied.empty()) m_applied.pop_back();
}

namespace {

// A setting's value as Python gives it: text, a number, a flag, or None (off:
// an empty value, which shadows the environment).
std::string setting_text(const py::handle& value) {
  if (value.is_none()) return "";
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "1" : "0";
  if (py::isinstance<py::int_>(value) || py::isinstance<py::str>(value)) return py::str(value).cast<std::string>();
  if (PyObject_HasAttrString(value.ptr(), "__fspath__")) return py::str(value.attr("__fspath__")()).cast<std::string>();
  throw py::type_error("a setting's value is a str, int, bool, path or None");
}

// The `with zordev.settings(...)` block: sets the overlay on entry and
// restores what it held on exit.
class SettingsBlock {
 public:
  explicit SettingsBlock(std::map<std::string, std::string> values) : m_values(std::move(values)) {}
  SettingsBlock(const SettingsBlock&) = delete;
  SettingsBlock(SettingsBlock&&) = default;
  SettingsBlock& operator=(const SettingsBlock&) = delete;
  SettingsBlock& operator=(SettingsBlock&&) = default;

  SettingsBlock& enter() {
    const py::gil_scoped_release unlocked;
    const std::unique_lock<std::shared_mutex> exclusive(settings_lock());
    for (const auto& [name, value] : m_values) m_applied.push_back(std::make_unique<ScopedSetting>(name, value));
    return *this;
  }

  void exit() {
    const py::gil_scoped_release unlocked;
    const std::unique_lock<std::shared_mutex> exclusive(settings_lock());
    while (!m_applied.empty()) m_applied.pop_back();
  }

 private:
  std::map<std::string, std::string> m_values;
  std::vector<std::unique_ptr<ScopedSetting>> m_applied;
};

}  // namespace

std::map<std::string, std::string> load_settings(const py::object& settings, const py::object& allow,
                                                 const std::map<std::string, py::object>& named) {
  std::map<std::string, std::string> values;
  if (!settings.is_none())
    for (const auto& [name, value] : settings.cast<py::dict>()) values[py::str(name)] = setting_text(value);
  if (!allow.is_none()) {
    if (py::isinstance<py::str>(allow)) throw py::type_error("allow takes a list of ini names, not one text");
    for (const py::handle ini : allow) values["ZOR_ALLOW_" + py::str(ini).cast<std::string>()] = "1";
  }
  for (const auto& [name, value] : named)
    if (!value.is_none()) values[name] = setting_text(value);
  return values;
}

void bind_settings(py::module_& m) {
  py::class_<SettingsBlock>(m, "settings", R"doc(
Settings the library reads, for a ``with`` block: ``with zordev.settings(ZOR_ALLOW_MT25QU01G=1): ...``.

They go into the process-wide overlay that shadows the environment (as the
CLI's options do), for every thread, and are restored when the block ends.
A value is a str, int, bool (1 or 0), path, or None (an empty value, which
hides the environment's). To give settings to one load only, pass them to
``flash()`` or ``devinfo()`` instead.
)doc")
      .def(py::init([](const py::kwargs& values) {
             std::map<std::string, std::string> texts;
             for (const auto& [name, value] : values) texts[py::str(name)] = setting_text(value);
             return SettingsBlock(std::move(texts));
           }),
           "Settings by name: ``settings(ZOR_DEBUG_LEVEL=2)``.")
      .def("__enter__", &SettingsBlock::enter, py::return_value_policy::reference_internal,
           "Applies the settings.")
      .def(
          "__exit__", [](SettingsBlock& block, const py::args&) { block.exit(); },
          "Restores what the overlay held before.");

  m.def(
      "setting", [](const std::string& name) { return text(cfg_get_value(name)); }, py::arg("name"),
      "The value the library reads for a setting (the overlay, else the environment; '' when unset).");
}

}  // namespace zordev_python
