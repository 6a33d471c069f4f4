// zordev.devinfo() and the catalogue: the device record a family, device or
// part resolves to, and the catalogue's entries with their relations.
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"

namespace zordev_python {

namespace {

// A record with its members as reports show them, read once.
struct DeviceInfo {
  // The full result of list_members in its own order. The properties made in bind_device_info read
  // it by position, so filtering or reordering it would make them return another member's value.
  std::vector<ZORDEV_DEVICE_INFO_VALUE> members;
};

// The member's type tag picks the Python type: the two string kinds read `text`, a bool is True
// for a non-zero number, and whatever is left is taken from `number` as an int.
py::object member_value(const ZORDEV_DEVICE_INFO_VALUE& member) {
  if (member.type == ZORDEV_MANAGER_DEVID_STR || member.type == ZORDEV_MANAGER_STRING) return text(member.text);
  if (member.type == ZORDEV_MANAGER_BOOL) return py::bool_(member.number != 0);
  return py::int_(member.number);
}

// A linear search whose result points into info.members, so it is valid no longer than `info`. An
// unknown name gives null; key_of and __repr__ dereference the result directly, so the names they
// pass have to be in the list.
const ZORDEV_DEVICE_INFO_VALUE* member_named(const DeviceInfo& info, const char* name) {
  for (const auto& member : info.members)
    if (std::string(member.name) == name) return &member;
  return nullptr;
}

// Which key the record is stored under: "family QZSERIES", "pcf QZ7Y_P1", ...
std::string key_of(const DeviceInfo& info) {
  const auto number = [&info](const char* name) { return member_named(info, name)->number; };
  // The order of the tests decides the key. A record with a valid family is named by it even if
  // its pcf or device is set too, a non-empty pcf comes before the device, and the part is what
  // remains.
  if (number("family") != DEV_FAMILY_INVALID)
    return std::string("family ") + dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(number("family")));
  if (const std::string& pcf = member_named(info, "pcf")->text; !pcf.empty()) return "pcf " + pcf;
  if (number("device") != DEV_DEVICE_INVALID)
    return std::string("device ") + dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(number("device")));
  // Parts are plain ints, and the cast to int picks the name lookup for parts. The casts to the
  // enum types above pick those for families and devices, so dropping one could look the number up
  // in the wrong table.
  return std::string("part ") + dstr_get_user_string(static_cast<int>(number("part")));
}

// A lookup key: a catalogue number, or a name (letter case ignored). The
// value the key names, or `invalid`.
struct Kind {
  // Valid numbers run from `first` up to, but not including, `limit`.
  int first;
  int limit;
  // What resolve returns for a number out of range. Callers compare with it to answer None.
  int invalid;
  // resolve hands this result on unchanged, so it has to equal `invalid` for an unknown name.
  int (*by_name)(const char*);
};

// Gives the lookup the plain int(const char*) signature that Kind::by_name holds. The part lookup
// needs no such wrapper and goes into its Kind directly.
int family_by_name(const char* name) { return dstr_get_dev_family_enum_by_string(name); }
int device_by_name(const char* name) { return dstr_get_dev_device_enum_by_string(name); }

// Built on the first call and shared from then on. The range starts one past the invalid value, so
// that value given as a number counts as out of range.
const Kind& family_kind() {
  static const Kind kind{DEV_FAMILY_INVALID + 1, DEV_FAMILY_MAX, DEV_FAMILY_INVALID, family_by_name};
  return kind;
}
const Kind& device_kind() {
  static const Kind kind{DEV_DEVICE_INVALID + 1, DEV_DEVICE_MAX, DEV_DEVICE_INVALID, device_by_name};
  return kind;
}
const Kind& part_kind() {
  static const Kind kind{DEV_PART_INVALID + 1, DEV_PART_MAX, DEV_PART_INVALID, dstr_get_dev_part_enum_by_string};
  return kind;
}

