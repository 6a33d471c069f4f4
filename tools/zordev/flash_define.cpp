// zordev flash define: the options' answers are gathered by field name and
// handed to the library, which checks them with the dialogue's own rules and
// prints nothing; the INI string goes to stdout, everything else to stderr.
#include "flash_define.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli.h"
#include "output.h"
#include "source_checks.h"
#include "suggest.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_sfdp.h"

namespace zordev_cli {
namespace {

// A manager that loads nothing serves the definition.
ZORDEV_FLASH_MANAGER definer() { return ZORDEV_FLASH_MANAGER(false, 1, true, false); }

// Returns the status as well as printing, so a caller can end with `return usage(...)`.
int usage(const std::string& message) {
  std::fprintf(stderr, "zordev: %s\n", message.c_str());
  return kExitUsage;
}

// A JSON value as the text typed at the dialogue: strings as they are,
// numbers as their digits, true and false as Y and N.
bool answer_text(const nlohmann::json& value, std::string& text) {
  // Fractions, null, arrays and objects have no typed form and are refused. Numbers come out in
  // decimal: 16 gives "16".
  if (value.is_string())
    text = value.get<std::string>();
  else if (value.is_boolean())
    text = value.get<bool>() ? "Y" : "N";
  else if (value.is_number_integer() || value.is_number_unsigned())
    text = value.dump();
  else
    return false;
  return true;
}

// The field names an answer may have: one per question, and the 4-byte
// addressing an answer may ask for.
std::vector<std::string> field_names() {
  std::vector<std::string> names;
  for (const ZORDEV_FLASH_QUESTION& question : ZORDEV_FLASH_MANAGER::definition_questions())
    names.push_back(question.field);
  names.push_back("byte4_addressing");
  return names;
}

bool is_field(const std::string& name) {
  const std::vector<std::string> names = field_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool answers_of(const nlohmann::json& object, ZORDEV_FLASH_ANSWERS& answers, std::vector<std::string>& refusals,
                const std::string& prefix) {
  if (!object.is_object()) {
    refusals.push_back(prefix + "a device is a JSON object of answers by field name");
    return false;
  }
  const size_t refused_before = refusals.size();
  for (const auto& [field, value] : object.items()) {
    std::string text;
    if (!is_field(field))
      refusals.push_back(prefix + unknown_word("field", field, field_names()));
    else if (answer_text(value, text))
      answers[field] = text;
    else
      refusals.push_back(prefix + field + ": give a string, a whole number, true or false");
  }
  return refusals.size() == refused_before;
}

// Answers need two levels (an array of objects); a value deeper than this is
// dropped as it is read and the document refused, so that nothing walks a
// nesting without end on the stack.
constexpr int kMostJsonDepth = 8;

nlohmann::json::parser_callback_t depth_bound(bool& too_deep) {
  return [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth <= kMostJsonDepth) return true;
    too_deep = true;
    return false;
  };
}

// "at line 1, column 15: syntax error ...", one readable line.
std::string parse_error_text(const nlohmann::json::parse_error& error) {
  constexpr size_t kMostEcho = 160;
  const std::string what = error.what();
  const size_t at = what.find("at line ");
  return at == std::string::npos ? "at byte " + std::to_string(error.byte) : gen_echo_text(what.substr(at), kMostEcho);
}

// The devices of a --from file: one object or an array of objects.
bool devices_from_file(const std::string& path, std::vector<ZORDEV_FLASH_ANSWERS>& devices,
                       std::vector<std::string>& refusals, int& status) {
  // Answers for three devices take a few KiB.
  constexpr QWORD kLargestAnswers = QWORD{1} << 20;
  std::vector<BYTE> bytes;
  if (!read_whole_file(path, kLargestAnswers, "a file of answers", bytes)) {
    status = kExitInternalError;
    return false;
  }
  bool too_deep = false;
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes.begin(), bytes.end(), depth_bound(too_deep));
  } catch (const nlohmann::json::parse_error& error) {
    refusals.push_back(path + " is not JSON: " + parse_error_text(error));
    return false;
  }
  if (too_deep) {
    refusals.push_back(path + " is nested too deep: answers are one object or an array of objects, not more than " +
                       std::to_string(kMostJsonDepth) + " levels");
    return false;
  }
  const bool many = document.is_array();
  if (many && document.size() > ZORDEV_FLASH_MANAGER::MAX_USER_FLASH_DEFINITIONS) {
    refusals.push_back(path + " defines " + std::to_string(document.size()) + " devices; at most " +
                       std::to_string(ZORDEV_FLASH_MANAGER::MAX_USER_FLASH_DEFINITIONS));
    return false;
  }
  const nlohmann::json objects = many ? document : nlohmann::json::array({document});
  bool ok = !objects.empty();
  if (!ok) refusals.push_back(path + " defines no device");
  for (size_t i = 0; i < objects.size(); ++i) {
    devices.emplace_back();
    ok = answers_of(objects[i], devices.back(), refusals, many ? "device " + std::to_string(i + 1) + ": " : "") && ok;
  }
  return ok;
}

