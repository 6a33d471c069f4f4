// Device naming: the name grammar's conversions, ordering part numbers (OPN
// enumerations and 48-bit hashes) and the enumerated option names. A name
// the tables do not hold gives None.
#include <string>

#include "binding.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_device_grammar_mgr.h"
#include "zordev/zordev_mgr.h"

namespace zordev_python {

namespace {

using Grammar = ZORDEV_DEVICE_GRAMMAR_MGR;

py::object found(const std::string& name) { return name.empty() ? py::object(py::none()) : py::object(text(name)); }

// The conversions by their Python name, the CLI's operation beside each.
struct Conversion {
  const char* name;
  std::string (*convert)(const std::string&);
  const char* doc;
};

std::string package_name(const std::string& n) { return Grammar::get_package_name(n, true); }
std::string programmer_name(const std::string& n) { return Grammar::get_zor_name(n, false, true); }
std::string full_name(const std::string& n) { return ZORDEV_MGR::get_possible_full_name(n); }
std::string part_from_pcf(const std::string& n) { return ZORDEV_MGR::get_part_name_from_pcf(n); }
// The library reports a device the catalogue does not know; here that is a
// name with no answer.
std::string part_from_device(const std::string& n) {
  if (dstr_get_dev_device_enum_by_string(n.c_str()) == DEV_DEVICE_INVALID) return "";
  return ZORDEV_MGR::get_part_name_from_dev(n);
}

constexpr Conversion kConversions[] = {
    {"package_name", package_name, "The package name of an ordering part number (name package)."},
    {"programmer_name", programmer_name,
     "The programmer name of a package name or ordering part number (name programmer)."},
    {"part_pcf", Grammar::get_zor_part_pcf, "The part pcf name of a programmer name (name part-pcf)."},
    {"family_pcf", Grammar::get_zor_family_pcf, "The family pcf name of a programmer name (name family-pcf)."},
    {"device_part_pcf", Grammar::get_dev_part_pcf, "The part pcf name of a device name (name device-part-pcf)."},
    {"device_family_pcf", Grammar::get_dev_family_pcf,
     "The family pcf name of a device name (name device-family-pcf)."},
    {"pcf_family_pcf", Grammar::get_pcf_family_pcf, "The family pcf name of a part pcf name (name pcf-family-pcf)."},
    {"pcf_device", Grammar::get_pcf_device, "The first device listed under a part pcf name (name pcf-device)."},
    {"family_name", Grammar::get_family,
     "The family name of a part pcf name, programmer name or device name (name family)."},
    {"full_name", full_name,
     "The ordering part number of the lowest-numbered part whose name, package name or programmer name this is "
     "(name full-name)."},
    {"part_from_device", part_from_device, "The name of the first part of a device (name part-from-device)."},
    {"part_from_pcf", part_from_pcf,
     "The first part whose ordering part number is listed under a part pcf name (name part-from-pcf)."},
};

// "flash-region", "flash_region", "FLASH_REGION" or the EnumKind itself.
ZOR_ENUM_TYPE enum_kind(const py::handle& kind) {
  if (py::isinstance<ZOR_ENUM_TYPE>(kind)) return kind.cast<ZOR_ENUM_TYPE>();
  if (py::isinstance<py::str>(kind)) {
    std::string name = kind.cast<std::string>();
    for (char& c : name) c = c == '-' ? '_' : c;
    gen_ascii_toupper(name);
    static const std::pair<const char*, ZOR_ENUM_TYPE> kKinds[] = {{"BLOCK", ZOR_ENUM_TYPE_BLOCK},
                                                                   {"FLASH_REGION", ZOR_ENUM_TYPE_FLASH_REGION},
                                                                   {"OPTION_BIT", ZOR_ENUM_TYPE_OPTION_BIT},
                                                                   {"SETTING", ZOR_ENUM_TYPE_SETTING}};
    for (const auto& [known, value] : kKinds)
      if (name == known) return value;
  }
  throw py::value_error("an enumerated kind is block, flash-region, option-bit or setting (or an EnumKind)");
}

}  // namespace

void bind_naming(py::module_& m) {
  for (const Conversion& conversion : kConversions)
    m.def(
        conversion.name, [convert = conversion.convert](const std::string& name) { return found(convert(name)); },
        py::arg("name"), (std::string(conversion.doc) + " None when there is none.").c_str());
  m.def("use_full_name", &Grammar::use_full_name, py::arg("name"),
        "True when the name is its own package name and its own programmer name (name use-full-name).");
  m.def("use_package_name", &Grammar::use_package_name, py::arg("name"),
        "True when the name's package name is its own programmer name (name use-package-name).");

  m.def(
      "opn_name",
      [](DWORD opn_enum) { return found(ZORDEV_MGR::get_opn(opn_enum)); }, py::arg("opn_enum"),
      "The ordering part number of an OPN enumeration, or None (opn name).");
  m.def(
      "opn_enum",
      [](const std::string& name) -> py::object {
        const DWORD value = ZORDEV_MGR::get_opn_enum(name);
        return value == INVALID_DWORD ? py::object(py::none()) : py::object(py::int_(value));
      },
      py::arg("name"), "The smallest OPN enumeration of the part of that name, or None (opn enum).");
  m.def(
      "opn_hash",
      [](const std::string& name) -> py::object {
        const QWORD hash = ZORDEV_MGR::get_opn_hash(name);
        return hash == ~QWORD{0} ? py::object(py::none()) : py::object(py::int_(hash));
      },
      py::arg("name"), "The 48-bit OPN hash of a part name, or None when no part has it (opn hash).");
  m.def(
      "opn_from_hash", [](QWORD hash) { return found(ZORDEV_MGR::get_opn_from_hash(hash)); }, py::arg("hash"),
      "The name of the lowest-numbered part whose name hashes to the hash's low 48 bits, or None (opn from-hash).");

  py::enum_<ZOR_ENUM_TYPE>(m, "EnumKind", "The kinds of enumerated option names.")
      .value("BLOCK", ZOR_ENUM_TYPE_BLOCK)
      .value("FLASH_REGION", ZOR_ENUM_TYPE_FLASH_REGION)
      .value("OPTION_BIT", ZOR_ENUM_TYPE_OPTION_BIT)
      .value("SETTING", ZOR_ENUM_TYPE_SETTING);
  m.def(
      "enum_name",
      [](const py::handle& kind, DWORD value) -> py::object {
        std::string name;
        if (!ZORDEV_MGR::zor_check_type_enum_supported(enum_kind(kind), value, &name)) return py::none();
        return text(name);
      },
      py::arg("kind"), py::arg("value"),
      "The name of a supported value of the kind (an EnumKind or 'flash-region'...), or None (enum name).");
  m.def(
      "enum_value",
      [](const py::handle& kind, const std::string& name) -> py::object {
        DWORD value = 0;
        if (name.empty() || !ZORDEV_MGR::zor_check_type_name_supported(enum_kind(kind), name, &value))
          return py::none();
        return py::int_(value);
      },
      py::arg("kind"), py::arg("name"), "The value of a supported name of the kind (case ignored), or None (enum value).");
}

}  // namespace zordev_python
