// zordev.sfdp() and zordev.define_flash(): the fields of an SFDP dump, and the
// INI string of a user-defined flash from answers by field name, from a dump
// or both, refused for the reasons the CLI gives.
#include <string>
#include <vector>

#include "binding.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_sfdp.h"

namespace zordev_python {

// Used both as zordev.sfdp and by define_flash, so a bad dump is refused in the same way by
// either. The reason appears twice in the exception: bare as the first reason, and with the field
// name as the only entry of the list.
ZORDEV_SFDP_FIELDS parse_sfdp(const py::handle& dump) {
  const std::vector<BYTE> bytes = dump_bytes(dump, "sfdp");
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  if (!ZORDEV_SFDP::parse(bytes.data(), static_cast<DWORD>(bytes.size()), fields, refusal))
    throw RefusedValue("sfdp", refusal, {"sfdp: " + refusal});
  return fields;
}

namespace {

using Fields = ZORDEV_SFDP_FIELDS;

// Turns the C++ answers into a Python dict, in the order the container yields them.
py::dict answers_dict(const ZORDEV_FLASH_ANSWERS& answers) {
  py::dict items;
  for (const auto& [field, answer] : answers) items[text(field)] = text(answer);
  return items;
}

// An answer as it would be typed at the dialogue: texts as they are, whole
// numbers as their digits, True and False as Y and N (as the CLI reads JSON).
bool answer_text(const py::handle& answer, std::string& typed) {
  // bool is tested before int because a Python bool is also an int; otherwise True would become
  // "True" instead of "Y". For any other type the function returns false and leaves typed as it
  // was.
  if (py::isinstance<py::bool_>(answer))
    typed = answer.cast<bool>() ? "Y" : "N";
  else if (py::isinstance<py::int_>(answer) || py::isinstance<py::str>(answer))
    typed = py::str(answer).cast<std::string>();
  else
    return false;
  return true;
}

// Adds to whatever answers already holds and collects faults instead of throwing, so that
// define_flash can report those of several devices together. The prefix says which device a fault
// belongs to and is empty when there is just one.
void add_answers(const py::handle& given, ZORDEV_FLASH_ANSWERS& answers, std::vector<std::string>& refusals,
                 const std::string& prefix) {
  if (!py::isinstance<py::dict>(given)) {
    refusals.push_back(prefix + "a device is a dict of answers by field name");
    return;
  }
  for (const auto& [field, answer] : given.cast<py::dict>()) {
    // Keys go through str(), so a key that is not a string is taken by its text: 5 becomes "5".
    const std::string name = py::str(field);
    std::string typed;
    // Assignment overwrites an existing entry, which is how a caller's answer corrects one taken
    // from the dump. A refused answer leaves the existing entry alone.
    if (answer_text(answer, typed))
      answers[name] = typed;
    else
      refusals.push_back(prefix + name + ": give a string, a whole number, True or False");
  }
}

// There are three ways in: a dump with its id and perhaps a dict of corrections, one dict, or a
// list or tuple of dicts. Each fills devices with one set of answers per flash, and all of them
// meet again at the refusal check before the string is generated.
std::string define_flash(const py::object& answers, const py::object& sfdp, const py::object& id) {
  std::vector<ZORDEV_FLASH_ANSWERS> devices;
  std::vector<std::string> refusals;
  if (!sfdp.is_none()) {
    // The argument checks come before the parse, so a wrong combination of arguments is reported
    // even when the dump is bad as well.
    if (id.is_none()) throw py::value_error("an SFDP dump needs the flash's identification bytes: id=...");
    if (!answers.is_none() && !py::isinstance<py::dict>(answers))
      throw py::value_error("with an SFDP dump, answers is one dict of answers for that flash");
    const Fields fields = parse_sfdp(sfdp);
    const std::vector<BYTE> bytes = id_bytes(id);
    // The dump's answers must be in place before add_answers runs, or they would overwrite the
    // caller's corrections.
    devices.push_back(ZORDEV_SFDP::definition(fields, bytes.data(), static_cast<DWORD>(bytes.size())).answers);
    if (!answers.is_none()) add_answers(answers, devices.back(), refusals, "");
  } else if (!id.is_none()) {
    throw py::value_error("id goes with an SFDP dump: sfdp=...");
  } else if (py::isinstance<py::dict>(answers)) {
    devices.emplace_back();
    add_answers(answers, devices.back(), refusals, "");
  } else if (py::isinstance<py::list>(answers) || py::isinstance<py::tuple>(answers)) {
    const py::sequence list = answers.cast<py::sequence>();
    // Checked before the loop, so no device is read from a list that is empty or too long.
    if (list.size() == 0 || list.size() > ZORDEV_FLASH_MANAGER::MAX_USER_FLASH_DEFINITIONS)
      throw py::value_error("define one to " + std::to_string(ZORDEV_FLASH_MANAGER::MAX_USER_FLASH_DEFINITIONS) +
                            " devices");
    for (size_t i = 0; i < list.size(); ++i) {
      devices.emplace_back();
      // Only a list of several devices gets numbers, counted from 1: a fault in the second of two
      // starts with "device 2: ".
      add_answers(list[i], devices.back(), refusals, list.size() > 1 ? "device " + std::to_string(i + 1) + ": " : "");
    }
  } else {
    // Calling with no arguments also ends here, as answers is then None, which is neither a dict,
    // a list nor a tuple.
    throw py::type_error("answers is a dict of answers by field name, or a list of up to 3");
  }
  // Faults in the form of the answers stop here, so the generator below starts with an empty list
  // and adds only its own refusals.
  if (!refusals.empty()) refuse(refusals);
  const std::string ini = ZORDEV_FLASH_MANAGER(false, 1, true, false).gen_flash_ini_from_answers(devices, refusals);
  // An empty string is the sign of failure; the reasons are then in refusals.
  if (ini.empty()) refuse(refusals);
  return ini;
}

}  // namespace

// The three classes are registered before the methods and functions that return them, so that
// pybind11 can name them in the signatures it writes into the docs.
void bind_sfdp(py::module_& m) {
  py::class_<Fields> fields(m, "SfdpFields", R"doc(
The fields of a user-defined flash that an SFDP dump gives (basic flash
parameter table, 4-byte address instruction table, sector map), and which
fields it cannot give. Made by ``zordev.sfdp(dump)``; ``to_dict()`` has the
member names as keys.
)doc");
  // The member lists are macros shared with the library's headers, so the attributes bound here
  // follow those lists.
  ZORDEV_PY_BIND_MEMBERS(fields, ZORDEV_SFDP_FIELDS_MEMBERS);
  py::class_<ZORDEV_SFDP_DEFAULT> taken(m, "SfdpDefault", R"doc(
A field of a definition from SFDP that the tables do not give as the record
holds it: the answer's field name, the value the definition writes, and why.
)doc");
  ZORDEV_PY_BIND_MEMBERS(taken, ZORDEV_SFDP_DEFAULT_MEMBERS);
  taken.def("__repr__", [](const ZORDEV_SFDP_DEFAULT& d) {
    return "SfdpDefault(field=" + repr_of(text(d.field)) + ", value=" + repr_of(text(d.value)) + ")";
  });
  py::class_<ZORDEV_SFDP_UNHELD> unheld(m, "SfdpUnheld", R"doc(
A size the tables give that no whole number of its field's unit holds
(bytes, unit_bytes): a definition from SFDP lacks that field.
)doc");
  ZORDEV_PY_BIND_MEMBERS(unheld, ZORDEV_SFDP_UNHELD_MEMBERS);
  unheld.def("__repr__", [](const ZORDEV_SFDP_UNHELD& u) {
    return "SfdpUnheld(field=" + repr_of(text(u.field)) + ", bytes=" + std::to_string(u.bytes) + ")";
  });

  // The three methods below share this lambda and capture it by value, because they outlive this
  // function's local variables. Each call works the definition out again from the fields and the
  // id, so answers, defaults and unheld agree when they are given the same id.
  const auto definition_of = [](const Fields& f, const py::handle& id) {
    const std::vector<BYTE> bytes = id_bytes(id);
    return ZORDEV_SFDP::definition(f, bytes.data(), static_cast<DWORD>(bytes.size()));
  };
  fields
      .def(
          "answers",
          [definition_of](const Fields& f, const py::handle& id) { return answers_dict(definition_of(f, id).answers); },
          py::arg("id"), R"doc(
The answers by field name of a definition of this flash with these
identification bytes: what SFDP gives and the stated defaults for the rest.
Fields with no safe default (times the tables do not give, asc_voltage) and
sizes the record's units cannot hold (see unheld()) are left out, so that a
definition without them is refused.
)doc")
      .def(
          "defaults", [definition_of](const Fields& f, const py::handle& id) { return definition_of(f, id).defaults; },
          py::arg("id"), "The defaults answers() takes (SfdpDefault), in the order taken.")
      .def(
          "unheld", [definition_of](const Fields& f, const py::handle& id) { return definition_of(f, id).unheld; },
          py::arg("id"), "The sizes answers() leaves out (SfdpUnheld): none whole in its field's unit.")
      .def("__repr__", [](const Fields& f) {
        // Shows only a few identifying fields; to_dict() is the way to see them all.
        return "SfdpFields(sfdp_revision=" + repr_of(text(f.sfdp_revision)) + ", size_bytes=" +
               std::to_string(f.size_bytes) + ", sector_bytes=" + std::to_string(f.sector_bytes) +
               ", addressing=" + repr_of(text(f.addressing)) + ")";
      });

  m.def("sfdp", &parse_sfdp, py::arg("dump"), R"doc(
Parses an SFDP dump (bytes, as the flash answers Read SFDP 5Ah) into
SfdpFields. A dump no flash can give (signature, a table outside the dump,
implausible values) raises RefusedValueError with field 'sfdp' and the reason.
)doc");

  // kw_only makes sfdp and id keyword arguments, so a dump cannot be passed by position by
  // mistake. The None defaults are what define_flash tests to see which arguments were given.
  m.def("define_flash", &define_flash, py::arg("answers") = py::none(), py::kw_only(), py::arg("sfdp") = py::none(),
        py::arg("id") = py::none(), R"doc(
The INI string of ZOR_USER_FLASH_DEFINITION for a user-defined flash, as
``zordev flash define`` prints it.

``answers``: a dict of answers by field name (the record's member names, with
memory_density_mbit, sector_size_kbyte and bottom_bit), or a list of up to
three for several devices; values are str, int or bool (Y/N). With
``sfdp=dump`` and ``id=bytes`` the dump's answers come first and ``answers``
gives or corrects fields (as ``--set`` does). Refusals raise
RefusedValueError: ``field`` and ``reason`` of the first, ``refusals`` all.
)doc");
}

}  // namespace zordev_python
