// zordev.flash(): the serial flash database as loaded, its records, the match
// of identification bytes with its explanation, the identification against a
// flash's SFDP table, and the diagnosis of a miss.
//
// A record object refers into the records of the database it came from (which
// it keeps alive): a match copies nothing. Matching maps device 0 of the
// manager's one-device chain, a change of the manager, so it runs with the
// GIL held: the GIL serialises the threads that share one database.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_complement.h"
#include "zordev/zordev_flash_diagnosis.h"
#include "zordev/zordev_flash_identify.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_id_bytes.h"

namespace zordev_python {

namespace {

// One device: device 0 is mapped by every match.
constexpr DWORD kChainDevices = 1;

// A record of a database, and its slot there; shares the database's life.
struct FlashRecord {
  // Points at one record but shares ownership of the whole store behind it, so holding a single
  // record keeps all the records in memory.
  std::shared_ptr<const ZORDEV_SFL_FLASH_INFO> record;
  DWORD slot = 0;
};

// The records of one database, in slot order.
struct FlashRecords {
  // Typed as void because the sequence needs the owner for its lifetime alone. `first` must point
  // at `count` consecutive records that live as long as this owner does.
  std::shared_ptr<const void> owner;
  const ZORDEV_SFL_FLASH_INFO* first = nullptr;
  DWORD count = 0;

  // Uses shared_ptr's aliasing constructor: the result points at first + slot and counts on
  // `owner`. The slot is not checked here, so callers must pass one below `count`.
  FlashRecord at(DWORD slot) const {
    return {std::shared_ptr<const ZORDEV_SFL_FLASH_INFO>(owner, first + slot), slot};
  }
};

}  // namespace

const ZORDEV_SFL_FLASH_INFO& record_of(const FlashRecord& r) { return *r.record; }

namespace {

struct Flash {
  // Not const, because a match stores its result in the manager.
  std::shared_ptr<ZORDEV_FLASH_MANAGER> manager;
  std::string path;

  // Builds a view, not a copy: it shares the manager, so the records stay valid after the Flash
  // object itself is gone.
  FlashRecords records() const { return {manager, manager->get_flash_database(), manager->get_flash_count()}; }

