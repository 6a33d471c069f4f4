// The flash settings file zor_flash.ini beside the library: its sections as
// bytes, the HPS SPI and NAND boot-flash lists (user-defined records first,
// then the built-in ones), and user-defined records added under its lock.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_hps_mgr.h"
#include "zordev/zordev_hps_records.h"
#include "zordev/zordev_id_bytes.h"

namespace zordev_python {

namespace {

// Throws when a writer's lock of the settings file is not held: LockTimeout
// when another writer held it for the whole wait (ZOR_LOCK_TIMEOUT).
void require(const FIO_FILE_LOCK& lock) {
  // The writers call this with the GIL released, so it must not touch Python objects. A throw
  // unwinds their gil_scoped_release first, so the GIL is held again when pybind11 translates the
  // exception.
  if (lock.held()) return;
  if (lock.timed_out()) throw LockTimeout(ZORDEV_FLASH_INI::settings_path(), lock.failure());
  throw Failure("cannot rewrite " + ZORDEV_FLASH_INI::settings_path() + ": " + lock.failure());
}

// "sfl", "hps-spi", "hps-nand" (or "hps_spi", any case) or a Section.
ZORDEV_FLASH_INI_ENUM section_of(const py::handle& section) {
  // A Section passes through unchanged; only strings need normalising below.
  if (py::isinstance<ZORDEV_FLASH_INI_ENUM>(section)) return section.cast<ZORDEV_FLASH_INI_ENUM>();
  if (py::isinstance<py::str>(section)) {
    std::string name = section.cast<std::string>();
    // Underscores go first, then case: "HPS_SPI" becomes "HPS-SPI" and then "hps-spi". Spaces are
    // not trimmed, so " sfl" matches nothing.
    for (char& c : name) c = c == '_' ? '-' : c;
    stl_tolower(name);
    if (name == "sfl") return ZORDEV_FLASH_INI_ENUM::SFL_FLASH;
    if (name == "hps-spi") return ZORDEV_FLASH_INI_ENUM::HPS_SPI;
    if (name == "hps-nand") return ZORDEV_FLASH_INI_ENUM::HPS_NAND;
  }
  // Both an unknown name and an object that is neither a str nor a Section end here.
  throw py::value_error("a section is 'sfl', 'hps-spi' or 'hps-nand' (or a Section)");
}

// The section is resolved while the GIL is still held, because section_of inspects a Python
// object; only the file read runs without it.
py::object read_section(const py::handle& section) {
  const ZORDEV_FLASH_INI_ENUM which = section_of(section);
  DWORD size = 0;
  // Declared outside the unlocked block so that the buffer outlives it: py::bytes copies from it
  // once the GIL is back, and the unique_ptr then frees it.
  std::unique_ptr<BYTE[]> data;
  {
    const py::gil_scoped_release unlocked;
    data.reset(ZORDEV_FLASH_INI::read_flash_ini_data(which, size));
  }
  // A null pointer, not a size of zero, decides for None.
  if (!data) return py::none();
  return py::bytes(reinterpret_cast<const char*>(data.get()), size);
}

// Replaces (or, with no bytes, removes) a section; the path the damaged file
// was moved to, or None.
py::object write_section(ZORDEV_FLASH_INI_ENUM section, const std::vector<BYTE>& bytes) {
  // Declared before the block because the failure text and the set-aside path are read after the
  // lock is gone.
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  bool written = false;
  {
    // Constructed before the lock and so destroyed after it: the file lock is released first and
    // only then is the GIL awaited. In the other order a writer would keep other processes out of
    // the file while it waited for the interpreter.
    const py::gil_scoped_release unlocked;
    // Taken here to tell a wait that ran out from other failures.
    const FIO_FILE_LOCK lock(ZORDEV_FLASH_INI::settings_path().c_str());
    require(lock);
    // A null pointer with size 0 asks for removal. Only ini_remove gets here with no bytes, as
    // ini_write refuses empty data.
    written = ZORDEV_FLASH_INI::write_flash_ini_data(section, bytes.empty() ? nullptr : bytes.data(),
                                                     static_cast<DWORD>(bytes.size()), report);
  }
  if (!written)
    throw Failure("cannot rewrite " + ZORDEV_FLASH_INI::settings_path() +
                  (report.failure.empty() ? "" : ": " + report.failure) +
                  "; it is unchanged");
  // Both arms are wrapped in py::object because the conditional operator needs one common type,
  // and none and text differ.
  return report.set_aside.empty() ? py::object(py::none()) : py::object(text(report.set_aside));
}

// ---- HPS lists ----

py::object param_value(ZORDEV_PARAM_TYPE kind, const void* param) {
  // The kind alone decides which type the untyped pointer is read as, so it must match the member
  // that param points to; a wrong kind would read the wrong number of bytes.
  switch (kind) {
    case ZORDEV_PARAM_STRING: return text(*static_cast<const std::string*>(param));
    case ZORDEV_PARAM_BOOL: return py::bool_(*static_cast<const bool*>(param));
    case ZORDEV_PARAM_BYTE: return py::int_(*static_cast<const BYTE*>(param));
    case ZORDEV_PARAM_WORD: return py::int_(*static_cast<const WORD*>(param));
    case ZORDEV_PARAM_DWORD: return py::int_(*static_cast<const DWORD*>(param));
    // Any kind not named above is read as eight bytes. A new, narrower kind needs its own case, or
    // this would read past its member.
    default: return py::int_(*static_cast<const QWORD*>(param));
  }
}

// One record of a list, copied, and whether it came from the settings file.
template <typename Structure>
struct HpsRecord {
  // Copying an HpsRecord copies only this pointer, so every copy reads its parameters through the
  // same Structure, which is const once it is in here.
  std::shared_ptr<const Structure> record;
  bool user_defined = false;
};

// How one kind of list is read, shown and added to.
template <typename Structure>
struct HpsForm {
  const char* class_name;
  // The length of keys and kinds, and the number of param_ptr entries used in a Structure. One
  // index means the same parameter in all of them and in the rules that records() returns, so
  // their orders must agree.
  DWORD count;
  const char* const* keys;
  const ZORDEV_PARAM_TYPE* kinds;
  // The keys that __repr__ shows, in this order; a null entry is skipped.
  const char* repr_keys[3];
  // Kept as a function and called only when a record is added, so building the constant forms
  // below does not run it during static initialisation.
  const ZORDEV_HPS_RECORD_FORM& (*records)();
};

// Shared by to_dict and __repr__. The parameters go in by index, so the dict keeps the order of
// form.keys, with user_defined last.
template <typename Structure>
py::dict hps_dict(const HpsForm<Structure>& form, const HpsRecord<Structure>& r) {
  py::dict items;
  for (DWORD i = 0; i < form.count; ++i) items[form.keys[i]] = param_value(form.kinds[i], r.record->param_ptr[i]);
  items["user_defined"] = py::bool_(r.user_defined);
  return items;
}

// The to_dict and __repr__ lambdas keep a reference to form, so it must live as long as the module
// does. The two forms passed in are namespace-scope constants; a local form would leave the
// reference dangling.
template <typename Structure>
void bind_hps_record(py::module_& m, const HpsForm<Structure>& form, const char* doc) {
  using Record = HpsRecord<Structure>;
  // One Python class is registered for each Structure, with a read-only property for each key.
  py::class_<Record> cls(m, form.class_name, doc);
  for (DWORD i = 0; i < form.count; ++i)
    cls.def_property_readonly(
        form.keys[i], [i, kind = form.kinds[i]](const Record& r) { return param_value(kind, r.record->param_ptr[i]); },
        (std::string("The record's ") + form.keys[i] + " parameter.").c_str());
  cls.def_readonly("user_defined", &Record::user_defined, "True for a record of zor_flash.ini, False for a built-in one.")
      .def("to_dict", [&form](const Record& r) { return hps_dict(form, r); },
           "The parameters by key name and user_defined, as the CLI's JSON gives them.")
      .def("__repr__", [&form](const Record& r) {
        // The shown values are looked up by name in the dict, so each non-null repr key must also
        // be one of form.keys; a misspelt one would raise KeyError from repr().
        const py::dict items = hps_dict(form, r);
        std::string shown = std::string(form.class_name) + "(";
        for (const char* key : form.repr_keys)
          if (key != nullptr) shown += std::string(key) + "=" + repr_of(items[key]) + ", ";
        return shown + "user_defined=" + (r.user_defined ? "True" : "False") + ")";
      });
}

// The list as the file now holds it: the manager is made again, so that a
// write since the last call shows.
template <typename Manager, typename Structure>
std::vector<HpsRecord<Structure>> hps_list() {
  // The GIL stays held through the whole function, which keeps another Python thread's call from
  // replacing the manager while this one copies out of its list.
  Manager::delete_mgr();
  const Manager* manager = Manager::get_mgr();
  // The list holds the user-defined records first, so an index below this count marks one: with 2
  // user records, entries 0 and 1 get user_defined true and entry 2 onwards false.
  const size_t users = manager->get_user_list().size();
  std::vector<HpsRecord<Structure>> records;
  // Each record is copied, so the ones handed to Python do not depend on the manager, which the
  // next call deletes.
  for (size_t i = 0; i < manager->get_list().size(); ++i)
    records.push_back({std::make_shared<const Structure>(*manager->get_list()[i]), i < users});
  return records;
}

// The initialisers go by position and must follow the member order of HpsForm. The count, keys and
// kinds have to come from the same record kind, as nothing checks them against each other.
const HpsForm<ZORDEV_HPS_SPI_STRUCTURE> kSpiForm{"HpsSpiFlash",
                                                 ZORDEV_HPS_SPI_PARAM_COUNT,
                                                 ZORDEV_HPS_SPI_KEY_NAMES,
                                                 ZORDEV_HPS_SPI_PARAM_TYPES,
                                                 {"manufacturer", "name", "siid"},
                                                 &ZORDEV_HPS_RECORDS::spi};
const HpsForm<ZORDEV_HPS_NAND_STRUCTURE> kNandForm{"HpsNandFlash",
                                                   ZORDEV_HPS_NAND_PARAM_COUNT,
                                                   ZORDEV_HPS_NAND_KEY_NAMES,
                                                   ZORDEV_HPS_NAND_PARAM_TYPES,
                                                   {"manufacturer_id", "device_id", "flash_byte_size"},
                                                   &ZORDEV_HPS_RECORDS::nand};

// A value as `zordev hps ... add KEY=VALUE` takes it: text as typed, True and
// False as Y and N, and an int as the number it is (in hexadecimal where the
// rule reads hexadecimal, as its bytes, first byte lowest, where it reads
// identification bytes; else in the question's unit).
std::string typed_value(const ZORDEV_HPS_RULE& rule, const py::handle& given, const char* key) {
  // This test must come before the int test: a Python bool is also an int, and True would
  // otherwise be typed as the text "True".
  if (py::isinstance<py::bool_>(given)) return given.cast<bool>() ? "Y" : "N";
  if (py::isinstance<py::str>(given)) return gen_remove_leading_and_trailing_white_spaces(given.cast<std::string>());
  // A float, None or bytes object is refused here, before any rule sees it.
  if (!py::isinstance<py::int_>(given)) {
    const std::string reason = "give a str, an int or a bool";
    throw RefusedValue(key, reason, {std::string(key) + ": " + reason});
  }
  const py::object number = py::reinterpret_borrow<py::object>(given);
  // For 0x1840EF the loop takes EF, then 40, then 18, and stops when nothing is left. Testing
  // bytes.empty() makes 0 give one zero byte instead of none. Negative numbers and those over 64
  // bits skip this branch, since the cast to unsigned long long would throw; they go on as plain
  // text.
  if (rule.id_bytes > 1 && number.attr("__ge__")(0).cast<bool>() && number.attr("bit_length")().cast<int>() <= 64) {
    std::vector<BYTE> bytes;
    for (unsigned long long rest = number.cast<unsigned long long>(); bytes.empty() || rest != 0; rest >>= 8)
      bytes.push_back(static_cast<BYTE>(rest));
    return ZORDEV_ID_BYTES::text(bytes);
  }
  // "-1", the kind's maximum in the dialogue, stays "-1" in hexadecimal too.
  if (rule.hex) return py::module_::import("builtins").attr("format")(number, "X").cast<std::string>();
  // Python does the conversion, so a number too big for the C++ integer types still arrives as
  // text for the rules to judge.
  return py::str(number).cast<std::string>();
}

// Checks every value with the library's rules, then appends the record to
// its section under the settings file's lock; the record as it is stored.
template <typename Structure>
HpsRecord<Structure> add_hps_record(const HpsForm<Structure>& form, const py::kwargs& values) {
  // Two passes gather the refusals: unknown keys first, in the caller's order, then missing or
  // refused values in the order of form.keys. Nothing is locked or written until both are done.
  const ZORDEV_HPS_RECORD_FORM& rules = form.records();
  auto record = std::make_shared<Structure>();
  std::vector<std::string> refusals;
  std::vector<std::string> fields;
  for (const auto& [key, given] : values) {
    const std::string name = py::str(key);
    // The elements are C strings, but comparing them with a std::string compares their contents,
    // not their addresses.
    if (std::find(form.keys, form.keys + form.count, name) == form.keys + form.count)
      refusals.push_back(name + ": no such key of a " + form.class_name + " record");
  }
  for (DWORD i = 0; i < form.count; ++i) {
    if (!values.contains(form.keys[i])) {
      refusals.push_back(std::string(form.keys[i]) + ": missing (" + ZORDEV_HPS_RECORDS::rule_words(rules, i) + ")");
      continue;
    }
    std::string error;
    // accept takes param_ptr[i] as the place for the parsed value, so the record fills up as the
    // loop runs. If any value is refused, the whole record is dropped.
    const std::string typed = typed_value(rules.rules[i], values[form.keys[i]], form.keys[i]);
    if (!ZORDEV_HPS_RECORDS::accept(rules, i, typed, record->param_ptr[i], error))
      refusals.push_back(std::string(form.keys[i]) + ": " + error);
  }
  // Must come before the append: past this point the record is taken as complete.
  if (!refusals.empty()) refuse(refusals);
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  {
    // The values have all been turned into C++ data by now, so no Python object is used without
    // the GIL. As in write_section, the lock is released before the GIL is taken back.
    const py::gil_scoped_release unlocked;
    const FIO_FILE_LOCK lock(ZORDEV_FLASH_INI::settings_path().c_str());
    require(lock);
    if (!ZORDEV_HPS_RECORDS::append(rules, record->param_ptr, report))
      throw Failure("cannot rewrite " + ZORDEV_FLASH_INI::settings_path() + ": " + report.failure + "; it is unchanged");
  }
  // The stored record is returned from memory, without reading the file again, and is user-defined
  // by construction.
  return {record, true};
}

}  // namespace

void bind_settings_file(py::module_& m) {
  // Registering the enum is what lets section_of recognise and cast a Section.
  py::enum_<ZORDEV_FLASH_INI_ENUM>(m, "Section", "The sections of zor_flash.ini.")
      .value("SFL_FLASH", ZORDEV_FLASH_INI_ENUM::SFL_FLASH)
      .value("HPS_SPI", ZORDEV_FLASH_INI_ENUM::HPS_SPI)
      .value("HPS_NAND", ZORDEV_FLASH_INI_ENUM::HPS_NAND);

  m.def(
      "settings_file_path", [] { return text(ZORDEV_FLASH_INI::settings_path()); },
      "The settings file zor_flash.ini: beside the zor_dev library.");
  m.def("ini_read", &read_section, py::arg("section"), R"doc(
The bytes of a section of zor_flash.ini ('sfl', 'hps-spi', 'hps-nand' or a
Section), or None when the file is missing, invalid, or has no such section.
)doc");
  m.def(
      "ini_write",
      [](const py::handle& section, const py::handle& data) {
        // The section is checked before the data, so when both are wrong the caller hears about
        // the section.
        const ZORDEV_FLASH_INI_ENUM which = section_of(section);
        const std::vector<BYTE> bytes = dump_bytes(data, "data");
        // Without this check empty data would reach write_section, where no bytes means removal.
        if (bytes.empty()) throw RefusedValue("data", "empty; ini_remove removes a section", {});
        return write_section(which, bytes);
      },
      py::arg("section"), py::arg("data"), R"doc(
Replaces a section of zor_flash.ini with the bytes given, keeping the other
sections, under the file's lock; the file is replaced whole or not at all.
Returns the path a damaged file was moved aside to, or None. A writer waits
for another's lock as long as ZOR_LOCK_TIMEOUT allows (seconds, default 5),
then raises LockTimeoutError; any other failure raises zordev.Error.
)doc");
  // The empty braces make an empty vector, which write_section turns into a removal.
  m.def(
      "ini_remove", [](const py::handle& section) { return write_section(section_of(section), {}); },
      py::arg("section"), "Removes a section of zor_flash.ini, keeping the others (as ini_write).");

  // The record classes are bound before the functions that return them, because pybind11 writes a
  // function's signature text when it is defined and would show the C++ type name for a class it
  // does not know yet.
  bind_hps_record(m, kSpiForm, "An SPI flash an HPS can boot from: its 19 parameters by key name.");
  bind_hps_record(m, kNandForm, "A NAND flash an HPS can boot from: its 3 parameters by key name.");
  m.def("hps_spi", &hps_list<ZORDEV_HPS_SPI_MGR, ZORDEV_HPS_SPI_STRUCTURE>,
        "The HPS SPI flash list as zor_flash.ini now holds it: user-defined records first, then the built-in ones.");
  m.def("hps_nand", &hps_list<ZORDEV_HPS_NAND_MGR, ZORDEV_HPS_NAND_STRUCTURE>,
        "The HPS NAND flash list as zor_flash.ini now holds it: user-defined records first, then the built-in ones.");
  // Taking only kwargs makes pybind11 reject positional arguments with a TypeError, so each value
  // comes with its key name.
  m.def(
      "hps_spi_add", [](const py::kwargs& values) { return add_hps_record(kSpiForm, values); }, R"doc(
Appends a user-defined SPI flash to the HPS SPI section of zor_flash.ini and
returns it: every one of the 19 parameters by key name (as
``zordev hps spi add KEY=VALUE``: text as typed, in the question's unit, or
an int; siid as identification bytes 'EF,40,18' or the packed int
0x1840EF). Values are checked with the CLI's rules (RefusedValueError
naming the first field and every fault); the section is read again and
written under the file's lock, so that concurrent additions all stay
(LockTimeoutError when another writer holds it past ZOR_LOCK_TIMEOUT).
)doc");
  m.def(
      "hps_nand_add", [](const py::kwargs& values) { return add_hps_record(kNandForm, values); }, R"doc(
Appends a user-defined NAND flash (manufacturer_id, device_id,
flash_byte_size in MByte) to the HPS NAND section of zor_flash.ini, as
hps_spi_add does, and returns it.
)doc");
}

}  // namespace zordev_python