// Turns a Python key into a catalogue number. A key of the right type that names nothing gives
// kind.invalid, which the callers turn into None; a key of another type is a TypeError.
int resolve(const Kind& kind, const py::handle& key) {
  // Python's bool is a subclass of int, so without the second test True would be looked up as
  // number 1. As it is, a bool falls through to the TypeError.
  if (py::isinstance<py::int_>(key) && !py::isinstance<py::bool_>(key)) {
    const long long number = key.cast<long long>();
    // The range is tested on the long long, before narrowing: 4294967297 is beyond any int limit
    // and gives `invalid`, where a cast made first could have wrapped it to 1.
    return number >= kind.first && number < kind.limit ? static_cast<int>(number) : kind.invalid;
  }
  if (py::isinstance<py::str>(key)) return kind.by_name(key.cast<std::string>().c_str());
  throw py::type_error("a catalogue key is a number (int) or a name (str)");
}

struct DevInfo {
  // Not const, although lookup is: a lookup changes the manager's search index through this
  // pointer.
  std::shared_ptr<ZORDEV_DEV_INFO_MANAGER> manager;
  // The path the load used, kept for the `path` property and the repr.
  std::string path;

  // Lookups set the manager's search index: they run with the GIL held.
  py::object lookup(const Kind& kind, const py::handle& key,
                    ZORDEV_DEVICE_INFO* (*get)(ZORDEV_DEV_INFO_MANAGER&, int)) const {
    // The same three steps serve families, devices and parts: `kind` turns the key into a number,
    // `get` fetches the record for it, and either one coming back empty gives None.
    const int number = resolve(kind, key);
    if (number == kind.invalid) return py::none();
    // The pointer that `get` returns is owned here and deleted on return. The DeviceInfo built
    // below outlives the record, so what it holds must not refer back into it.
    const std::unique_ptr<ZORDEV_DEVICE_INFO> record(get(*manager, number));
    if (!record) return py::none();
    return py::cast(DeviceInfo{ZORDEV_DEV_INFO_MANAGER::list_members(*record)});
  }
};

// This and the next two functions give the manager's three getters one signature, so that
// DevInfo::lookup can take whichever fits the kind of key. The cast is made after resolve has
// checked the number.
ZORDEV_DEVICE_INFO* by_family(ZORDEV_DEV_INFO_MANAGER& m, int v) {
  return m.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(v));
}
ZORDEV_DEVICE_INFO* by_device(ZORDEV_DEV_INFO_MANAGER& m, int v) {
  return m.get_db_by_device(static_cast<DEV_DEVICE_ENUM>(v));
}
ZORDEV_DEVICE_INFO* by_part(ZORDEV_DEV_INFO_MANAGER& m, int v) { return m.get_db_by_part(v); }

// Loads the database with the given directory and settings in force for the length of this call.
// Whatever load_database throws leaves through the same scope, so the settings object and the GIL
// are unwound on failure too.
DevInfo load_devinfo(const py::object& db_dir, const py::object& suite_root, const py::object& settings) {
  // Reads Python objects, so it has to come before the GIL is released.
  const auto values = load_settings(settings, py::none(), {{"ZOR_DEVICE_DB_DIR", db_dir}, {"ZOR_SUITE_ROOT", suite_root}});
  const py::gil_scoped_release unlocked;
  // Declared after `unlocked` and therefore destroyed before it: the settings stop applying first,
  // and then the GIL is taken again. Nothing below this line may touch a Python object.
  const LoadSettings applied(values);
  DevInfo devinfo;
  // Asked for while the settings are applied, because db_dir and suite_root reach the library
  // through them. Moved above `applied`, this could name another file than the one wanted.
  devinfo.path = ZORDEV_DEV_INFO_MANAGER::database_path();
  devinfo.manager = load_database(devinfo.path, &ZORDEV_DEV_INFO_MANAGER::database_file_fault,
                                  [] { return std::make_shared<ZORDEV_DEV_INFO_MANAGER>(false, 0); });
  return devinfo;
}

// ---- Catalogue entries ----

