// The definition of user-defined flash devices: the console dialogue that
// asks for up to three of them, and the same questions answered by field name
// (from a file, from SFDP). Both go through one table of questions with their
// rules and ranges, and one finish: the plausibility rules of loading, the
// password, the encoder and the decode-back. Questions go to standard output,
// answers are whitespace-delimited tokens from standard input; a rejected
// answer, end of input included, ends the dialogue.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"
#include "zordev/zordev_hex.h"

using zordev::flash::print_stdout;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

constexpr size_t kMaxTextAnswer = 19;
constexpr DWORD kFourByteAddressingAbove = 0x8000000;  // 128 Mbit
constexpr const char* kInvalidInput = "Invalid input\n";
constexpr const char* kInvalidCount = "Invalid input or too many flash to define\n";
// Characters that delimit the raw INI text: a text answer holding one would
// give a definition that never loads.
constexpr const char* kDelimiters = "@#;";

// Far longer than any answer: an endless input (a device, a stream of zero
// bytes) gives a long wrong token, never an endless one.
constexpr std::streamsize kLongestToken = 4096;

// One token, upper-cased; "" at the end of input.
std::string ask(const char* prompt) {
  print_stdout(prompt);
  std::fflush(stdout);
  std::string token;
  if (!(std::cin >> std::setw(kLongestToken) >> token)) token.clear();
  gen_ascii_toupper(token);
  return token;
}

enum class Syntax {
  Hex,            // converted after "0x" is put in front
  HexOrMinusOne,  // as Hex; "-1" stands for 0xFFFFFFFF
  Decimal,        // converted as typed
};

DWORD value_itself(DWORD value) { return value; }
DWORD low_byte(DWORD value) { return value & 0xFF; }
DWORD megabits(DWORD value) { return value * 1048576; }
DWORD kilobytes(DWORD value) { return value * 1024; }
// A bit location as its single-bit mask; -1 (none) as 0.
DWORD bit_mask(DWORD value) { return value == INVALID_DWORD ? 0 : DWORD(1) << value; }

struct NumberRule {
  Syntax syntax;
  DWORD minimum;
  DWORD maximum;
  bool all_ones_accepted;
  bool power_of_two;
  DWORD (*written)(DWORD);
  const char* range;  // said in a refusal, and what a question accepts
};

enum class Kind {
  Text,      // 1 to 19 characters, none of "@#;", no control byte
  Voltage,   // one of ZORDEV_AS_VOLTAGES
  YesNo,     // Y or N
  Number,    // by its rule
  Constant,  // not asked: always `constant`
  FourByte,  // not asked: above 128 Mbit (an answer by field name may say Y below)
};

// One member of the field text, in member order.
struct Step {
  const char* field;   // the answer's field name
  Kind kind;
  const char* prompt;  // Text, YesNo, Number
  NumberRule rule;     // Number
  const char* constant;
};

constexpr NumberRule kNoRule{Syntax::Decimal, 0, 0, false, false, value_itself, ""};
constexpr NumberRule kAnyByte{Syntax::Hex, 0, 0xFF, true, false, low_byte, "0 to FF (hex)"};
constexpr NumberRule kIdByte{Syntax::Hex, 1, 0xFE, false, false, value_itself, "1 to FE (hex)"};
constexpr NumberRule kIndex{Syntax::Hex, 0, 2, false, false, value_itself, "0, 1 or 2"};

constexpr Step text(const char* field, const char* prompt) { return {field, Kind::Text, prompt, kNoRule, ""}; }
constexpr Step yes_no(const char* field, const char* prompt) { return {field, Kind::YesNo, prompt, kNoRule, ""}; }
constexpr Step number(const char* field, const char* prompt, NumberRule rule) {
  return {field, Kind::Number, prompt, rule, ""};
}
constexpr Step constant(const char* field, const char* value) { return {field, Kind::Constant, "", kNoRule, value}; }

