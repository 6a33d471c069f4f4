// The module's exception classes and the translation of the bindings' C++
// failures into them. The library's internal-error report throws
// ZorInternalError (the handler the tests use), so a report unwinds to the
// binding and becomes zordev.InternalError instead of ending the interpreter.
#include <cerrno>
#include <utility>

#include "binding.h"
#include "zordev/host/host_msg.h"

namespace zordev_python {

// The message joins path and reason. The failed check and its place in the source stay out of it
// and reach Python as attributes through translate.
DamagedFile::DamagedFile(const std::string& path, const std::string& reason, const std::string& condition,
                         const std::string& file, int line)
    : std::runtime_error("cannot load " + path + ": " + reason),
      path(path),
      reason(reason),
      condition(condition),
      file(file),
      line(line) {}

// translate does not use this message for the Python exception, which is worded like an OSError
// instead.
MissingFile::MissingFile(const std::string& path) : std::runtime_error(path + " does not exist"), path(path) {}

// The base class is initialised before the members, so the message is composed while field, reason
// and refusals are still whole; the moves come after. The first refusal is the message, and
// "field: reason" stands in when the list is empty.
RefusedValue::RefusedValue(std::string field, std::string reason, std::vector<std::string> refusals)
    : std::runtime_error(refusals.empty() ? field + ": " + reason : refusals.front()),
      field(std::move(field)),
      reason(std::move(reason)),
      refusals(std::move(refusals)) {}

LockTimeout::LockTimeout(const std::string& path, const std::string& message)
    : std::runtime_error(message), path(path) {}

// Does not return: it throws a RefusedValue whose field and reason come from the first refusal,
// while the full list goes along untouched. An empty list is reported as field "value", reason
// "refused".
void refuse(const std::vector<std::string>& refusals) {
  // "device 2: asc_voltage: give ..." or "asc_voltage: give ...".
  std::string first = refusals.empty() ? std::string("value: refused") : refusals.front();
  // Drops the device prefix so that the field name comes first. "device 2: asc_voltage: give it"
  // has its first ": " at index 8, and the text from index 10 on is "asc_voltage: give it".
  if (first.starts_with("device ")) {
    const size_t colon = first.find(": ");
    if (colon != std::string::npos) first = first.substr(colon + 2);
  }
  const size_t colon = first.find(": ");
  // Without a ": " there is no field to name, so the field is empty and the whole text is the
  // reason.
  if (colon == std::string::npos) throw RefusedValue("", first, refusals);
  // Splits at the first ": " alone, so a reason may contain further ones.
  throw RefusedValue(first.substr(0, colon), first.substr(colon + 2), refusals);
}

namespace {

// The classes, made once at import; the module keeps them alive.
struct Classes {
  py::object error;
  py::object internal;
  py::object damaged;
  py::object missing;
  py::object refused;
  py::object lock_timeout;
};

// bind_errors fills this one object and translate reads it, so both have to go through this
// function.
Classes& classes() {
  static Classes* made = new Classes();  // never destroyed: the interpreter owns the objects
  return *made;
}

// Creates the class under its dotted name, from which Python takes the module part, and stores it
// in the module. The returned object is a second reference, kept in Classes for translate.
py::object make_class(py::module_& m, const char* name, py::tuple bases, const char* doc) {
  const std::string qualified = std::string("zordev.") + name;
  // The call returns a new reference, so it is stolen; borrowing it would leak one count.
  py::object made = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr));
  if (!made) throw py::error_already_set();
  m.attr(name) = made;
  return made;
}

// Raises an instance of `cls` with the message and the attributes given.
void set_error(const py::object& cls, const std::string& message,
               std::initializer_list<std::pair<const char*, py::object>> attributes) {
  // The instance is made here, not left to PyErr_SetObject, because the attributes must be on it
  // before it is raised.
  py::object instance = cls(message);
  for (const auto& [name, value] : attributes) instance.attr(name) = value;
  PyErr_SetObject(cls.ptr(), instance.ptr());
}

