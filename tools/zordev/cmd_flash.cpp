// zordev flash (generate | list | match | define): the serial flash database.
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "source_checks.h"
#include "zordev/host/host_fio.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using zordev_cli::EXIT_FOUND;
using zordev_cli::EXIT_NOT_FOUND;
using zordev_cli::EXIT_USAGE;

// The chain the queries map: one device.
constexpr DWORD kChainDevices = 1;

template <typename T>
nlohmann::ordered_json json_value(const T& member) {
  if constexpr (std::is_same_v<T, BYTE>)
    return static_cast<unsigned>(member);
  else
    return member;
}

template <typename T>
std::string plain_value(const T& member) {
  if constexpr (std::is_same_v<T, std::string>)
    return member;
  else
    return std::to_string(static_cast<unsigned long>(member));
}

nlohmann::ordered_json record_json(const ZORDEV_SFL_FLASH_INFO& record) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
#define ZORDEV_CLI_JSON_MEMBER(type, name) document[#name] = json_value(record.name);
  ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_CLI_JSON_MEMBER)
#undef ZORDEV_CLI_JSON_MEMBER
  return document;
}

void print_plain(const ZORDEV_SFL_FLASH_INFO& record) {
#define ZORDEV_CLI_PLAIN_MEMBER(type, name) std::printf("%s = %s\n", #name, plain_value(record.name).c_str());
  ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_CLI_PLAIN_MEMBER)
#undef ZORDEV_CLI_PLAIN_MEMBER
}

// "20,BA,19": hexadecimal bytes separated by commas, with or without "0x".
bool parse_id_bytes(const std::string& text, std::vector<BYTE>* bytes) {
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.size() < 2 || item[0] != '0' || (item[1] != 'x' && item[1] != 'X')) item = "0x" + item;
    unsigned long long value = 0;
    if (!zordev_cli::parse_number(item, &value) || value > 0xFF) return false;
    bytes->push_back(static_cast<BYTE>(value));
    if (comma == std::string::npos) return bytes->size() <= 255;
    start = comma + 1;
  }
}

void add_generate(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand("generate", "Compile a Flash Info CSV into a compiled flash database");
  auto source = std::make_shared<std::string>();
  auto target = std::make_shared<std::string>();
  command->add_option("SOURCE.csv", *source, "Flash Info CSV")->required();
  command->add_option("TARGET.pcf", *target, "Compiled flash database to write")->required();
  command->callback([&status, source, target] {
    status = zordev_cli::check_generate_paths(*source, *target);
    if (status != EXIT_FOUND) return;
    ZORDEV_FLASH_MANAGER(false, kChainDevices, true, false).generate_flash_database(FIO_PATH(*source), FIO_PATH(*target));
  });
}

void add_list(CLI::App& group, int& status) {
  CLI::App* command =
      group.add_subcommand("list", "The records as loaded: settings applied, the user-defined flash first");
  auto json = std::make_shared<bool>(false);
  command->add_flag("--json", *json, "Print one JSON document");
  command->callback([&status, json] {
    const ZORDEV_FLASH_MANAGER manager(false, kChainDevices, false, false);
    const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot) {
      if (*json) {
        document.push_back(record_json(records[slot]));
        continue;
      }
      if (slot > 0) std::printf("\n");
      print_plain(records[slot]);
    }
    if (*json) std::printf("%s\n", document.dump(2).c_str());
    status = EXIT_FOUND;
  });
}

void add_match(CLI::App& group, int& status) {
  CLI::App* command =
      group.add_subcommand("match", "The record that identification bytes map to (device 0 of a one-device chain)");
  auto text = std::make_shared<std::string>();
  auto silicon = std::make_shared<bool>(false);
  auto json = std::make_shared<bool>(false);
  command->add_option("ID_BYTES", *text, "Identification bytes in hexadecimal, e.g. 20,BA,19")->required();
  command->add_flag("--silicon", *silicon, "Match silicon-ID records by a silicon ID");
  command->add_flag("--json", *json, "Print one JSON document");
  command->callback([&status, text, silicon, json] {
    std::vector<BYTE> id;
    if (!parse_id_bytes(*text, &id)) {
      std::fprintf(stderr, "zordev: ID_BYTES must be hexadecimal bytes separated by commas, not '%s'\n",
                   text->c_str());
      status = EXIT_USAGE;
      return;
    }
    ZORDEV_FLASH_MANAGER manager(false, kChainDevices, false, false);
    if (!manager.flash_id_database_mapping(*silicon, 0, id.data(), static_cast<DWORD>(id.size()))) {
      std::fprintf(stderr, "zordev: no flash record matches %s\n", text->c_str());
      status = EXIT_NOT_FOUND;
      return;
    }
    const ZORDEV_SFL_FLASH_INFO& record = manager.get_flash_database()[manager.get_flash_mapping_index(0, false)];
    if (*json)
      std::printf("%s\n", record_json(record).dump(2).c_str());
    else
      print_plain(record);
    status = EXIT_FOUND;
  });
}

void add_define(CLI::App& group, int& status) {
  CLI::App* command = group.add_subcommand(
      "define", "The interactive dialogue that prints the INI string of ZOR_USER_FLASH_DEFINITION");
  command->callback([&status] {
    ZORDEV_FLASH_MANAGER(false, kChainDevices, true, false).gen_flash_ini();
    status = EXIT_FOUND;
  });
}

void add_flash_commands(CLI::App& app, int& status) {
  CLI::App* group = app.add_subcommand("flash", "Generate, list and match the serial flash database");
  group->require_subcommand(1);
  add_generate(*group, status);
  add_list(*group, status);
  add_match(*group, status);
  add_define(*group, status);
}

const bool registered = zordev_cli::register_group("flash", add_flash_commands);

}  // namespace