constexpr Step kSteps[] = {
    text("manufacturer_name", "Manufacture Name : "),
    text("device_name", "Device Name : "),
    constant("silicon_id", "0"),
    number("memory_id", "Memory ID (hex) [1 - FE] : ", kIdByte),
    number("memory_id_index", "Memory ID Index [0/1/2] : ", kIndex),
    number("memory_type", "Memory Type (hex) [0 - FF] : ", kAnyByte),
    number("memory_type_index", "Memory Type Index [-1/0/1/2] : ",
           {Syntax::HexOrMinusOne, 0, 2, true, false, low_byte, "-1, 0, 1 or 2"}),
    number("mfc_id", "Manufacturer ID (hex) [1 - FE] : ", kIdByte),
    number("mfc_id_index", "Manufacturer ID Index [0/1/2] : ", kIndex),
    constant("drovak_id", "32"),
    constant("default_dev", "1"),
    constant("ini", "NONE"),
    yes_no("extended_mode", "Support Extended Mode [Y/N] : "),
    yes_no("micron_flow", "Micron flow [Y/N] : "),
    yes_no("spansion_flow", "Spansion flow [Y/N] : "),
    yes_no("startup_protected", "Protected after power-up [Y/N] : "),
    yes_no("aai_mode", "Is AAI mode [Y/N] : "),
    yes_no("flag_status", "Read flag status [Y/N] : "),
    number("die_count", "Die count [1/2] : ", {Syntax::Hex, 1, 2, false, false, value_itself, "1 or 2"}),
    number("memory_density_mbit", "Memory Density [1 - 2048 Mbit] : ",
           {Syntax::Decimal, 1, 2048, false, true, megabits, "a power of two from 1 to 2048 (Mbit)"}),
    number("sector_size_kbyte", "Sector Size [1 - 1024 Kbyte] : ",
           {Syntax::Decimal, 1, 1024, false, true, kilobytes, "a power of two from 1 to 1024 (Kbyte)"}),
    constant("half_size", "0"),
    {"byte4_addressing", Kind::FourByte, "", kNoRule, ""},
    number("bulk_erase_time", "Bulk Erase time [1 - 900 seconds] : ",
           {Syntax::Decimal, 1, 900, false, false, value_itself, "1 to 900 (seconds)"}),
    number("sec_erase_time", "Sector Erase Time [1 - 60 seconds] : ",
           {Syntax::Decimal, 1, 60, false, false, value_itself, "1 to 60 (seconds)"}),
    number("program_utime", "Page Program Time [1000 - 1000000 microseconds] : ",
           {Syntax::Decimal, 1000, 1000000, false, false, value_itself, "1000 to 1000000 (microseconds)"}),
    number("protection_mask", "Protection Mask (hex) [0 - FF] : ", kAnyByte),
    number("protection_value", "Protection Value (hex) [0 - FF] : ", kAnyByte),
    number("unprotect_value", "Unprotect Value (hex) [0 - FF] : ", kAnyByte),
    // The prompt says 20, but a divisor of 0x20 would never load: the range
    // is the one loading accepts.
    number("protection_division", "Protection Divisor (hex) [-1/3 - 20] : ",
           {Syntax::HexOrMinusOne, 3, zordev::flash::kMaxProtectionDivision, true, false, low_byte,
            "-1 or 3 to 1F (hex)"}),
    number("bottom_bit", "Bottom Value (bit location) [-1/0 - 7] : ",
           {Syntax::HexOrMinusOne, 0, 7, true, false, bit_mask, "-1 or 0 to 7"}),
    yes_no("sdm_support", "SDM Support [Y/N] : "),
    // Only the voltages the tools select records by: any other text would be
    // a record no selection finds.
    {"asc_voltage", Kind::Voltage, "AS Configuration Voltage : ", kNoRule, ""},
};
static_assert(std::size(kSteps) == TOTAL_DATABASE_MEMBER);

// The position of the step that answers `field`; a name no step has does
// not compile.
consteval DWORD step_of(std::string_view field) {
  for (DWORD position = 0; position < std::size(kSteps); ++position)
    if (field == kSteps[position].field) return position;
  throw "no step answers this field";
}

