// Device catalogue: numbering and naming of families, devices and parts.
// Stand-in for the suite's catalogue library; its content is generated from
// data/catalogue/ by zordev_datagen.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_export.h"

enum DEV_FAMILY_ENUM : int {
  DEV_FAMILY_INVALID = 0,
  DEV_FAMILY_GENERIC = 72,
  DEV_FAMILY_MAX = 73,
};

enum DEV_DEVICE_ENUM : int {
  DEV_DEVICE_INVALID = 0,
  DEV_DEVICE_GENERIC = 990,
  DEV_DEVICE_MAX = 991,
};

// Part numbers are plain ints; these are read from the catalogue at run time.
// Real parts run contiguously from DEV_PART_INVALID + 1 up to
// DEV_PART_GENERIC - 1; DEV_PART_MAX is DEV_PART_GENERIC + 1.
ZOR_HOST_API extern const int DEV_PART_INVALID;
ZOR_HOST_API extern const int DEV_PART_GENERIC;
ZOR_HOST_API extern const int DEV_PART_MAX;

// User strings: the display name of a valid value (a part's is its ordering
// part number). An invalid value gives "" (never null).
ZOR_HOST_API const char* dstr_get_user_string(DEV_FAMILY_ENUM family);
ZOR_HOST_API const char* dstr_get_user_string(DEV_DEVICE_ENUM device);
ZOR_HOST_API const char* dstr_get_user_string(int part);

// Name lookups ignore ASCII letter case and do not trim. An unknown name (or a
// null pointer) gives DEV_PART_INVALID / DEV_DEVICE_INVALID.
ZOR_HOST_API int dstr_get_dev_part_enum_by_string(const char* name);
ZOR_HOST_API DEV_DEVICE_ENUM dstr_get_dev_device_enum_by_string(const char* name);
// The family of a family user string; DEV_FAMILY_INVALID for an unknown name.
ZOR_HOST_API DEV_FAMILY_ENUM dstr_get_dev_family_enum_by_string(const char* name);

// Valid families are 1 to 72 (the generic family included), valid devices 1
// to 990 (the generic device included).
ZOR_HOST_API bool dstr_is_valid_dev_family_enum(int family);
ZOR_HOST_API bool dstr_is_valid_dev_device_enum(int device);

class ZOR_HOST_API DEV_PART_MANAGER {
 public:
  DEV_PART_MANAGER();
  ~DEV_PART_MANAGER();
  DEV_PART_MANAGER(const DEV_PART_MANAGER&) = delete;
  DEV_PART_MANAGER& operator=(const DEV_PART_MANAGER&) = delete;

  // DEV_FAMILY_INVALID for an invalid device; DEV_FAMILY_GENERIC for the
  // generic device.
  DEV_FAMILY_ENUM get_family_of(DEV_DEVICE_ENUM device) const;
  // DEV_DEVICE_INVALID for an invalid part; DEV_DEVICE_GENERIC for the generic
  // part.
  DEV_DEVICE_ENUM get_device_of(int part) const;

  // Fills `parts` (cleared first) with the catalogue's parts in part order that
  // pass every criterion, and returns true when at least one did. A criterion
  // text it does not know matches no part.
  //   family           family user string, or "ANY" (case ignored)
  //   device, package, speed, temperature   "ANY" (case ignored) or an exact
  //                    device name / package code / speed grade / temperature
  //                    grade letter of the part's ordering part number
  //   production_only  true: only production parts; false: only
  //                    engineering-sample parts
  //   active_only      true: only parts still orderable; false: only retired
  //                    parts
  // So the four combinations of the two flags split the real parts into four
  // disjoint sets.
  //   include_generic  true: the generic part is appended as a last candidate
  //   status           "any", or "production" / "es" / "active" / "retired"
  //                    (case ignored), a further restriction
  bool filter_part_list(std::vector<int>* parts, const std::string& family,
                        const std::string& device, const std::string& package,
                        const std::string& speed, const std::string& temperature,
                        bool production_only, bool active_only,
                        bool include_generic, const std::string& status) const;
};