// "65536 bytes for memory_density_mbit: no whole number of its unit (128 KiB), ...".
std::string unheld_text(const ZORDEV_SFDP_UNHELD& size) {
  return std::to_string(size.bytes) + " bytes for " + size.field + ": no whole number of its unit (" +
         human_bytes(size.unit_bytes) + "), which the record cannot hold";
}

bool answers_from_sfdp(const FlashDefineOptions& options, ZORDEV_FLASH_ANSWERS& answers,
                       std::vector<ZORDEV_SFDP_DEFAULT>& defaults, std::vector<std::string>& refusals, int& status) {
  std::vector<BYTE> dump;
  if (!read_whole_file(options.sfdp, ZORDEV_SFDP::LARGEST_DUMP, "an SFDP dump", dump)) {
    status = kExitInternalError;
    return false;
  }
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  if (!ZORDEV_SFDP::parse(dump.data(), static_cast<DWORD>(dump.size()), fields, refusal)) {
    refusals.push_back(options.sfdp + ": " + refusal);
    return false;
  }
  ZORDEV_SFDP_DEFINITION definition =
      ZORDEV_SFDP::definition(fields, options.id.data(), static_cast<DWORD>(options.id.size()));
  answers = std::move(definition.answers);
  defaults = std::move(definition.defaults);
  for (const std::string& field : fields.not_given) std::fprintf(stderr, "zordev: SFDP does not give %s\n", field.c_str());
  for (const ZORDEV_SFDP_UNHELD& size : definition.unheld)
    std::fprintf(stderr, "zordev: SFDP gives %s\n", unheld_text(size).c_str());
  for (const std::string& note : fields.notes) std::fprintf(stderr, "zordev: SFDP quirk: %s\n", note.c_str());
  return true;
}

// The defaults of the fields no option gave.
void print_defaults_kept(const std::vector<ZORDEV_SFDP_DEFAULT>& defaults, const std::vector<std::string>& overridden) {
  for (const ZORDEV_SFDP_DEFAULT& taken : defaults)
    if (std::find(overridden.begin(), overridden.end(), taken.field) == overridden.end())
      std::fprintf(stderr, "zordev: default %s = %s: %s\n", taken.field.c_str(), taken.value.c_str(),
                   taken.reason.c_str());
}

// --name and --set over the answers of one device; the fields they give in
// `overridden`.
int apply_overrides(const FlashDefineOptions& options, ZORDEV_FLASH_ANSWERS& answers,
                    std::vector<std::string>& overridden) {
  if (options.name_given) {
    const size_t comma = options.name.find(',');
    if (comma == std::string::npos || options.name.find(',', comma + 1) != std::string::npos)
      return usage("--name takes MAKER,DEVICE, not '" + gen_echo_text(options.name) + "'");
    answers["manufacturer_name"] = options.name.substr(0, comma);
    answers["device_name"] = options.name.substr(comma + 1);
    overridden = {"manufacturer_name", "device_name"};
  }
  std::vector<std::string> set_fields;
  for (const std::string& set : options.sets) {
    const size_t equals = set.find('=');
    if (equals == std::string::npos || equals == 0)
      return usage("--set takes FIELD=VALUE, not '" + gen_echo_text(set) + "'");
    const std::string field = set.substr(0, equals);
    if (!is_field(field)) return usage("--set: " + unknown_word("field", field, field_names()));
    for (const std::string& earlier : set_fields)
      if (earlier == field) return usage("--set gives " + field + " twice");
    set_fields.push_back(field);
    overridden.push_back(field);
    answers[field] = set.substr(equals + 1);
  }
  return kExitFound;
}

// ---- the dialogue: the library's questions, asked again until answered

// One answer per line, blanks around it dropped; false at the end of input.
bool read_answer(const std::string& question, std::string& answer) {
  prompt(question);
  std::string line;
  if (!read_answer_line(line)) return false;
  answer = gen_remove_leading_and_trailing_white_spaces(line);
  return true;
}

// "Invalid input: 'FF' is not 1 to FE (hex)", and what is accepted when the
// reason does not say it.
std::string refusal_line(const std::string& answer, const std::string& reason, const std::string& accepted) {
  const std::string given = answer.empty() ? "no answer" : "'" + gen_echo_text(answer) + "'";
  const bool says_range = reason.starts_with("not ") && reason != "not a number";
  if (says_range) return "Invalid input: " + given + " is " + reason;
  if (reason.starts_with("not ") || reason.starts_with("empty"))
    return "Invalid input: " + given + " is " + reason + "; give " + accepted;
  if (reason.starts_with("holds")) return "Invalid input: " + given + " " + reason + "; give " + accepted;
  return "Invalid input: " + reason;
}

