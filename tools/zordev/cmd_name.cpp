// zordev name OP NAME | opn ... | enum ...: the naming services of the library
// (name grammar, ordering part numbers, enumerated names).
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "output.h"
#include "suggest.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_device_grammar_mgr.h"
#include "zordev/zordev_mgr.h"

namespace {

using zordev_cli::kExitFound;
using zordev_cli::kExitNotFound;
using zordev_cli::kExitUsage;
using Grammar = ZORDEV_DEVICE_GRAMMAR_MGR;

// Prints a found text; an empty one is "not found".
int print_text(const std::string& text, const std::string& what, const std::string& input) {
  if (text.empty()) {
    std::fprintf(stderr, "zordev: no %s for '%s'\n", what.c_str(), gen_echo_text(input).c_str());
    return kExitNotFound;
  }
  zordev_cli::print_line(text);
  return kExitFound;
}

// A false is an answer like true, so both return kExitFound; scripts must read the printed word,
// not the exit code.
int print_bool(bool value) {
  zordev_cli::print_line(value ? "true" : "false");
  return kExitFound;
}

// The device must be known to the catalogue: the library reports an unknown
// one as an internal error, which on the command line is just "not found".
std::string part_from_device(const std::string& name) {
  // The empty string returned here is turned into kExitNotFound by print_text.
  if (dstr_get_dev_device_enum_by_string(name.c_str()) == DEV_DEVICE_INVALID) return "";
  return ZORDEV_MGR::get_part_name_from_dev(name);
}

using TextOp = std::function<std::string(const std::string&)>;
using BoolOp = std::function<bool(const std::string&)>;

// The keys are the words accepted as OP. Functions that take just the name are entered directly,
// while the two lambdas fix the extra bool arguments so that they fit the same signature.
const std::map<std::string, TextOp>& text_ops() {
  static const std::map<std::string, TextOp> ops = {
      {"package", [](const std::string& n) { return Grammar::get_package_name(n, true); }},
      {"programmer", [](const std::string& n) { return Grammar::get_zor_name(n, false, true); }},
      {"part-pcf", Grammar::get_zor_part_pcf},
      {"family-pcf", Grammar::get_zor_family_pcf},
      {"device-part-pcf", Grammar::get_dev_part_pcf},
      {"device-family-pcf", Grammar::get_dev_family_pcf},
      {"pcf-family-pcf", Grammar::get_pcf_family_pcf},
      {"pcf-device", Grammar::get_pcf_device},
      {"family", Grammar::get_family},
      {"full-name", ZORDEV_MGR::get_possible_full_name},
      {"part-from-device", part_from_device},
      {"part-from-pcf", ZORDEV_MGR::get_part_name_from_pcf},
  };
  return ops;
}

const std::map<std::string, BoolOp>& bool_ops() {
  static const std::map<std::string, BoolOp> ops = {
      {"use-full-name", Grammar::use_full_name},
      {"use-package-name", Grammar::use_package_name},
  };
  return ops;
}

// Joins the keys of both maps for the check on OP, so a new entry in either map is accepted
// without a change here. A key must not appear in both maps, since the text operation would hide
// the other.
std::vector<std::string> op_names() {
  std::vector<std::string> names;
  for (const auto& op : text_ops()) names.push_back(op.first);
  for (const auto& op : bool_ops()) names.push_back(op.first);
  return names;
}

}  // namespace

// With --format: the conversion, the name and the result as one record
// (a predicate's result a boolean); else the result alone on one line.
int print_conversion(const zordev_cli::FormatOption& format, const std::string& op, const std::string& name) {
  // Before the grammar is asked: its trace goes to stderr.
  zordev_cli::Output out(format.format());
  const auto text = text_ops().find(op);
  if (!format.given())
    return text != text_ops().end() ? print_text(text->second(name), op, name) : print_bool(bool_ops().at(op)(name));
  zordev_cli::Record record{zordev_cli::plain_field("conversion", op),
                            zordev_cli::plain_field("name", zordev_cli::json_text(name))};
  if (text == text_ops().end()) {
    record.push_back({"result", bool_ops().at(op)(name), bool_ops().at(op)(name) ? "true" : "false"});
  } else {
    const std::string result = text->second(name);
    if (result.empty()) return print_text(result, op, name);
    record.push_back(zordev_cli::plain_field("result", zordev_cli::json_text(result)));
  }
  out.record(record);
  return kExitFound;
}

void zordev_cli::add_name_commands(CLI::App& name_group, int& status) {
  CLI::App* command = &name_group;
  command->footer(
      "The result alone on one line; with --format, a record of the conversion, the name and the result.\n"
      "Example: zordev name programmer QZ7Y114R31C6");
  auto op = std::make_shared<std::string>();
  auto name = std::make_shared<std::string>();
  command->add_option("OP", *op, "Conversion")->required()->check(zordev_cli::choice_of("conversion", op_names()));
  command->add_option("NAME", *name, "Name to convert (quote it to keep blanks)")->required();
  const auto format = std::make_shared<zordev_cli::FormatOption>(*command, zordev_cli::Format::Kv);
  command->callback([&status, op, name, format] { status = print_conversion(*format, *op, *name); });
}

namespace {

// A number argument; a malformed one is a usage error.
bool number_argument(const std::string& text, unsigned long long limit, unsigned long long* value, int& status) {
  if (zordev_cli::parse_number(text, value) && *value <= limit) return true;
  std::fprintf(stderr, "zordev: '%s' is not a number in range\n", gen_echo_text(text).c_str());
  status = kExitUsage;
  return false;
}

int print_number(unsigned long long value, unsigned long long none, const char* format, const std::string& input) {
  if (value == none) {
    std::fprintf(stderr, "zordev: no ordering part number for '%s'\n", gen_echo_text(input).c_str());
    return kExitNotFound;
  }
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  zordev_cli::print_line(text);
  return kExitFound;
}

}  // namespace

