/*
 * Turns what the user typed into a catalogue number for a family, device or part, and words the
 * message for text that names none. Each kind is one constant descriptor holding bounds, an
 * invalid value and two lookup functions, so the shared functions work from the descriptor and
 * need no case per kind. A caller resolves the text first, compares the result with kind.invalid,
 * and asks for the message only when they are equal.
 */
#include "catalogue_keys.h"

#include "cli.h"
#include "suggest.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_gen.h"

namespace zordev_cli {

namespace {

// These wrappers give the enum-typed catalogue functions the plain int signatures that the
// function pointers in CatalogueKind require.
int family_by_name(const char* name) { return dstr_get_dev_family_enum_by_string(name); }
int device_by_name(const char* name) { return dstr_get_dev_device_enum_by_string(name); }
const char* family_name(int value) { return dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(value)); }
const char* device_name(int value) { return dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(value)); }
const char* part_name(int value) { return dstr_get_user_string(value); }

}  // namespace

const CatalogueKind& family_kind() {
  static const CatalogueKind kind{"family", DEV_FAMILY_INVALID + 1, DEV_FAMILY_MAX, DEV_FAMILY_INVALID,
                                  family_by_name, family_name};
  return kind;
}

const CatalogueKind& device_kind() {
  static const CatalogueKind kind{"device", DEV_DEVICE_INVALID + 1, DEV_DEVICE_MAX, DEV_DEVICE_INVALID,
                                  device_by_name, device_name};
  return kind;
}

const CatalogueKind& part_kind() {
  // The part bounds are read from the catalogue at run time.
  static const CatalogueKind kind{"part", DEV_PART_INVALID + 1, DEV_PART_MAX, DEV_PART_INVALID,
                                  dstr_get_dev_part_enum_by_string, part_name};
  return kind;
}

int resolve_catalogue_value(const CatalogueKind& kind, const std::string& text) {
  unsigned long long number = 0;
  if (!parse_number(text, &number)) return kind.by_name(text.c_str());
  // Compared as unsigned long long before narrowing: 4294967297 is refused here, while a cast to
  // int first could wrap it to 1.
  const bool in_range = number >= static_cast<unsigned long long>(kind.first) &&
                        number < static_cast<unsigned long long>(kind.limit);
  return in_range ? static_cast<int>(number) : kind.invalid;
}

std::vector<std::string> catalogue_names(const CatalogueKind& kind) {
  std::vector<std::string> names;
  for (int value = kind.first; value < kind.limit; ++value) names.push_back(kind.name_of(value));
  return names;
}

std::string not_in_catalogue(const CatalogueKind& kind, const std::string& text) {
  unsigned long long number = 0;
  // A numeric text gets the valid range instead of similar names; limit is exclusive, so the
  // highest number shown is limit - 1.
  if (parse_number(text, &number))
    return std::string("no ") + kind.what + " " + text + " in the catalogue: its numbers run from " +
           std::to_string(kind.first) + " to " + std::to_string(kind.limit - 1);
  return std::string("no ") + kind.what + " '" + gen_echo_text(text) + "' in the catalogue" +
         choices_hint(text, catalogue_names(kind));
}

}  // namespace zordev_cli