// How many devices; 0 at the end of input.
DWORD ask_count() {
  for (;;) {
    std::string answer;
    if (!read_answer("Number of 3rd party flash to define (max 3) : ", answer)) return 0;
    unsigned long long count = 0;
    if (parse_number(answer, &count) && count >= 1 && count <= ZORDEV_FLASH_MANAGER::MAX_USER_FLASH_DEFINITIONS)
      return static_cast<DWORD>(count);
    print_line("Invalid input or too many flash to define: give 1, 2 or 3");
  }
}

// The answers of one device; false at the end of input.
bool ask_device(const ZORDEV_FLASH_MANAGER& manager, ZORDEV_FLASH_ANSWERS& answers) {
  for (const ZORDEV_FLASH_QUESTION& question : ZORDEV_FLASH_MANAGER::definition_questions()) {
    for (;;) {
      std::string answer;
      if (!read_answer(question.prompt, answer)) return false;
      std::string reason;
      if (manager.check_definition_answer(answers, question.field, answer, reason)) {
        answers[question.field] = answer;
        break;
      }
      print_line(refusal_line(answer, reason, question.accepted));
    }
  }
  return true;
}

// Asks every question until it is answered; Ctrl-D ends with nothing
// written. The INI string as the library's own dialogue prints it.
int run_dialogue() {
  ZORDEV_FLASH_MANAGER manager = definer();
  const DWORD count = ask_count();
  std::vector<ZORDEV_FLASH_ANSWERS> devices(count);
  bool answered = count > 0;
  for (size_t device = 0; answered && device < devices.size(); ++device) {
    if (device > 0) print_line("Device " + std::to_string(device + 1) + ":");
    answered = ask_device(manager, devices[device]);
  }
  if (!answered) {
    say_no_answer();
    return kExitUsage;
  }
  std::vector<std::string> refusals;
  const std::string ini = manager.gen_flash_ini_from_answers(devices, refusals);
  if (ini.empty()) {
    for (const std::string& refusal : refusals) std::fprintf(stderr, "zordev: refused: %s\n", refusal.c_str());
    return kExitNotFound;
  }
  print_line("INI : " + ini);
  return kExitFound;
}

int usage_fault(const FlashDefineOptions& options) {
  // An empty name is an unset variable in a script, never the dialogue.
  if (options.from_given && options.from.empty()) return usage("--from needs a file name, not ''");
  if (options.sfdp_given && options.sfdp.empty()) return usage("--sfdp needs a file name, not ''");
  if (options.from_given && options.sfdp_given) return usage("--from and --sfdp exclude each other");
  if (options.sfdp_given && !options.id_given) return usage("--sfdp needs --id BYTES");
  if (!options.sfdp_given && options.id_given) return usage("--id goes with --sfdp");
  return kExitFound;
}

}  // namespace

int run_flash_define(const FlashDefineOptions& options) {
  const bool dialogue = !options.from_given && !options.sfdp_given && !options.id_given && !options.name_given &&
                        options.sets.empty();
  if (dialogue) return run_dialogue();
  if (const int fault = usage_fault(options); fault != kExitFound) return fault;
  // The codec's messages go to stderr; stdout holds the INI string alone.
  const Output diverted(Format::Kv);

  std::vector<ZORDEV_FLASH_ANSWERS> devices;
  std::vector<std::string> refusals;
  std::vector<ZORDEV_SFDP_DEFAULT> defaults;
  std::vector<std::string> overridden;
  int status = kExitNotFound;
  bool gathered = true;
  if (options.from_given) {
    gathered = devices_from_file(options.from, devices, refusals, status);
  } else {
    devices.emplace_back();
    if (options.sfdp_given) gathered = answers_from_sfdp(options, devices.back(), defaults, refusals, status);
  }
  if (gathered && (options.name_given || !options.sets.empty())) {
    if (devices.size() != 1) return usage("--name and --set define one device; the file defines several");
    if (const int fault = apply_overrides(options, devices.front(), overridden); fault != kExitFound) return fault;
  }
  std::string ini;
  if (gathered) ini = definer().gen_flash_ini_from_answers(devices, refusals);
  // What was refused first; then what was taken without being given.
  for (const std::string& refusal : refusals) std::fprintf(stderr, "zordev: refused: %s\n", refusal.c_str());
  print_defaults_kept(defaults, overridden);
  if (ini.empty()) {
    if (!refusals.empty() && !options.from_given)
      std::fprintf(stderr, "zordev: give or correct the fields with --set FIELD=VALUE (docs/user-flash.md)\n");
    return refusals.empty() ? status : kExitNotFound;
  }
  print_line(ini);
  return kExitFound;
}

}  // namespace zordev_cli