  // Maps the answer to device 0 and then reads back the slot the manager has stored for it.
  // id_bytes runs first, so a malformed answer raises before the manager is changed.
  py::object match(const py::handle& answer, bool silicon) {
    const std::vector<BYTE> id = id_bytes(answer);
    if (!manager->flash_id_database_mapping(silicon, 0, id.data(), static_cast<DWORD>(id.size())))
      return py::none();
    // Reads what the mapping call above has just stored. Nothing that gives up the GIL may come
    // between the two, or another thread's match on the same database could replace the result.
    return py::cast(records().at(manager->get_flash_mapping_index(0, false)));
  }
};

// What `zordev flash identify` finds: how the answer selects a record and,
// with the flash's SFDP table, each member the table states against it; the
// diagnosis when no record matches.
struct Identification {
  // Holds the manager alive, so match.slot can still be turned into a record when Python asks for
  // it later.
  FlashRecords records;
  std::vector<BYTE> id;
  ZORDEV_FLASH_MATCH_REPORT match;
  // Set whenever a dump was given, even if no record matches.
  std::optional<ZORDEV_SFDP_FIELDS> sfdp;
  // Empty unless there are both a matching record and a dump.
  std::vector<ZORDEV_FLASH_AGREEMENT> agreements;
  std::vector<std::string> fits_variants;  // of an ambiguous answer, the variants the table agrees with
  // Set exactly when match.found is false; identification_dict chooses its keys by it.
  std::optional<ZORDEV_FLASH_DIAGNOSIS_REPORT> diagnosis;
};

// Gathers the findings in stages and returns as soon as the next stage has nothing to work on: a
// miss ends with the diagnosis, and a match without a dump ends with the match alone.
Identification identify(const Flash& flash, const py::handle& answer, const py::object& dump) {
  // The initialisers follow the order of the struct's members, so a member added or moved there
  // has to be added or moved here.
  Identification found{flash.records(), id_bytes(answer), {}, {}, {}, {}, {}};
  const DWORD count = static_cast<DWORD>(found.id.size());
  found.match = ZORDEV_FLASH_MATCH::explain(*flash.manager, false, found.id.data(), count);
  // Parsed before the outcome of the match is looked at, so a dump that is refused raises even
  // when no record matches.
  if (!dump.is_none()) found.sfdp = parse_sfdp(dump);
  if (!found.match.found) {
    found.diagnosis = ZORDEV_FLASH_DIAGNOSIS::diagnose(*flash.manager, found.id.data(), count);
    return found;
  }
  if (!found.sfdp) return found;
  // The slots in the match report index this array.
  const ZORDEV_SFL_FLASH_INFO* database = flash.manager->get_flash_database();
  found.agreements = ZORDEV_FLASH_IDENTIFY::compare(*found.sfdp, database[found.match.slot]);
  // variants and variant_slots run in parallel: variants[i] is the name of the record in
  // variant_slots[i]. A variant is listed if comparing its own record with the table finds
  // agreement, whichever record was selected.
  for (size_t i = 0; i < found.match.variant_slots.size(); ++i)
    if (ZORDEV_FLASH_IDENTIFY::agrees(ZORDEV_FLASH_IDENTIFY::compare(*found.sfdp, database[found.match.variant_slots[i]])))
      found.fits_variants.push_back(found.match.variants[i]);
  return found;
}

// Reads the settings from Python, loads without the GIL, and then judges the user's definition
// with the GIL held again.
Flash load_flash(const py::object& db_dir, const py::object& settings, const py::object& allow,
                 const py::object& user_flash) {
  const auto values = load_settings(
      settings, allow, {{"ZOR_DEVICE_DB_DIR", db_dir}, {ZORDEV_FLASH_MANAGER::definition_setting(), user_flash}});
  Flash flash;
  {
    // The inner block ends the GIL release before the checks below, which use Python objects. In
    // it, `applied` is destroyed first and the GIL is taken again after that.
    const py::gil_scoped_release unlocked;
    const LoadSettings applied(values);
    // Asked for with the settings applied, since db_dir may decide the answer.
    flash.path = ZORDEV_FLASH_MANAGER::database_path();
    flash.manager = load_database(flash.path, &ZORDEV_FLASH_MANAGER::database_file_fault, [] {
      return std::make_shared<ZORDEV_FLASH_MANAGER>(false, kChainDevices, false, false);
    });
  }
  // A definition given to this load that gives no flash is refused; one of
  // the environment only leaves its reason (definition_refusal).
  const std::string& refusal = flash.manager->definition_refusal();
  // A refused definition ends the load although the database itself was read; the Flash made above
  // is dropped with the exception.
  if (!user_flash.is_none() && !refusal.empty())
    throw RefusedValue("user_flash", refusal, {"user_flash: " + refusal});
  return flash;
}

// Reads the file without load_settings, so no setting given to another load by argument is taken
// from here. The records belong to a vector of their own, not to a manager, which is needed just
// for the reading.
std::vector<FlashRecord> stored_records(const py::object& path_argument) {
  // Going through py::str lets a pathlib.Path serve as well as a str. The conversion needs the GIL
  // and so stands before the release.
  std::string path = path_argument.is_none() ? ZORDEV_FLASH_MANAGER::database_path()
                                             : py::str(path_argument).cast<std::string>();
  const py::gil_scoped_release unlocked;
  auto records = load_database(path, &ZORDEV_FLASH_MANAGER::database_file_fault, [&path] {
    return std::make_shared<const std::vector<ZORDEV_SFL_FLASH_INFO>>(
        ZORDEV_FLASH_MANAGER(false, kChainDevices, true, false).read_stored_records(FIO_PATH(path)));
  });
  std::vector<FlashRecord> list;
  // Each entry shares the one vector, so a single record kept by the caller keeps the whole vector
  // alive. The list here is plain C++ and can be built without the GIL; it becomes a Python list
  // after the return.
  for (DWORD slot = 0; slot < records->size(); ++slot)
    list.push_back({std::shared_ptr<const ZORDEV_SFL_FLASH_INFO>(records, records->data() + slot), slot});
  return list;
}

// Shared by to_dict, the equality test and the identification's "record" key, so a change here
// shows in all three.
py::dict record_dict(const FlashRecord& r) {
  py::dict items;
  ZORDEV_PY_ADD_MEMBERS(items, *r.record, ZORDEV_SFL_FLASH_INFO_MEMBERS);
  // What the record cannot carry, as the CLI adds it.
  const std::string complement = ZORDEV_FLASH_COMPLEMENT::bit_of(*r.record);
  // The key is left out when there is no such bit, whereas the property of the same name gives an
  // empty string.
  if (!complement.empty()) items["status_complement"] = text(complement);
  return items;
}

std::string record_repr(const FlashRecord& r) {
  const ZORDEV_SFL_FLASH_INFO& record = *r.record;
  // The size is stored in bits and divided by 8 for display: 134217728 bits are 16777216 bytes,
  // which human_bytes shows as "16 MiB".
  return "FlashRecord(slot=" + std::to_string(r.slot) + ", manufacturer_name=" + repr_of(text(record.manufacturer_name)) +
         ", device_name=" + repr_of(text(record.device_name)) + ", id='" + ZORDEV_FLASH_CHECK::record_id_text(record) +
         "', size='" + human_bytes(record.device_bit_size / 8) + "', asc_voltage=" + repr_of(text(record.asc_voltage)) +
         ")";
}

// Follows Python's rule for negative indexes: with 10 records, -1 becomes 9, while -11 becomes -1
// and is refused.
py::object record_at(const FlashRecords& records, py::ssize_t index) {
  if (index < 0) index += records.count;
  // The exception also ends iteration. FlashRecords defines no __iter__, so a Python for loop
  // calls __getitem__ with 0, 1, 2 and so on until it gets an IndexError.
  if (index < 0 || index >= static_cast<py::ssize_t>(records.count)) throw py::index_error("no record in that slot");
  return py::cast(records.at(static_cast<DWORD>(index)));
}

void bind_record(py::module_& m) {
  py::class_<FlashRecord> record(m, "FlashRecord", R"doc(
One flash record: its 33 members as read-only properties, in member order.

It refers into the database it came from and keeps that alive.
``to_dict()`` gives the members with the keys and values of
``zordev flash match --json``.
)doc");
  // Makes the member properties from the same list that record_dict walks, which keeps the
  // properties and the dict's keys in step.
  ZORDEV_PY_BIND_PROPERTIES(record, ZORDEV_SFL_FLASH_INFO_MEMBERS);
  record
      .def_property_readonly(
          "slot", [](const FlashRecord& r) { return r.slot; },
          "The record's slot in its database (0 is the user-defined flash when there is one).")
      .def_property_readonly(
          "id_text", [](const FlashRecord& r) { return ZORDEV_FLASH_CHECK::record_id_text(*r.record); },
          "The identification the record matches: 'EF 40 18', '9D 13' (memory type not compared), 'silicon 14'.")
      .def_property_readonly(
          "status_complement", [](const FlashRecord& r) { return ZORDEV_FLASH_COMPLEMENT::bit_of(*r.record); },
          "The part's status-register complement (CMP) bit, which inverts its protect patterns when set: "
          "'SR2:6'; '' when it has none.")
      .def_property_readonly(
          "status_complement_note", [](const FlashRecord& r) { return ZORDEV_FLASH_COMPLEMENT::note_of(*r.record); },
          "The complement bit said for people; '' when the part has none.")
      .def("to_dict", &record_dict,
           "The members by name, and status_complement when the part has one, as the CLI's JSON gives them.")
      .def("__repr__", &record_repr)
      .def(
          "__eq__",
          [](const FlashRecord& a, const py::object& other) {
            // The type is tested first, so comparing with another kind of object gives False and
            // does not look for a to_dict. Records are compared by their dicts, so two from
            // different databases can be equal, and the slot held in FlashRecord takes no part.
            return py::isinstance<FlashRecord>(other) && py::cast(a).attr("to_dict")().equal(other.attr("to_dict")());
          },
          "Records are equal when every member is.")
      .attr("__hash__") = py::none();
}

void bind_records(py::module_& m) {
  py::class_<FlashRecords>(m, "FlashRecords", "The records of a loaded database as a read-only sequence, in slot order.")
      .def("__len__", [](const FlashRecords& r) { return r.count; }, "The number of records.")
      .def("__getitem__", &record_at, py::arg("slot"), "The record in a slot (negative slots count from the end).")
      .def(
          "__getitem__",
          [](const FlashRecords& records, const py::slice& slice) {
            // compute clamps the slice to the record count and reports failure with a Python error
            // already set, for example for a step of 0.
            size_t start = 0, stop = 0, step = 0, length = 0;
            if (!slice.compute(records.count, &start, &stop, &step, &length)) throw py::error_already_set();
            py::list items;
            // A negative step is held as a huge unsigned number, and the sum wraps round to the
            // right slot. For [::-1] over 10 records, start is 9 and step stands for -1, so i = 2
            // gives slot 7.
            for (size_t i = 0; i < length; ++i) items.append(records.at(static_cast<DWORD>(start + i * step)));
            return items;
          },
          py::arg("slots"), "The records of a slice, as a list.")
      .def("__repr__", [](const FlashRecords& r) { return "FlashRecords(" + std::to_string(r.count) + " records)"; });
  // Makes isinstance(records, Sequence) true. Registering adds no methods, so Sequence's mixins
  // such as index() and count() do not come with it.
  py::module_::import("collections.abc").attr("Sequence").attr("register")(m.attr("FlashRecords"));
}

using Report = ZORDEV_FLASH_DIAGNOSIS_REPORT;

// The diagnosis's own members: each nearest record a dict, as the CLI's JSON
// holds it; the next step by its name, where the CLI's JSON says it in the
// CLI's words.
using zordev_python::value;
// Returns a list of plain dicts, so the nearest records need no Python class of their own.
py::object value(const std::vector<ZORDEV_FLASH_NEAREST_RECORD>& records) {
  py::list items;
  for (const ZORDEV_FLASH_NEAREST_RECORD& each : records) {
    py::dict record;
    ZORDEV_PY_ADD_MEMBERS(record, each, ZORDEV_FLASH_NEAREST_MEMBERS);
    items.append(record);
  }
  return items;
}
// Gives the short name that programs can compare; next_step_text gives the wording for people.
py::object value(ZORDEV_FLASH_NEXT_STEP step) { return py::str(ZORDEV_FLASH_DIAGNOSIS::step_name(step)); }

void bind_diagnosis(py::module_& m) {
  py::class_<Report> diagnosis(m, "FlashDiagnosis", R"doc(
What identification bytes that match no record say about the flash: a stuck
bus, the maker (flash makers of that first byte, the JEP106 name and bank), a
capacity guess, the nearest records and the next step. ``to_dict()`` has the
keys and values of ``zordev flash match --json`` on a miss, but for
``next_step``: the step's name ("read_again", "enable_setting" or
"define_flash"), which ``next_step_text`` says plainly.
)doc");
  // The value overloads above are defined ahead of the bindings that turn these members into
  // Python objects.
  ZORDEV_PY_BIND_MEMBERS(diagnosis, ZORDEV_FLASH_DIAGNOSIS_MEMBERS);
  diagnosis.def_property_readonly(
      "next_step_text", [](const Report& r) { return text(ZORDEV_FLASH_DIAGNOSIS::step_text(r)); },
      "The next step said plainly.");
  // Shows four of the members; the nearest records go through value, so they appear as dicts.
  diagnosis.def("__repr__", [](const Report& r) {
        return "FlashDiagnosis(id_bytes=" + repr_of(text(r.id_bytes)) + ", maker=" + repr_of(text(r.maker)) +
               ", capacity=" + repr_of(text(r.capacity)) + ", nearest_records=" + repr_of(value(r.nearest_records)) +
               ")";
      });
}

void bind_explanation(py::module_& m) {
  py::class_<ZORDEV_FLASH_MATCH_REPORT> explanation(m, "FlashMatch", R"doc(
How identification bytes select a record: which bytes matched, continuation
codes set aside, and whether the answer is ambiguous between the variants of
a part. ``to_dict()`` has the member names as keys.
)doc");
  ZORDEV_PY_BIND_MEMBERS(explanation, ZORDEV_FLASH_MATCH_MEMBERS);
  // `ambiguous` is written as Python's True or False, since a C++ bool would not print that way.
  explanation.def("__repr__", [](const ZORDEV_FLASH_MATCH_REPORT& r) {
    return "FlashMatch(id_bytes=" + repr_of(text(r.id_bytes)) + ", record=" + repr_of(text(r.record)) +
           ", ambiguous=" + (r.ambiguous ? "True" : "False") + ")";
  });
}

// The keys of `zordev flash identify --json` that are not about its inputs
// (id_from, the dump's path) or its verdict.
py::dict identification_dict(const Identification& found) {
  // The keys depend on the outcome. Both outcomes have id_bytes and found; a miss adds the
  // diagnosis's members at the top level, and a match adds the record, the match report and what
  // the table says.
  py::dict items;
  items["id_bytes"] = text(ZORDEV_ID_BYTES::text(found.id));
  items["found"] = py::bool_(found.match.found);
  if (found.diagnosis) {
    // Goes through the Python to_dict, so the keys are those FlashDiagnosis gives. Its own
    // id_bytes is skipped, because the entry set above must stay.
    for (const auto& [key, item] : py::cast(*found.diagnosis).attr("to_dict")().cast<py::dict>())
      if (py::str(key).cast<std::string>() != "id_bytes") items[key] = item;
    // A miss returns here, before the entries for the table, so a dump given along with it does
    // not show in the dict.
    return items;
  }
  items["record"] = record_dict(found.records.at(found.match.slot));
  items["match"] = py::cast(found.match).attr("to_dict")();
  // One key for each compared member: the member "size" goes under "sfdp_size".
  for (const ZORDEV_FLASH_AGREEMENT& agreement : found.agreements)
    items[text("sfdp_" + agreement.member)] = py::cast(agreement).attr("to_dict")();
  // Present for an ambiguous answer with a dump, even when the list is empty: an empty list says
  // that no variant agrees with the table, a missing key that the question did not arise.
  if (found.sfdp && found.match.ambiguous) items["sfdp_fits_variants"] = value(found.fits_variants);
  if (found.sfdp) items["sfdp_notes"] = value(found.sfdp->notes);
  return items;
}

void bind_identification(py::module_& m) {
  py::class_<ZORDEV_FLASH_AGREEMENT> agreement(m, "FlashAgreement", R"doc(
One member of a record beside what the flash's SFDP table states: size,
erase_sizes, sector_erase, byte4_addressing and the times.
)doc");
  // Supplies the members and the to_dict that identification_dict calls for each agreement.
  ZORDEV_PY_BIND_MEMBERS(agreement, ZORDEV_FLASH_AGREEMENT_MEMBERS);
  agreement.def("__repr__", [](const ZORDEV_FLASH_AGREEMENT& a) {
    return "FlashAgreement(member=" + repr_of(text(a.member)) + ", sfdp=" + repr_of(text(a.sfdp)) +
           ", record=" + repr_of(text(a.record)) + ", agrees=" + (a.agrees ? "True" : "False") + ")";
  });

  py::class_<Identification>(m, "FlashIdentification", R"doc(
What ``Flash.identify`` finds, as ``zordev flash identify`` does: the record
an answer selects and why, and with the flash's SFDP dump each member the
table states against the record. ``to_dict()`` has the keys of
``zordev flash identify --json`` but those about its inputs and its verdict.
)doc")
      .def_property_readonly(
          "found", [](const Identification& i) { return i.match.found; }, "Whether a record matches.")
      .def_property_readonly(
          "record",
          [](const Identification& i) -> py::object {
            // Both branches are made py::object so that the conditional has one type. The record
            // is looked up at each access from the stored slot, which means something just when a
            // record was found.
            return i.match.found ? py::cast(i.records.at(i.match.slot)) : py::object(py::none());
          },
          "The record the answer selects, or None.")
      .def_property_readonly(
          "match", [](const Identification& i) { return i.match; }, "How the answer selects it (FlashMatch).")
      .def_property_readonly(
          "sfdp", [](const Identification& i) { return i.sfdp; }, "The dump's fields (SfdpFields), or None.")
      .def_property_readonly(
          "agreements", [](const Identification& i) { return i.agreements; },
          "Each member the table states against the record (FlashAgreement); empty without a dump or a record.")
      .def_property_readonly(
          "agrees",
          [](const Identification& i) { return i.match.found && ZORDEV_FLASH_IDENTIFY::agrees(i.agreements); },
          "A record matches and its SFDP table (if given) contradicts it in nothing.")
      .def_property_readonly(
          "fits_variants", [](const Identification& i) { return value(i.fits_variants); },
          "For an ambiguous answer, the variants the SFDP table agrees with.")
      .def_property_readonly(
          "diagnosis", [](const Identification& i) { return i.diagnosis; },
          "When no record matches, what the bytes say (FlashDiagnosis); else None.")
      .def("to_dict", &identification_dict, "The findings by the keys of the CLI's JSON.")
      .def("__repr__", [](const Identification& i) {
        // "agrees" also requires a match, as the property does: without one the agreements are
        // empty, and having nothing to contradict must not read as agreement.
        return "FlashIdentification(id_bytes='" + ZORDEV_ID_BYTES::text(i.id) + "', record=" +
               repr_of(text(i.match.record)) + ", agrees=" +
               (i.match.found && ZORDEV_FLASH_IDENTIFY::agrees(i.agreements) ? "True" : "False") + ")";
      });
}

}  // namespace

