// zordev catalogue (family|device|part) NAME_OR_NUMBER [--format F]: one entry of
// the device catalogue with its family and device relations.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue_keys.h"
#include "cli.h"
#include "output.h"
#include "zordev/host/dev_catalogue.h"

namespace {

using zordev_cli::kExitFound;
using zordev_cli::kExitNotFound;

using zordev_cli::json_text;
using zordev_cli::plain_field;
using Members = zordev_cli::Record;

// The devices are found by scanning the whole device range and asking for each one's family, so
// they come out in number order, and a family without devices gives an empty array.
Members family_members(int family) {
  const DEV_PART_MANAGER parts;
  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  for (int device = DEV_DEVICE_INVALID + 1; device < DEV_DEVICE_MAX; ++device)
    if (parts.get_family_of(static_cast<DEV_DEVICE_ENUM>(device)) == family)
      devices.push_back(json_text(dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(device))));
  return {plain_field("number", family),
          plain_field("name", json_text(dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family)))),
          plain_field("devices", devices)};
}

// Looks one step up for the family and scans the part range for the parts, keeping those whose
// device is this one.
Members device_members(int device) {
  const DEV_PART_MANAGER catalogue;
  const DEV_FAMILY_ENUM family = catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(device));
  nlohmann::ordered_json parts = nlohmann::ordered_json::array();
  for (int part = DEV_PART_INVALID + 1; part < DEV_PART_MAX; ++part)
    if (catalogue.get_device_of(part) == device) parts.push_back(json_text(dstr_get_user_string(part)));
  return {plain_field("number", device),
          plain_field("name", json_text(dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(device)))),
          plain_field("family", static_cast<int>(family)),
          plain_field("family_name", json_text(dstr_get_user_string(family))),
          plain_field("parts", parts)};
}

// The family is reached through the device, so the two relations shown come from the same chain:
// part to device, then device to family.
Members part_members(int part) {
  const DEV_PART_MANAGER catalogue;
  const DEV_DEVICE_ENUM device = catalogue.get_device_of(part);
  const DEV_FAMILY_ENUM family = catalogue.get_family_of(device);
  return {plain_field("number", part),
          plain_field("name", json_text(dstr_get_user_string(part))),
          plain_field("device", static_cast<int>(device)),
          plain_field("device_name", json_text(dstr_get_user_string(device))),
          plain_field("family", static_cast<int>(family)),
          plain_field("family_name", json_text(dstr_get_user_string(family)))};
}

// What differs between the three lookup commands; add_kind builds each command from one of these.
struct Kind {
  // A reference to one of the function-local static descriptors, so a copied Kind stays valid for
  // the whole run.
  const zordev_cli::CatalogueKind& key;
  const char* help;
  // Called only with a number that resolve_catalogue_value accepted, so it does no range check of
  // its own.
  Members (*members)(int);
  const char* example;
};

void add_kind(CLI::App& group, int& status, const Kind& kind) {
  CLI::App* command = group.add_subcommand(kind.key.what, kind.help);
  // CLI11 writes the parsed value into this string after add_kind has returned. The callback holds
  // a share of the pointer, which keeps the string alive until then.
  auto text = std::make_shared<std::string>();
  command->add_option("NAME_OR_NUMBER", *text, "Catalogue name (case ignored) or number")->required();
  const auto format = std::make_shared<zordev_cli::FormatOption>(*command, zordev_cli::Format::Kv);
  command->footer(std::string("Example: zordev catalogue ") + kind.key.what + " " + kind.example);
  // The kind is captured by value because callers pass a temporary; status is captured by
  // reference and must outlive the parse.
  command->callback([&status, kind, text, format] {
    zordev_cli::Output out(format->format());
    const int value = zordev_cli::resolve_catalogue_value(kind.key, *text);
    if (value == kind.key.invalid) {
      std::fprintf(stderr, "zordev: %s\n", zordev_cli::not_in_catalogue(kind.key, *text).c_str());
      status = kExitNotFound;
      return;
    }
    out.record(kind.members(value));
    status = kExitFound;
  });
}

// ---- catalogue list

// The devices of each family and the parts of each device, in number order.
struct Tree {
  // Indexed directly by family number; a family without devices has an empty inner vector.
  std::vector<std::vector<int>> devices;  // by family
  std::vector<std::vector<int>> parts;    // by device
};

// Sorts the catalogue into groups with one pass over the devices and one over the parts, so the
// listings need no scan per row.
Tree catalogue_tree() {
  const DEV_PART_MANAGER catalogue;
  Tree tree{std::vector<std::vector<int>>(DEV_FAMILY_MAX), std::vector<std::vector<int>>(DEV_DEVICE_MAX)};
  for (int device = DEV_DEVICE_INVALID + 1; device < DEV_DEVICE_MAX; ++device) {
    const int family = catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(device));
    // The bounds check protects the index: a device whose family lies outside the valid range is
    // left out of the tree, and so out of the listings and the totals.
    if (family > DEV_FAMILY_INVALID && family < DEV_FAMILY_MAX) tree.devices[family].push_back(device);
  }
  for (int part = DEV_PART_INVALID + 1; part < DEV_PART_MAX; ++part) {
    const int device = catalogue.get_device_of(part);
    // The same guard for parts, against the device range.
    if (device > DEV_DEVICE_INVALID && device < DEV_DEVICE_MAX) tree.parts[device].push_back(part);
  }
  return tree;
}