// Member positions the rules after the last answer look at.
constexpr DWORD kMemoryIdIndexStep = step_of("memory_id_index");
constexpr DWORD kMemoryTypeIndexStep = step_of("memory_type_index");
constexpr DWORD kMfcIdIndexStep = step_of("mfc_id_index");
constexpr DWORD kDensityStep = step_of("memory_density_mbit");
// The three indexes, in the order Answered keeps them.
constexpr DWORD kIndexSteps[] = {kMemoryIdIndexStep, kMemoryTypeIndexStep, kMfcIdIndexStep};

// Refusal reasons; the dialogue prints an extra line for the first.
constexpr const char* kEmptyOrLong = "empty or longer than 19 characters";
constexpr const char* kTextAccepted = "1 to 19 printable characters, none of @ # ;";

// "1.8V or 3.3V".
std::string voltages_text() {
  std::string text;
  for (size_t i = 0; i < std::size(ZORDEV_AS_VOLTAGES); ++i)
    text += std::string(i == 0 ? "" : i + 1 == std::size(ZORDEV_AS_VOLTAGES) ? " or " : ", ") + ZORDEV_AS_VOLTAGES[i];
  return text;
}
constexpr const char* kYesNoAccepted = "Y or N";

// What the answers say for the members after the last question.
struct Answered {
  BYTE index[std::size(kIndexSteps)] = {};  // memory ID, memory type, manufacturer ID
  bool accepted[std::size(kIndexSteps)] = {};
  DWORD bit_size = 0;
};

// Compared as bytes, so a memory type index of -1 (255) never collides; an
// index that was refused is at no position.
bool indexes_collide(const Answered& answered) {
  for (size_t i = 0; i < std::size(kIndexSteps); ++i)
    for (size_t j = i + 1; j < std::size(kIndexSteps); ++j)
      if (answered.accepted[i] && answered.accepted[j] && answered.index[i] == answered.index[j]) return true;
  return false;
}

constexpr const char* kCollision = "Memory ID, Memory Type and Manufacturer ID index cannot be at the same location";

// Notes what an accepted answer to step `number` means for the later rules.
void note_answer(Answered& answered, DWORD number, const std::string& written) {
  const auto value = static_cast<DWORD>(std::strtoll(written.c_str(), nullptr, 10));
  for (size_t i = 0; i < std::size(kIndexSteps); ++i)
    if (number == kIndexSteps[i]) {
      answered.index[i] = static_cast<BYTE>(value);
      answered.accepted[i] = true;
    }
  if (number == kDensityStep) answered.bit_size = value;
}

const char* four_byte_text(const Answered& answered) { return answered.bit_size > kFourByteAddressingAbove ? "1" : "0"; }

}  // namespace

bool ZORDEV_FLASH_MANAGER::check_answer(DWORD member, std::string answer, std::string& written,
                                        std::string& reason) const {
  const Step& step = kSteps[member];
  reason.clear();
  if (step.kind == Kind::Text) {
    if (answer.empty() || answer.size() > kMaxTextAnswer)
      reason = kEmptyOrLong;
    else if (answer.find_first_of(kDelimiters) != std::string::npos)
      reason = "holds @, # or ;";
    else if (const size_t control = zordev::byte_stream::first_control_byte(answer); control != std::string::npos)
      reason = "holds the control byte 0x" + zordev::hex::byte(static_cast<BYTE>(answer[control]));
    else
      written = answer;
  } else if (step.kind == Kind::Voltage) {
    const auto known = std::find(std::begin(ZORDEV_AS_VOLTAGES), std::end(ZORDEV_AS_VOLTAGES), answer);
    if (answer.empty() || answer.size() > kMaxTextAnswer)
      reason = kEmptyOrLong;
    else if (known == std::end(ZORDEV_AS_VOLTAGES))
      reason = "not " + voltages_text();
    else
      written = answer;
  } else if (step.kind == Kind::YesNo) {
    if (answer != "Y" && answer != "N")
      reason = "not Y or N";
    else
      written = answer == "Y" ? "1" : "0";
  } else {
    const NumberRule& rule = step.rule;
    if (rule.syntax == Syntax::HexOrMinusOne && answer == "-1") answer = "FFFFFFFF";
    bool ok = false;
    const DWORD value = get_dword_from_string(rule.syntax == Syntax::Decimal ? answer : "0x" + answer, &ok);
    const bool in_range =
        value >= rule.minimum && value <= rule.maximum && (!rule.power_of_two || is_power_of_two(value));
    if (!ok)
      reason = "not a number";
    else if (!(in_range || (rule.all_ones_accepted && value == INVALID_DWORD)))
      reason = std::string("not ") + rule.range;
    else
      written = to_string(rule.written(value), false);
  }
  return reason.empty();
}

