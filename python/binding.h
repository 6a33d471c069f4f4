// What the parts of the zordev Python module share: the failures the
// bindings throw in C++ (translated into the module's exception classes once
// the GIL is held again), the settings lock that keeps a load's settings its
// own, and the conversions of texts and byte arguments.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "zordev/host/host_cfg.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_msg.h"
#include "zordev/host/host_types.h"
#include "zordev/zordev_sfdp.h"

namespace zordev_python {

namespace py = pybind11;

// ---- Failures, thrown in C++ (possibly without the GIL) ----

// A database file the library refuses: why (as far as its header tells),
// and the library's report of the failed check.
struct DamagedFile : std::runtime_error {
  DamagedFile(const std::string& path, const std::string& reason, const std::string& condition,
              const std::string& file, int line);
  std::string path;
  std::string reason;
  std::string condition;
  std::string file;
  int line;
};

// A file that is not there.
struct MissingFile : std::runtime_error {
  explicit MissingFile(const std::string& path);
  std::string path;
};

// A value the library or a definition's rules refuse: the first fault's
// field and reason, and every fault as the library words it.
struct RefusedValue : std::runtime_error {
  RefusedValue(std::string field, std::string reason, std::vector<std::string> refusals);
  std::string field;
  std::string reason;
  std::vector<std::string> refusals;
};

// The settings file's lock was not had in the time allowed.
struct LockTimeout : std::runtime_error {
  LockTimeout(const std::string& path, const std::string& message);
  std::string path;
};

// Any other failure the library states in words (a write that failed).
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A RefusedValue from the library's "field: reason" texts (each possibly
// prefixed "device N: ").
[[noreturn]] void refuse(const std::vector<std::string>& refusals);

// Creates the exception classes and registers the translators; installs the
// library report handler that throws.
void bind_errors(py::module_& m);

// ---- Settings ----

// Loads read the settings overlay; one that applies settings of its own holds
// the lock alone, so that no other load sees them and its own are not changed
// under it. Loads without settings of their own share it.
std::shared_mutex& settings_lock();

// Settings by name applied for one scope under the exclusive lock, or none
// under the shared lock; restored when the scope ends. Take it without the
// GIL.
class LoadSettings {
 public:
  explicit LoadSettings(const std::map<std::string, std::string>& settings);
  ~LoadSettings();
  LoadSettings(const LoadSettings&) = delete;
  LoadSettings& operator=(const LoadSettings&) = delete;

 private:
  std::unique_lock<std::shared_mutex> m_exclusive;
  std::shared_lock<std::shared_mutex> m_shared;
  std::vector<std::unique_ptr<ScopedSetting>> m_applied;
};

// The settings of a load: `settings` by name, ZOR_ALLOW_<ini> on for each of
// `allow`, and the named directories when given.
std::map<std::string, std::string> load_settings(const py::object& settings, const py::object& allow,
                                                 const std::map<std::string, py::object>& named);

void bind_settings(py::module_& m);

// ---- Conversions ----

// A Python text of the library's bytes: UTF-8 where they are, else Latin-1
// (as the CLI's JSON reads them), so that nothing is lost or refused.
py::str text(const std::string& bytes);

// A member's value as Python holds it: texts (as text() reads them), flags as
// bool, numbers as int, lists as lists. The same values as the CLI's JSON.
template <typename T>
py::object value(const T& member) {
  if constexpr (std::is_same_v<T, std::string>) {
    return text(member);
  } else if constexpr (std::is_same_v<T, bool>) {
    return py::bool_(member);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>> || std::is_same_v<T, std::vector<DWORD>>) {
    py::list items;
    for (const auto& item : member) items.append(value(item));
    return items;
  } else {
    return py::int_(member);
  }
}

// The record a bound object shows: itself, unless an overload says otherwise.
template <typename Record>
const Record& record_of(const Record& record) {
  return record;
}

// Binds each member of MEMBERS (an X-macro list, X(type, name)) of the
// record that record_of(object) gives as a read-only property of the
// py::class_ `cls`.
#define ZORDEV_PY_BIND_PROPERTIES(cls, MEMBERS)                            \
  do {                                                                     \
    auto& bound_ = cls;                                                    \
    using Object_ = typename std::decay_t<decltype(bound_)>::type;         \
    MEMBERS(ZORDEV_PY_MEMBER_PROPERTY)                                     \
  } while (false)
#define ZORDEV_PY_MEMBER_PROPERTY(type, name) \
  bound_.def_property_readonly(               \
      #name, [](const Object_& object) { return value(record_of(object).name); }, "The " #name " member.");

// Adds each member of MEMBERS of `record` to the py::dict `items` by name.
#define ZORDEV_PY_ADD_MEMBERS(items, record, MEMBERS) \
  do {                                                \
    auto& items_ = items;                             \
    const auto& record_ = record;                     \
    MEMBERS(ZORDEV_PY_MEMBER_ITEM)                    \
  } while (false)
#define ZORDEV_PY_MEMBER_ITEM(type, name) items_[#name] = value(record_.name);

// The properties and a to_dict() with them all.
#define ZORDEV_PY_BIND_MEMBERS(cls, MEMBERS)                                                    \
  do {                                                                                          \
    ZORDEV_PY_BIND_PROPERTIES(cls, MEMBERS);                                                    \
    using Bound_ = typename std::decay_t<decltype(cls)>::type;                                  \
    (cls).def(                                                                                  \
        "to_dict",                                                                              \
        [](const Bound_& object) {                                                              \
          py::dict items;                                                                       \
          ZORDEV_PY_ADD_MEMBERS(items, record_of(object), MEMBERS);                             \
          return items;                                                                         \
        },                                                                                      \
        "The members by name, as the CLI's JSON gives them.");                                  \
  } while (false)

// "16 MiB", "512 B": a size as people read it.
std::string human_bytes(unsigned long long bytes);

// The Python text of repr(value) of a member, for __repr__.
std::string repr_of(const py::object& value);

// Runs a database load and turns the library's report of it into
// MissingFile or DamagedFile of `path`; `fault(path)` says why the file
// cannot be loaded ("" when its header does not tell).
template <typename Load>
auto load_database(const std::string& path, std::string (*fault)(FIO_PATH), Load&& load) -> decltype(load()) {
  try {
    return load();
  } catch (const ZorInternalError& report) {
    if (!FIO_FILE_SYSTEM::exists(path.c_str())) throw MissingFile(path);
    const std::string reason = fault(FIO_PATH(path));
    throw DamagedFile(path, reason.empty() ? report.condition() : reason, report.condition(), report.file(),
                      report.line());
  }
}

// Identification bytes of any form the CLI reads, bytes-like objects, or a
// sequence of integers 0 to 255; RefusedValue("id", ...) otherwise.
std::vector<BYTE> id_bytes(const py::handle& answer);

// The bytes of a bytes-like object (a dump); RefusedValue(field, ...) for
// anything else or more than 32-bit sizes allow.
std::vector<BYTE> dump_bytes(const py::handle& dump, const char* field);

// The fields of an SFDP dump (bytes-like); RefusedValue("sfdp", ...) for a
// dump no flash gives.
ZORDEV_SFDP_FIELDS parse_sfdp(const py::handle& dump);

// ---- The parts ----

void bind_flash(py::module_& m);
void bind_sfdp(py::module_& m);
void bind_devinfo(py::module_& m);
void bind_naming(py::module_& m);
void bind_settings_file(py::module_& m);

}  // namespace zordev_python
