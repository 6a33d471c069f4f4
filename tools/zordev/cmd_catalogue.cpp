// zordev catalogue (family|device|part) NAME_OR_NUMBER [--json]: one entry of
// the device catalogue with its family and device relations.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue_keys.h"
#include "cli.h"
#include "zordev/host/dev_catalogue.h"

namespace {

using zordev_cli::EXIT_FOUND;
using zordev_cli::EXIT_NOT_FOUND;

// Member name and value, printed in order; numbers stay numbers in JSON.
using Members = std::vector<std::pair<std::string, nlohmann::json>>;

Members family_members(int family) {
  const DEV_PART_MANAGER parts;
  nlohmann::json devices = nlohmann::json::array();
  for (int device = DEV_DEVICE_INVALID + 1; device < DEV_DEVICE_MAX; ++device)
    if (parts.get_family_of(static_cast<DEV_DEVICE_ENUM>(device)) == family)
      devices.push_back(dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(device)));
  return {{"number", family},
          {"name", dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family))},
          {"devices", devices}};
}

Members device_members(int device) {
  const DEV_PART_MANAGER catalogue;
  const DEV_FAMILY_ENUM family = catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(device));
  nlohmann::json parts = nlohmann::json::array();
  for (int part = DEV_PART_INVALID + 1; part < DEV_PART_MAX; ++part)
    if (catalogue.get_device_of(part) == device) parts.push_back(dstr_get_user_string(part));
  return {{"number", device},
          {"name", dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(device))},
          {"family", static_cast<int>(family)},
          {"family_name", dstr_get_user_string(family)},
          {"parts", parts}};
}

Members part_members(int part) {
  const DEV_PART_MANAGER catalogue;
  const DEV_DEVICE_ENUM device = catalogue.get_device_of(part);
  const DEV_FAMILY_ENUM family = catalogue.get_family_of(device);
  return {{"number", part},
          {"name", dstr_get_user_string(part)},
          {"device", static_cast<int>(device)},
          {"device_name", dstr_get_user_string(device)},
          {"family", static_cast<int>(family)},
          {"family_name", dstr_get_user_string(family)}};
}

std::string plain(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_array()) return value.dump();
  std::string text;
  for (const auto& item : value) text += (text.empty() ? "" : " ") + plain(item);
  return text;
}

void print(const Members& members, bool json) {
  if (json) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [name, value] : members) document[name] = value;
    std::printf("%s\n", document.dump(2).c_str());
    return;
  }
  for (const auto& [name, value] : members) std::printf("%s = %s\n", name.c_str(), plain(value).c_str());
}

struct Kind {
  const zordev_cli::CatalogueKind& key;
  const char* help;
  Members (*members)(int);
};

void add_kind(CLI::App& group, int& status, const Kind& kind) {
  CLI::App* command = group.add_subcommand(kind.key.what, kind.help);
  auto text = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  command->add_option("NAME_OR_NUMBER", *text, "Catalogue name (case ignored) or number")->required();
  command->add_flag("--json", *json, "Print one JSON document");
  command->callback([&status, kind, text, json] {
    const int value = zordev_cli::resolve_catalogue_value(kind.key, *text);
    if (value == kind.key.invalid) {
      std::fprintf(stderr, "zordev: no %s '%s' in the catalogue\n", kind.key.what, text->c_str());
      status = EXIT_NOT_FOUND;
      return;
    }
    print(kind.members(value), *json);
    status = EXIT_FOUND;
  });
}

void add_catalogue_commands(CLI::App& app, int& status) {
  CLI::App* group = app.add_subcommand("catalogue", "Look up a family, device or part of the device catalogue");
  group->require_subcommand(1);
  add_kind(*group, status, {zordev_cli::family_kind(), "A family and its devices", family_members});
  add_kind(*group, status, {zordev_cli::device_kind(), "A device, its family and its parts", device_members});
  add_kind(*group, status, {zordev_cli::part_kind(), "A part, its device and family", part_members});
}

const bool registered = zordev_cli::register_group("catalogue", add_catalogue_commands);

}  // namespace