void bind_flash(py::module_& m) {
  // The result classes are registered before Flash, so that pybind11 can put their Python names
  // into the signatures of the methods that return them.
  bind_record(m);
  bind_records(m);
  bind_diagnosis(m);
  bind_explanation(m);
  bind_identification(m);

  py::class_<Flash>(m, "Flash", R"doc(
A loaded serial flash database: the compiled records with the settings
applied and the user-defined flash (if any) in slot 0. Made by
``zordev.flash()``. One object may be shared by threads.
)doc")
      .def_property_readonly(
          "records", &Flash::records, "The records as loaded, a sequence in slot order.")
      .def_property_readonly(
          "path", [](const Flash& f) { return text(f.path); }, "The compiled database the records were loaded from.")
      .def_property_readonly(
          "definition_refusal", [](const Flash& f) { return text(f.manager->definition_refusal()); },
          "Why the user-defined flash setting gave no flash at this load; '' when unset or taken.")
      .def("match", &Flash::match, py::arg("answer"), py::arg("silicon") = false, R"doc(
The record that the identification bytes map to, or None.

``answer`` is bytes (or any bytes-like object), a list of integers, or text
as the CLI reads it ('EF 40 18', 'EF,40,18', 'EF4018', '0xEF4018',
'ef:40:18'). ``silicon=True`` matches silicon-ID records by a one-byte
silicon ID. A malformed answer raises RefusedValueError (field 'id').
)doc")
      .def(
          "diagnose",
          [](const Flash& f, const py::handle& answer) {
            // `id` owns the bytes and must outlive the call that takes its pointer. The diagnosis
            // is made whether or not a record matches, whereas identify asks for it just on a
            // miss.
            const std::vector<BYTE> id = id_bytes(answer);
            return ZORDEV_FLASH_DIAGNOSIS::diagnose(*f.manager, id.data(), static_cast<DWORD>(id.size()));
          },
          py::arg("answer"), "What the identification bytes say when they match no record (FlashDiagnosis).")
      .def(
          "explain",
          [](const Flash& f, const py::handle& answer, bool silicon) {
            // Unlike match, this returns a report in either case, with `found` telling whether a
            // record was selected.
            const std::vector<BYTE> id = id_bytes(answer);
            return ZORDEV_FLASH_MATCH::explain(*f.manager, silicon, id.data(), static_cast<DWORD>(id.size()));
          },
          py::arg("answer"), py::arg("silicon") = false,
          "How the identification bytes select a record (FlashMatch): which bytes matched, and ambiguity.")
      .def("identify", &identify, py::arg("answer"), py::arg("sfdp") = py::none(), R"doc(
The record a flash's identification bytes select and why, and, with its SFDP
dump (bytes), each member the table states against the record, as
``zordev flash identify`` does (FlashIdentification). A dump no flash gives
raises RefusedValueError (field 'sfdp').
)doc")
      .def(
          "default_record",
          [](const Flash& f, const std::string& name) -> py::object {
            // The manager answers with a pointer into its own array, and the distance from the
            // array's start is the slot: a pointer to the fourth record gives 3. This holds as
            // long as both calls refer to the same array.
            const ZORDEV_SFL_FLASH_INFO* record = f.manager->get_default_flash(name);
            if (record == nullptr) return py::none();
            return py::cast(f.records().at(static_cast<DWORD>(record - f.manager->get_flash_database())));
          },
          py::arg("device_name"), "The default record of a flash name (letter case ignored), or None.")
      .def("__len__", [](const Flash& f) { return f.manager->get_flash_count(); }, "The number of records.")
      .def("__repr__", [](const Flash& f) {
        return "Flash(records=" + std::to_string(f.manager->get_flash_count()) + ", path=" + repr_of(text(f.path)) + ")";
      });

  // db_dir may be given by position; the other arguments must be named.
  m.def("flash", &load_flash, py::arg("db_dir") = py::none(), py::kw_only(), py::arg("settings") = py::none(),
        py::arg("allow") = py::none(), py::arg("user_flash") = py::none(), R"doc(
Loads the serial flash database: <db_dir>/programmer/zor_flash.pcf, the
shipped one when ``db_dir`` is None (or ZOR_DEVICE_DB_DIR when set).

The settings that gate records apply to this load only, whatever other
threads load: ``allow`` lists ini names whose records are enabled
(ZOR_ALLOW_<ini>), ``user_flash`` is the INI string of a user-defined flash
(ZOR_USER_FLASH_DEFINITION; '' for none; one that gives no flash raises
RefusedValueError), ``settings`` any settings by name.
The GIL is released while the file loads. A missing file raises
MissingFileError, a damaged one DamagedFileError.
)doc");

  // Returns a plain list, not a FlashRecords, and involves no Flash object. Its records are of the
  // same class as those of a loaded database, so the two can be compared with ==.
  m.def("stored_flash_records", &stored_records, py::arg("path") = py::none(), R"doc(
Every record stored in a compiled flash database (the shipped one when
``path`` is None), as stored: no setting enables or hides one and no
user-defined flash joins them (``zordev flash list --all``).
)doc");
}

}  // namespace zordev_python
