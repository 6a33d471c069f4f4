// Device catalogue: lookups over the generated tables (dev_catalogue_tables).
#include "zordev/host/dev_catalogue.h"

#include <string>
#include <vector>

#include "zordev/host/dev_catalogue_tables.h"
#include "zordev/host/host_gen.h"

using zor_catalogue::kDevices;
using zor_catalogue::kFamilies;
using zor_catalogue::kParts;
using zor_catalogue::PartRow;

namespace {

// FNV-1a of the text with its ASCII case folded, so that names equal after
// gen_ascii_toupper hash equal.
QWORD folded_hash(const char* text) {
  QWORD hash = 0xcbf29ce484222325ull;
  for (; *text != 0; ++text) hash = (hash ^ gen_ascii_folded(*text)) * 0x100000001b3ull;
  return hash;
}

// Upper-cased name -> value, for the rows [first, count) of one table. Open
// addressing over the values, each slot with the hash of its upper-cased
// name, the names folded as they are read: building allocates two arrays and
// no string, which a process that asks for one name would otherwise pay for
// every row. The first row of a name stays.
class NameIndex {
 public:
  template <typename Row>
  NameIndex(const Row* rows, int first, int count) : m_names(static_cast<size_t>(count), nullptr) {
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(count)) size *= 2;
    m_slots.assign(size, Slot{0, kEmpty});
    for (int value = first; value < count; ++value) {
      m_names[static_cast<size_t>(value)] = rows[value].name;
      const QWORD hash = folded_hash(rows[value].name);
      Slot& slot = m_slots[slot_of(rows[value].name, hash)];
      if (slot.value == kEmpty) slot = {hash, value};
    }
  }

  int find(const char* name, int invalid) const {
    if (name == nullptr) return invalid;
    const int value = m_slots[slot_of(name, folded_hash(name))].value;
    return value == kEmpty ? invalid : value;
  }

 private:
  static constexpr int kEmpty = -1;
  struct Slot {
    QWORD hash;
    int value;
  };

  // The position of the name's slot, or of the empty slot where it goes.
  size_t slot_of(const char* name, QWORD hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
      const Slot& slot = m_slots[at];
      if (slot.value == kEmpty ||
          (slot.hash == hash && gen_stricmp(m_names[static_cast<size_t>(slot.value)], name) == 0))
        return at;
    }
  }

  std::vector<const char*> m_names;  // by value
  std::vector<Slot> m_slots;
};

// Built once, on first use, each table's on its own; a function-local static
// is initialised thread-safely.
const NameIndex& family_index() {
  static const NameIndex index{kFamilies, 1, DEV_FAMILY_MAX};
  return index;
}

const NameIndex& device_index() {
  static const NameIndex index{kDevices, 1, DEV_DEVICE_MAX};
  return index;
}

const NameIndex& part_index() {
  static const NameIndex index{kParts, DEV_PART_INVALID + 1, DEV_PART_MAX};
  return index;
}

bool is_any(const std::string& criterion) { return gen_stricmp(criterion.c_str(), "ANY") == 0; }

bool matches(const std::string& criterion, const char* value) {
  return is_any(criterion) || gen_stricmp(criterion.c_str(), value) == 0;
}

bool status_allows(const std::string& status, const PartRow& row) {
  const char* text = status.c_str();
  if (gen_stricmp(text, "any") == 0) return true;
  if (gen_stricmp(text, "production") == 0) return row.production;
  if (gen_stricmp(text, "es") == 0) return !row.production;
  if (gen_stricmp(text, "active") == 0) return row.active;
  if (gen_stricmp(text, "retired") == 0) return !row.active;
  return false;
}

bool is_real_part(int part) { return part > DEV_PART_INVALID && part < DEV_PART_GENERIC; }

}  // namespace

const char* dstr_get_user_string(DEV_FAMILY_ENUM family) {
  return dstr_is_valid_dev_family_enum(family) ? kFamilies[family].name : "";
}

const char* dstr_get_user_string(DEV_DEVICE_ENUM device) {
  return dstr_is_valid_dev_device_enum(device) ? kDevices[device].name : "";
}

const char* dstr_get_user_string(int part) {
  return part > DEV_PART_INVALID && part < DEV_PART_MAX ? kParts[part].name : "";
}

int dstr_get_dev_part_enum_by_string(const char* name) {
  return part_index().find(name, DEV_PART_INVALID);
}

DEV_DEVICE_ENUM dstr_get_dev_device_enum_by_string(const char* name) {
  return static_cast<DEV_DEVICE_ENUM>(device_index().find(name, DEV_DEVICE_INVALID));
}

DEV_FAMILY_ENUM dstr_get_dev_family_enum_by_string(const char* name) {
  return static_cast<DEV_FAMILY_ENUM>(family_index().find(name, DEV_FAMILY_INVALID));
}

bool dstr_is_valid_dev_family_enum(int family) { return family > DEV_FAMILY_INVALID && family < DEV_FAMILY_MAX; }

bool dstr_is_valid_dev_device_enum(int device) { return device > DEV_DEVICE_INVALID && device < DEV_DEVICE_MAX; }

DEV_PART_MANAGER::DEV_PART_MANAGER() = default;
DEV_PART_MANAGER::~DEV_PART_MANAGER() = default;

DEV_FAMILY_ENUM DEV_PART_MANAGER::get_family_of(DEV_DEVICE_ENUM device) const {
  return dstr_is_valid_dev_device_enum(device) ? static_cast<DEV_FAMILY_ENUM>(kDevices[device].family)
                                               : DEV_FAMILY_INVALID;
}

DEV_DEVICE_ENUM DEV_PART_MANAGER::get_device_of(int part) const {
  return part > DEV_PART_INVALID && part < DEV_PART_MAX ? static_cast<DEV_DEVICE_ENUM>(kParts[part].device)
                                                        : DEV_DEVICE_INVALID;
}

bool DEV_PART_MANAGER::filter_part_list(std::vector<int>* parts, const std::string& family,
                                        const std::string& device, const std::string& package,
                                        const std::string& speed, const std::string& temperature,
                                        bool production_only, bool active_only, bool include_generic,
                                        const std::string& status) const {
  if (parts == nullptr) return false;
  parts->clear();
  for (int part = DEV_PART_INVALID + 1; is_real_part(part); ++part) {
    const PartRow& row = kParts[part];
    if (row.production != production_only || row.active != active_only) continue;
    if (!matches(family, kFamilies[kDevices[row.device].family].name)) continue;
    if (!matches(device, kDevices[row.device].name)) continue;
    if (!matches(package, row.package_code) || !matches(speed, row.speed)) continue;
    if (!matches(temperature, row.temperature) || !status_allows(status, row)) continue;
    parts->push_back(part);
  }
  if (include_generic) parts->push_back(DEV_PART_GENERIC);
  return !parts->empty();
}