bool ZORDEV_FLASH_MANAGER::prompt_flash_info(std::string& field_text) {
  field_text.clear();
  Answered answered;
  for (DWORD member = 0; member < TOTAL_DATABASE_MEMBER; ++member) {
    const Step& step = kSteps[member];
    std::string written = step.constant;
    if (step.kind == Kind::FourByte) {
      written = four_byte_text(answered);
    } else if (step.kind != Kind::Constant) {
      std::string reason;
      if (!check_answer(member, ask(step.prompt), written, reason)) {
        if (reason == kEmptyOrLong) print_stdout("Empty name or name too long\n");
        print_stdout(kInvalidInput);
        return false;
      }
      note_answer(answered, member, written);
    }
    field_text += "@" + written;
  }
  if (indexes_collide(answered)) {
    print_stdout(kCollision);
    return false;
  }
  field_text += "@";
  print_stdout("Prompt outcome: " + field_text + "\n");
  return true;
}

bool ZORDEV_FLASH_MANAGER::field_text_from_answers(const ZORDEV_FLASH_ANSWERS& answers, std::string& field_text,
                                                   std::vector<std::string>& refusals) const {
  const size_t refused_before = refusals.size();
  for (const auto& [name, value] : answers) {
    bool known = false;
    for (const Step& step : kSteps)
      known = known || (name == step.field && (step.kind != Kind::Constant));
    if (!known) refusals.push_back(gen_echo_text(name) + ": no such field");
  }
  field_text.clear();
  Answered answered;
  for (DWORD member = 0; member < TOTAL_DATABASE_MEMBER; ++member) {
    const Step& step = kSteps[member];
    std::string written = step.constant;
    const auto given = answers.find(step.field);
    std::string answer = given == answers.end() ? "" : given->second;
    gen_ascii_toupper(answer);
    if (step.kind == Kind::FourByte) {
      // Not asked by the dialogue; an answer may only ask for 4-byte
      // addressing where the size alone would not.
      written = four_byte_text(answered);
      if (given != answers.end() && answer != "Y" && answer != "N")
        refusals.push_back(std::string(step.field) + ": not Y or N");
      else if (given != answers.end() && (answer == "Y") != (written == "1")) {
        if (answer == "Y")
          written = "1";
        else
          refusals.push_back(std::string(step.field) + ": above 128 Mbit addressing is 4-byte");
      }
    } else if (step.kind != Kind::Constant) {
      std::string reason;
      if (given == answers.end())
        refusals.push_back(std::string(step.field) + ": missing");
      else if (!check_answer(member, answer, written, reason))
        refusals.push_back(std::string(step.field) + ": " + reason + " ('" + gen_echo_text(given->second) + "')");
      else
        note_answer(answered, member, written);
    }
    field_text += "@" + written;
  }
  field_text += "@";
  if (indexes_collide(answered))
    refusals.push_back("memory_id_index, memory_type_index, mfc_id_index: " + std::string(kCollision));
  return refusals.size() == refused_before;
}

bool ZORDEV_FLASH_MANAGER::definition_loads(const std::string& field_text) {
  const ZORDEV_SFL_FLASH_INFO kept = m_ini_info;
  std::string refusal;
  const bool loads = fields_into_ini_info(field_text, false, refusal);
  m_ini_info = kept;
  return loads;
}

std::string ZORDEV_FLASH_MANAGER::encode_checked(const std::string& raw) {
  const std::string ini = encode_ini(raw);
  if (ini.empty()) return "";
  const std::string decoded = decode_ini(ini);
  if (decoded.empty()) return "";
  if (decoded != raw) {
    print_stdout("Fail to generate INI because fail to counter-check cmp-encode-decode-decmp\n");
    return "";
  }
  return ini;
}

