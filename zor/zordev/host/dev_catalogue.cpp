// Device catalogue: lookups over the generated tables (dev_catalogue_tables).
#include "zordev/host/dev_catalogue.h"

#include <algorithm>
#include <string>
#include <vector>

#include "zordev/host/dev_catalogue_tables.h"
#include "zordev/host/host_gen.h"

using zor_catalogue::kDevices;
using zor_catalogue::kFamilies;
using zor_catalogue::kParts;
using zor_catalogue::NameOrder;
using zor_catalogue::PartRow;
using zor_catalogue::text;

namespace {

// The row value whose name equals `name` ignoring ASCII case (the first row
// of that name), or `invalid`: a search of the generated name order.
template <typename Row>
int find_by_name(const Row* rows, const NameOrder& order, const char* name, int invalid) {
  // Null is answered here, before the search, so it never reaches gen_stricmp.
  if (name == nullptr) return invalid;
  const int* const end = order.values + order.count;
  // Binary search over row numbers, not rows: each probe goes through rows[value] to its name. The
  // comparison has to be gen_stricmp because the generated order was sorted by it; under any other
  // ordering the search could miss names that are present.
  const int* const found = std::lower_bound(order.values, end, name, [rows](int value, const char* wanted) {
    return gen_stricmp(text(rows[value].name), wanted) < 0;
  });
  // lower_bound only gives the first name not below the wanted one, so equality is still to be
  // checked. The end test comes first because a name beyond the last entry leaves nothing to
  // dereference.
  return found != end && gen_stricmp(text(rows[*found].name), name) == 0 ? *found : invalid;
}

bool is_any(const std::string& criterion) { return gen_stricmp(criterion.c_str(), "ANY") == 0; }

// An empty criterion is no wildcard: it equals only an empty value, so package "" picks the parts
// that carry no package code.
bool matches(const std::string& criterion, const char* value) {
  return is_any(criterion) || gen_stricmp(criterion.c_str(), value) == 0;
}

// An unknown or empty status falls through to false and so rejects every row. The local `text`
// hides the catalogue's text() inside this function.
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
  return dstr_is_valid_dev_family_enum(family) ? text(kFamilies[family].name) : "";
}

const char* dstr_get_user_string(DEV_DEVICE_ENUM device) {
  return dstr_is_valid_dev_device_enum(device) ? text(kDevices[device].name) : "";
}

// A plain int selects this overload, so a family or device number must be cast to its enum first
// or it is looked up as a part. The bound is DEV_PART_MAX, which lets the generic part have a name
// too.
const char* dstr_get_user_string(int part) {
  return part > DEV_PART_INVALID && part < DEV_PART_MAX ? text(kParts[part].name) : "";
}

int dstr_get_dev_part_enum_by_string(const char* name) {
  return find_by_name(kParts, zor_catalogue::kPartsByName, name, DEV_PART_INVALID);
}

DEV_DEVICE_ENUM dstr_get_dev_device_enum_by_string(const char* name) {
  return static_cast<DEV_DEVICE_ENUM>(find_by_name(kDevices, zor_catalogue::kDevicesByName, name, DEV_DEVICE_INVALID));
}

DEV_FAMILY_ENUM dstr_get_dev_family_enum_by_string(const char* name) {
  return static_cast<DEV_FAMILY_ENUM>(
      find_by_name(kFamilies, zor_catalogue::kFamiliesByName, name, DEV_FAMILY_INVALID));
}

bool dstr_is_valid_dev_family_enum(int family) { return family > DEV_FAMILY_INVALID && family < DEV_FAMILY_MAX; }

bool dstr_is_valid_dev_device_enum(int device) { return device > DEV_DEVICE_INVALID && device < DEV_DEVICE_MAX; }

DEV_PART_MANAGER::DEV_PART_MANAGER() = default;
DEV_PART_MANAGER::~DEV_PART_MANAGER() = default;

DEV_FAMILY_ENUM DEV_PART_MANAGER::get_family_of(DEV_DEVICE_ENUM device) const {
  return dstr_is_valid_dev_device_enum(device) ? static_cast<DEV_FAMILY_ENUM>(kDevices[device].family)
                                               : DEV_FAMILY_INVALID;
}

// An invalid part gives DEV_DEVICE_INVALID, which get_family_of turns into DEV_FAMILY_INVALID, so
// the two calls can be chained without a check between them.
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
    // Both flags are compared for equality, so false does not mean "either": a retired production
    // part passes only with true, false.
    if (row.production != production_only || row.active != active_only) continue;
    // A part row has no family of its own; it is reached through the part's device.
    if (!matches(family, text(kFamilies[kDevices[row.device].family].name))) continue;
    if (!matches(device, text(kDevices[row.device].name))) continue;
    if (!matches(package, text(row.package_code)) || !matches(speed, text(row.speed))) continue;
    // Status narrows what the flags left, so production_only with "es" leaves no real part.
    if (!matches(temperature, text(row.temperature)) || !status_allows(status, row)) continue;
    parts->push_back(part);
  }
  // The generic part skips every criterion, so with this flag the result is true even when no real
  // part matched.
  if (include_generic) parts->push_back(DEV_PART_GENERIC);
  return !parts->empty();
}