struct Entry {
  // Part of every catalogue type below, which is built as an aggregate with its Entry first: a
  // base added here or a constructor would break those initialisers.
  int number = 0;
  std::string name;
};

struct Family : Entry {
  std::vector<std::string> devices;
};
struct Device : Entry {
  // A plain Entry, not a Family: it carries the family's number and name without the list of
  // sibling devices.
  Entry family;
  std::vector<std::string> parts;
};
struct Part : Entry {
  Entry device;
  Entry family;
};

// Pairs a number with its name. `Value` must keep its enum type up to this call, since that type
// chooses the name lookup; an int is taken as a part number.
template <typename Value>
Entry entry(Value value) {
  return {static_cast<int>(value), dstr_get_user_string(value)};
}

// Builds the family from its number and collects its devices by asking each device in the
// catalogue for its family. A key that names no family gives None before the catalogue is made.
py::object family_entry(const py::handle& key) {
  const int number = resolve(family_kind(), key);
  if (number == DEV_FAMILY_INVALID) return py::none();
  const DEV_PART_MANAGER catalogue;
  Family family{entry(static_cast<DEV_FAMILY_ENUM>(number)), {}};
  // The loop follows device numbers, so the names come out in catalogue order. A family that no
  // device points to has an empty list.
  for (int device = DEV_DEVICE_INVALID + 1; device < DEV_DEVICE_MAX; ++device)
    if (catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(device)) == number)
      family.devices.push_back(dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(device)));
  return py::cast(family);
}

// Works like family_entry one level down: the family comes straight from the device, and the parts
// are found by scanning the whole part range for those that belong to it.
py::object device_entry(const py::handle& key) {
  const int number = resolve(device_kind(), key);
  if (number == DEV_DEVICE_INVALID) return py::none();
  const DEV_PART_MANAGER catalogue;
  const auto device = static_cast<DEV_DEVICE_ENUM>(number);
  Device found{entry(device), entry(catalogue.get_family_of(device)), {}};
  for (int part = DEV_PART_INVALID + 1; part < DEV_PART_MAX; ++part)
    if (catalogue.get_device_of(part) == device) found.parts.push_back(dstr_get_user_string(part));
  return py::cast(found);
}

py::object part_entry(const py::handle& key) {
  const int number = resolve(part_kind(), key);
  if (number == DEV_PART_INVALID) return py::none();
  const DEV_PART_MANAGER catalogue;
  // The family is reached through the device, so the device has to be looked up first.
  const DEV_DEVICE_ENUM device = catalogue.get_device_of(number);
  return py::cast(Part{entry(number), entry(device), entry(catalogue.get_family_of(device))});
}

void bind_device_info(py::module_& m) {
  py::class_<DeviceInfo> info(m, "DeviceInfo", R"doc(
A device information record: its 86 members as read-only properties in
declaration order. ``to_dict()`` has the keys and values of
``zordev devinfo show --json``; ``key`` says what the record is stored under.
)doc");
  // An empty record serves to learn the member names. The properties rest on list_members giving
  // the same members in the same order for a real record as for this one.
  const std::vector<ZORDEV_DEVICE_INFO_VALUE> names = ZORDEV_DEV_INFO_MANAGER::list_members(ZORDEV_DEVICE_INFO{});
  // Each getter captures the index and not a reference into `names`, which is gone once binding
  // ends. With i = 3 the getter reads d.members[3], whatever record it is called on.
  for (size_t i = 0; i < names.size(); ++i)
    info.def_property_readonly(
        names[i].name, [i](const DeviceInfo& d) { return member_value(d.members[i]); },
        (std::string("The record's ") + names[i].name + " member.").c_str());
  info.def_property_readonly("key", &key_of, "What the record is stored under: 'family QZSERIES', 'pcf QZ7Y_P1', ...")
      .def(
          "to_dict",
          [](const DeviceInfo& d) {
            // Filled in member order, which a Python dict keeps.
            py::dict items;
            for (const auto& member : d.members) items[member.name] = member_value(member);
            return items;
          },
          "The members by name, as the CLI's JSON gives them.")
      .def("__repr__", [](const DeviceInfo& d) {
        // repr_of adds the quotes and escapes, so a record stored under a family shows as
        // key='family QZSERIES'.
        return "DeviceInfo(key=" + repr_of(text(key_of(d))) + ", default_prog_mode=" +
               std::to_string(member_named(d, "default_prog_mode")->number) + ")";
      });
}