// One line of a list: number, name and how many it holds (or what it
// belongs to).
struct Listing {
  // Runs parallel to summary.rows: add_row appends one entry to each, so both must be filled
  // through it.
  std::vector<Members> records;
  zordev_cli::Summary summary;
};

// The table cells are the fields' own texts in field order, so the headers a listing sets must
// name the same columns in the same order.
void add_row(Listing& listing, const Members& members) {
  std::vector<std::string> cells;
  for (const auto& field : members) cells.push_back(field.text);
  listing.summary.rows.push_back(cells);
  listing.records.push_back(members);
}

Listing families(const Tree& tree) {
  Listing listing{{}, {{"number", "family", "devices", "parts"}, {}}};
  for (int family = DEV_FAMILY_INVALID + 1; family < DEV_FAMILY_MAX; ++family) {
    // Summed over the family's devices: two devices with 3 and 5 parts give 8.
    size_t parts = 0;
    for (const int device : tree.devices[family]) parts += tree.parts[device].size();
    add_row(listing, {plain_field("number", family),
                      plain_field("family", json_text(dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family)))),
                      plain_field("devices", tree.devices[family].size()), plain_field("parts", parts)});
  }
  return listing;
}

// The family indexes the tree unchecked, so the caller must have resolved it to a valid number
// first.
Listing devices(const Tree& tree, int family) {
  Listing listing{{}, {{"number", "device", "parts"}, {}}};
  for (const int device : tree.devices[family])
    add_row(listing, {plain_field("number", device),
                      plain_field("device", json_text(dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(device)))),
                      plain_field("parts", tree.parts[device].size())});
  return listing;
}

// Like devices(), this needs a device number already known to be in range.
Listing parts(const Tree& tree, int device) {
  Listing listing{{}, {{"number", "part"}, {}}};
  for (const int part : tree.parts[device])
    add_row(listing, {plain_field("number", part), plain_field("part", json_text(dstr_get_user_string(part)))});
  return listing;
}

void add_list(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand(
      "list", "The families; with --family the devices of one, with --device the parts of one");
  auto family = std::make_shared<std::string>();
  auto device = std::make_shared<std::string>();
  command->add_option("--family", *family, "A family's devices: its name (case ignored) or number");
  command->add_option("--device", *device, "A device's parts: its name (case ignored) or number")->excludes("--family");
  const auto format = std::make_shared<zordev_cli::FormatOption>(*command, zordev_cli::Format::Table);
  command->footer("Example: zordev catalogue list --family QZSERIES");
  command->callback([&status, command, family, device, format] {
    zordev_cli::Output out(format->format());
    // Counting the option instead of testing its text keeps an option given with an empty value
    // apart from one left out: the former goes through the lookup, the latter lists the families.
    const bool by_family = command->count("--family") > 0;
    const bool by_device = command->count("--device") > 0;
    // With neither option the family kind is only a placeholder, whose invalid value fills in for
    // a number that is not used.
    const zordev_cli::CatalogueKind& kind = by_device ? zordev_cli::device_kind() : zordev_cli::family_kind();
    const int value = by_family || by_device ? zordev_cli::resolve_catalogue_value(kind, by_device ? *device : *family)
                                             : kind.invalid;
    // The flags are tested as well because the value is also kind.invalid when no option was
    // given, which is no error.
    if ((by_family || by_device) && value == kind.invalid) {
      std::fprintf(stderr, "zordev: %s\n", zordev_cli::not_in_catalogue(kind, by_device ? *device : *family).c_str());
      status = kExitNotFound;
      return;
    }
    const Tree tree = catalogue_tree();
    // At most one flag is set, since --device excludes --family; with none, the listing covers the
    // families themselves.
    const Listing listing = by_device ? parts(tree, value) : by_family ? devices(tree, value) : families(tree);
    out.list(listing.records, listing.summary);
    status = kExitFound;
  });
}

}  // namespace

void zordev_cli::add_catalogue_commands(CLI::App& group, int& status) {
  // A bare "zordev catalogue" is a usage error: exactly one subcommand must follow.
  group.require_subcommand(1);
  add_list(group, status);
  // The braces build a temporary Kind, which add_kind's callback copies.
  add_kind(group, status, {family_kind(), "A family and its devices", family_members, "QZSERIES"});
  add_kind(group, status, {device_kind(), "A device, its family and its parts", device_members, "QZ7Y_D1"});
  add_kind(group, status, {part_kind(), "A part, its device and family", part_members, "QZ7Y114R31C6"});
}