// pybind11 calls this with a C++ exception that left a binding. One that no handler below catches
// leaves this function again, and pybind11 passes it to the next translator.
void translate(std::exception_ptr failure) {
  const Classes& c = classes();
  try {
    std::rethrow_exception(failure);
  } catch (const DamagedFile& e) {
    set_error(c.damaged, e.what(),
              {{"path", text(e.path)}, {"reason", text(e.reason)}, {"condition", text(e.condition)},
               {"file", text(e.file)}, {"line", py::int_(e.line)}});
  } catch (const MissingFile& e) {
    // As OSError words it: "[Errno 2] No such file or directory: 'PATH'".
    py::object instance = c.missing(ENOENT, "No such file or directory", text(e.path));
    // The three arguments above set errno, strerror and filename as OSError does. `path` is set as
    // well, so that callers find it under the same name as on the other file errors.
    instance.attr("path") = text(e.path);
    PyErr_SetObject(c.missing.ptr(), instance.ptr());
  } catch (const RefusedValue& e) {
    py::list refusals;
    for (const std::string& refusal : e.refusals) refusals.append(text(refusal));
    set_error(c.refused, e.what(), {{"field", text(e.field)}, {"reason", text(e.reason)}, {"refusals", refusals}});
  } catch (const LockTimeout& e) {
    set_error(c.lock_timeout, e.what(), {{"path", text(e.path)}});
  } catch (const Failure& e) {
    set_error(c.error, e.what(), {});
  } catch (const ZorInternalError& e) {
    // The message reads "condition (file:line)", and the parts are given again as attributes so
    // that callers need not parse it.
    set_error(c.internal, e.condition() + " (" + e.file() + ":" + std::to_string(e.line()) + ")",
              {{"condition", text(e.condition())}, {"module", text(e.module())}, {"file", text(e.file())},
               {"line", py::int_(e.line())}});
  }
}

}  // namespace

void bind_errors(py::module_& m) {
  Classes& c = classes();
  // Made first, because the classes below take c.error as a base.
  c.error = make_class(m, "Error", py::make_tuple(py::handle(PyExc_Exception)),
                       "Base class of every failure of the zordev module.");
  c.internal = make_class(m, "InternalError", py::make_tuple(c.error),
                          "The library's internal-error report: a broken expectation.\n\n"
                          "Attributes: condition (the failed check's text), module, file, line.");
  c.damaged = make_class(m, "DamagedFileError", py::make_tuple(c.error),
                         "A database or settings file the library refuses.\n\n"
                         "Attributes: path, reason (why, as far as the file's header tells), condition (the\n"
                         "library's failed check), file, line.");
  // The second base lets callers catch the failure as Python's own FileNotFoundError too, and
  // supplies the errno and filename handling that translate relies on. RefusedValueError and
  // LockTimeoutError pair with ValueError and TimeoutError in the same way.
  c.missing = make_class(m, "MissingFileError", py::make_tuple(c.error, py::handle(PyExc_FileNotFoundError)),
                         "A database file that does not exist. Attribute: path.");
  c.refused = make_class(m, "RefusedValueError", py::make_tuple(c.error, py::handle(PyExc_ValueError)),
                         "A value refused by the library's rules.\n\n"
                         "Attributes: field (of the first fault), reason, refusals (every fault, as\n"
                         "'field: reason', prefixed 'device N: ' when several devices are defined).");
  c.lock_timeout = make_class(m, "LockTimeoutError", py::make_tuple(c.error, py::handle(PyExc_TimeoutError)),
                              "The settings file's lock was not had in the time allowed. Attribute: path.");
  // Registered once the classes exist, since translate raises instances of them.
  py::register_exception_translator(translate);
  // From here on an internal-error report is thrown as an exception, which translate turns into
  // InternalError.
  MSG_INTERNAL_ERROR::set_handler(throwing_report_handler());
}

}  // namespace zordev_python