void bind_catalogue(py::module_& m) {
  // Registered before Family, Device and Part, because pybind11 needs a base class to be known
  // when a derived one is bound. They inherit `number` and `name` from here.
  py::class_<Entry>(m, "CatalogueEntry", "A family, device or part of the catalogue: its number and name.")
      .def_readonly("number", &Entry::number, "The catalogue number.")
      .def_property_readonly("name", [](const Entry& e) { return text(e.name); }, "The catalogue name.");
  py::class_<Family, Entry>(m, "Family", "A family and its devices (zordev catalogue family).")
      .def_property_readonly("devices", [](const Family& f) { return value(f.devices); }, "Its devices' names.")
      .def(
          "to_dict",
          [](const Family& f) { return py::dict(py::arg("number") = f.number, py::arg("name") = text(f.name),
                                                py::arg("devices") = value(f.devices)); },
          "number, name, devices: the keys of the CLI's JSON.")
      .def("__repr__", [](const Family& f) {
        return "Family(number=" + std::to_string(f.number) + ", name=" + repr_of(text(f.name)) +
               ", devices=" + std::to_string(f.devices.size()) + ")";
      });
  py::class_<Device, Entry>(m, "Device", "A device, its family and its parts (zordev catalogue device).")
      .def_property_readonly("family", [](const Device& d) { return d.family.number; }, "Its family's number.")
      .def_property_readonly("family_name", [](const Device& d) { return text(d.family.name); }, "Its family's name.")
      .def_property_readonly("parts", [](const Device& d) { return value(d.parts); }, "Its parts' names.")
      .def(
          "to_dict",
          [](const Device& d) {
            // The nested family is flattened into two keys that have the same names as the
            // properties above. A key added here needs a property to match.
            return py::dict(py::arg("number") = d.number, py::arg("name") = text(d.name),
                            py::arg("family") = d.family.number, py::arg("family_name") = text(d.family.name),
                            py::arg("parts") = value(d.parts));
          },
          "number, name, family, family_name, parts: the keys of the CLI's JSON.")
      .def("__repr__", [](const Device& d) {
        return "Device(number=" + std::to_string(d.number) + ", name=" + repr_of(text(d.name)) +
               ", family_name=" + repr_of(text(d.family.name)) + ")";
      });
  py::class_<Part, Entry>(m, "Part", "A part, its device and family (zordev catalogue part).")
      .def_property_readonly("device", [](const Part& p) { return p.device.number; }, "Its device's number.")
      .def_property_readonly("device_name", [](const Part& p) { return text(p.device.name); }, "Its device's name.")
      .def_property_readonly("family", [](const Part& p) { return p.family.number; }, "Its family's number.")
      .def_property_readonly("family_name", [](const Part& p) { return text(p.family.name); }, "Its family's name.")
      .def(
          "to_dict",
          [](const Part& p) {
            return py::dict(py::arg("number") = p.number, py::arg("name") = text(p.name),
                            py::arg("device") = p.device.number, py::arg("device_name") = text(p.device.name),
                            py::arg("family") = p.family.number, py::arg("family_name") = text(p.family.name));
          },
          "number, name, device, device_name, family, family_name: the keys of the CLI's JSON.")
      .def("__repr__", [](const Part& p) {
        return "Part(number=" + std::to_string(p.number) + ", name=" + repr_of(text(p.name)) +
               ", device_name=" + repr_of(text(p.device.name)) + ", family_name=" + repr_of(text(p.family.name)) + ")";
      });

  m.def(
      "filter_parts",
      [](const std::string& family, const std::string& device, const std::string& package, const std::string& speed,
         const std::string& temperature, bool production_only, bool active_only, bool include_generic,
         const std::string& status) {
        std::vector<int> parts;
        // Fills `parts` with part numbers. The manager is a temporary that lives for this
        // statement, which is enough because the numbers do not refer to it.
        DEV_PART_MANAGER().filter_part_list(&parts, family, device, package, speed, temperature, production_only,
                                            active_only, include_generic, status);
        py::list names;
        // The elements are ints, so the name lookup is the one for parts.
        for (const int part : parts) names.append(text(dstr_get_user_string(part)));
        return names;
      },
      py::kw_only(), py::arg("family") = "ANY", py::arg("device") = "ANY", py::arg("package") = "ANY",
      py::arg("speed") = "ANY", py::arg("temperature") = "ANY", py::arg("production_only") = true,
      py::arg("active_only") = true, py::arg("include_generic") = false, py::arg("status") = "any", R"doc(
The catalogue's parts, in part order, that pass every criterion, by name: a
family name or "ANY"; "ANY" or an exact device name, package code, speed
grade or temperature grade letter of the ordering part number;
production_only (else only engineering-sample parts) and active_only (else
only retired parts), whose four combinations split the parts into four
disjoint sets; include_generic appends the generic part; status "any",
"production", "es", "active" or "retired" restricts further.
)doc");
  // These three answer from the catalogue alone and need no loaded database, unlike the DevInfo
  // methods of the same names.
  m.def("family", &family_entry, py::arg("key"), "The catalogue family of a number or name, or None.");
  m.def("device", &device_entry, py::arg("key"), "The catalogue device of a number or name, or None.");
  m.def("part", &part_entry, py::arg("key"), "The catalogue part of a number or ordering part number, or None.");
}

}  // namespace