void zordev_cli::add_opn_commands(CLI::App& opn_group, int& status) {
  CLI::App* group = &opn_group;
  group->require_subcommand(1);
  auto argument = std::make_shared<std::string>();

  CLI::App* name = group->add_subcommand("name", "The ordering part number of an OPN enumeration");
  name->add_option("ENUM", *argument, "OPN enumeration (decimal or 0x hex)")->required();
  name->footer("Example: zordev opn name 0");
  name->callback([&status, argument] {
    const zordev_cli::Output diverted(zordev_cli::Format::Kv);
    unsigned long long value = 0;
    if (number_argument(*argument, 0xFFFFFFFFull, &value, status))
      status = print_text(ZORDEV_MGR::get_opn(static_cast<DWORD>(value)), "ordering part number", *argument);
  });

  CLI::App* enumeration = group->add_subcommand("enum", "The OPN enumeration of a part name");
  enumeration->add_option("NAME", *argument, "Part name")->required();
  enumeration->footer("Example: zordev opn enum QZ7Y114R31C6");
  enumeration->callback([&status, argument] {
    const zordev_cli::Output diverted(zordev_cli::Format::Kv);
    status = print_number(ZORDEV_MGR::get_opn_enum(*argument), INVALID_DWORD, "%llu", *argument);
  });

  CLI::App* hash = group->add_subcommand("hash", "The 48-bit OPN hash of a part name");
  hash->add_option("NAME", *argument, "Part name")->required();
  hash->footer("Example: zordev opn hash QZ7Y114R31C6");
  hash->callback([&status, argument] {
    const zordev_cli::Output diverted(zordev_cli::Format::Kv);
    status = print_number(ZORDEV_MGR::get_opn_hash(*argument), ~0ull, "0x%llx", *argument);
  });

  CLI::App* from_hash = group->add_subcommand("from-hash", "The part name of an OPN hash");
  from_hash->add_option("HASH", *argument, "OPN hash (0x hex or decimal)")->required();
  from_hash->footer("Example: zordev opn from-hash 0xb0c01cf0019c");
  from_hash->callback([&status, argument] {
    const zordev_cli::Output diverted(zordev_cli::Format::Kv);
    unsigned long long value = 0;
    if (number_argument(*argument, ~0ull, &value, status))
      status = print_text(ZORDEV_MGR::get_opn_from_hash(value), "part", *argument);
  });
}

namespace {

// The keys are both the KIND words offered to the user and the lookup for the callbacks, so a new
// entry reaches the name and value subcommands together.
const std::map<std::string, ZOR_ENUM_TYPE>& enum_kinds() {
  static const std::map<std::string, ZOR_ENUM_TYPE> kinds = {
      {"block", ZOR_ENUM_TYPE_BLOCK},
      {"flash-region", ZOR_ENUM_TYPE_FLASH_REGION},
      {"option-bit", ZOR_ENUM_TYPE_OPTION_BIT},
      {"setting", ZOR_ENUM_TYPE_SETTING},
  };
  return kinds;
}

// The supported names of a kind: its values from 1 on.
std::vector<std::string> enum_names(ZOR_ENUM_TYPE kind) {
  std::vector<std::string> names;
  std::string name;
  for (DWORD value = 1; ZORDEV_MGR::zor_check_type_enum_supported(kind, value, &name); ++value) names.push_back(name);
  return names;
}

}  // namespace

void zordev_cli::add_enum_commands(CLI::App& enum_group, int& status) {
  CLI::App* group = &enum_group;
  group->require_subcommand(1);
  auto kind = std::make_shared<std::string>();
  auto argument = std::make_shared<std::string>();
  std::vector<std::string> kind_names;
  for (const auto& entry : enum_kinds()) kind_names.push_back(entry.first);

  CLI::App* name = group->add_subcommand("name", "The name of a supported value");
  name->add_option("KIND", *kind, "Kind")->required()->check(zordev_cli::choice_of("kind", kind_names));
  name->add_option("VALUE", *argument, "Value (decimal or 0x hex)")->required();
  name->footer("Example: zordev enum name flash-region 5");
  name->callback([&status, kind, argument] {
    const zordev_cli::Output diverted(zordev_cli::Format::Kv);
    unsigned long long value = 0;
    if (!number_argument(*argument, 0xFFFFFFFFull, &value, status)) return;
    std::string text;
    const bool found = ZORDEV_MGR::zor_check_type_enum_supported(enum_kinds().at(*kind), static_cast<DWORD>(value), &text);
    status = print_text(found ? text : "", *kind + " name", *argument);
  });

  CLI::App* value = group->add_subcommand("value", "The value of a supported name");
  value->add_option("KIND", *kind, "Kind")->required()->check(zordev_cli::choice_of("kind", kind_names));
  value->add_option("NAME", *argument, "Name (case ignored)")->required();
  value->footer("Example: zordev enum value flash-region CFM0");
  value->callback([&status, kind, argument] {
    const zordev_cli::Output diverted(zordev_cli::Format::Kv);
    DWORD number = 0;
    if (!ZORDEV_MGR::zor_check_type_name_supported(enum_kinds().at(*kind), *argument, &number)) {
      const std::string hint = zordev_cli::choices_hint(*argument, enum_names(enum_kinds().at(*kind)));
      std::fprintf(stderr, "zordev: no %s value for '%s'%s\n", kind->c_str(), gen_echo_text(*argument).c_str(), hint.c_str());
      status = kExitNotFound;
      return;
    }
    zordev_cli::print_line(std::to_string(number));
    status = kExitFound;
  });
}
