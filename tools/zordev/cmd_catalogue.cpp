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

struct Kind {
  const zordev_cli::CatalogueKind& key;
  const char* help;
  Members (*members)(int);
  const char* example;
};

void add_kind(CLI::App& group, int& status, const Kind& kind) {
  CLI::App* command = group.add_subcommand(kind.key.what, kind.help);
  auto text = std::make_shared<std::string>();
  command->add_option("NAME_OR_NUMBER", *text, "Catalogue name (case ignored) or number")->required();
  const auto format = std::make_shared<zordev_cli::FormatOption>(*command, zordev_cli::Format::Kv);
  command->footer(std::string("Example: zordev catalogue ") + kind.key.what + " " + kind.example);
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

}  // namespace

void zordev_cli::add_catalogue_commands(CLI::App& group, int& status) {
  group.require_subcommand(1);
  add_kind(group, status, {family_kind(), "A family and its devices", family_members, "QZSERIES"});
  add_kind(group, status, {device_kind(), "A device, its family and its parts", device_members, "QZ7Y_D1"});
  add_kind(group, status, {part_kind(), "A part, its device and family", part_members, "QZ7Y114R31C6"});
}