// DeviceInfo has to be registered before a lookup casts one to Python, so its binding is made
// along with the class that returns it.
void bind_devinfo(py::module_& m) {
  bind_device_info(m);
  bind_catalogue(m);
  py::class_<DevInfo>(m, "DevInfo", "A loaded device information database (zor_dev_info.pcf). Made by zordev.devinfo().")
      .def(
          "family", [](const DevInfo& d, const py::handle& key) { return d.lookup(family_kind(), key, by_family); },
          py::arg("key"), "The record a family (number or name) resolves to, or None.")
      .def(
          "device", [](const DevInfo& d, const py::handle& key) { return d.lookup(device_kind(), key, by_device); },
          py::arg("key"), "The record a device (number or name) resolves to, or None.")
      .def(
          "part", [](const DevInfo& d, const py::handle& key) { return d.lookup(part_kind(), key, by_part); },
          py::arg("key"), "The record a part (number or ordering part number) resolves to, or None.")
      .def_property_readonly(
          "records",
          [](const DevInfo& d) {
            // The list is built anew at each access, with every record's members read again. Code
            // that loops over the records should fetch it once instead of indexing `records`
            // inside the loop.
            py::list records;
            for (const ZORDEV_DEVICE_INFO& record : d.manager->records())
              records.append(DeviceInfo{ZORDEV_DEV_INFO_MANAGER::list_members(record)});
            return records;
          },
          "Every record in stored order, as a list.")
      .def_property_readonly("path", [](const DevInfo& d) { return text(d.path); }, "The file the records came from.")
      .def("__repr__", [](const DevInfo& d) { return "DevInfo(path=" + repr_of(text(d.path)) + ")"; });

  // db_dir may be given by position; suite_root and settings must be named.
  m.def("devinfo", &load_devinfo, py::arg("db_dir") = py::none(), py::kw_only(), py::arg("suite_root") = py::none(),
        py::arg("settings") = py::none(), R"doc(
Loads the device information database <db_dir>/programmer/zor_dev_info.pcf
(the shipped one when ``db_dir`` is None). ``suite_root`` and ``settings``
apply to this load only. The GIL is released while it loads. A missing file
raises MissingFileError, a damaged one DamagedFileError.
)doc");
}

}  // namespace zordev_python