bool ZORDEV_FLASH_MANAGER::gen_flash_ini() {
  bool ok = false;
  const DWORD count = get_dword_from_string(ask("Number of 3rd party flash to define (max 3) : "), &ok);
  if (!ok || count < 1 || count > MAX_USER_FLASH_DEFINITIONS) {
    print_stdout(kInvalidCount);
    return false;
  }
  std::string raw;
  for (DWORD device = 0; device < count; ++device) {
    std::string field_text;
    if (!prompt_flash_info(field_text) || !definition_loads(field_text)) {
      print_stdout(kInvalidCount);
      return false;
    }
    raw += field_text + "#" + gen_ini_password(field_text) + ";";
    print_stdout("Raw: " + raw + "\n");
  }
  const std::string ini = encode_checked(raw);
  if (ini.empty()) return false;
  print_stdout("INI : " + ini + "\n");
  return true;
}

std::string ZORDEV_FLASH_MANAGER::gen_flash_ini_from_answers(const std::vector<ZORDEV_FLASH_ANSWERS>& devices,
                                                             std::vector<std::string>& refusals) {
  refusals.clear();
  if (devices.empty() || devices.size() > MAX_USER_FLASH_DEFINITIONS) {
    refusals.push_back("1 to " + std::to_string(MAX_USER_FLASH_DEFINITIONS) + " devices, not " +
                       std::to_string(devices.size()));
    return "";
  }
  std::string raw;
  for (size_t device = 0; device < devices.size(); ++device) {
    std::vector<std::string> refused;
    std::string field_text;
    if (field_text_from_answers(devices[device], field_text, refused) && !definition_loads(field_text))
      refused.push_back("the definition breaks the rules a user-defined flash must keep to load");
    const std::string prefix = devices.size() > 1 ? "device " + std::to_string(device + 1) + ": " : "";
    for (const std::string& reason : refused) refusals.push_back(prefix + reason);
    if (refused.empty()) raw += field_text + "#" + gen_ini_password(field_text) + ";";
  }
  if (!refusals.empty()) return "";
  const std::string ini = encode_checked(raw);
  if (ini.empty()) refusals.push_back("the INI string could not be encoded and decoded back");
  return ini;
}

std::vector<ZORDEV_FLASH_QUESTION> ZORDEV_FLASH_MANAGER::definition_questions() {
  std::vector<ZORDEV_FLASH_QUESTION> questions;
  for (const Step& step : kSteps) {
    if (step.kind == Kind::Text) questions.push_back({step.field, step.prompt, kTextAccepted});
    if (step.kind == Kind::Voltage) questions.push_back({step.field, step.prompt, voltages_text()});
    if (step.kind == Kind::YesNo) questions.push_back({step.field, step.prompt, kYesNoAccepted});
    if (step.kind == Kind::Number) questions.push_back({step.field, step.prompt, step.rule.range});
  }
  return questions;
}

bool ZORDEV_FLASH_MANAGER::check_definition_answer(const ZORDEV_FLASH_ANSWERS& earlier, const std::string& field,
                                                   std::string answer, std::string& reason) const {
  gen_ascii_toupper(answer);
  DWORD member = 0;
  while (member < std::size(kSteps) && field != kSteps[member].field) ++member;
  if (member == std::size(kSteps) || kSteps[member].kind == Kind::Constant || kSteps[member].kind == Kind::FourByte) {
    reason = "no such question";
    return false;
  }
  std::string written;
  if (!check_answer(member, answer, written, reason)) return false;
  // An index may not share its position with an index answered before it.
  if (std::find(std::begin(kIndexSteps), std::end(kIndexSteps), member) == std::end(kIndexSteps)) return true;
  const BYTE value = static_cast<BYTE>(std::strtoll(written.c_str(), nullptr, 10));
  for (const DWORD other : kIndexSteps) {
    const auto given = earlier.find(kSteps[other].field);
    if (other == member || given == earlier.end()) continue;
    std::string other_text = given->second;
    gen_ascii_toupper(other_text);
    std::string other_written, ignored;
    if (check_answer(other, other_text, other_written, ignored) &&
        static_cast<BYTE>(std::strtoll(other_written.c_str(), nullptr, 10)) == value) {
      reason = kCollision;
      return false;
    }
  }
  return true;
}
