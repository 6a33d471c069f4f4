// The console dialogue that defines up to three flash devices and prints the
// INI string for the definition setting. Questions go to standard output,
// answers are whitespace-delimited tokens from standard input; a rejected
// answer, end of input included, ends the dialogue.
#include <cstdio>
#include <iostream>
#include <string>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"

using zordev::flash::print_stdout;

namespace {

MEM_INITIALIZER g_memory("ZORDEV");

constexpr size_t kMaxTextAnswer = 19;
constexpr DWORD kMaxFlashCount = 3;
constexpr DWORD kFourByteAddressingAbove = 0x8000000;  // 128 Mbit
constexpr const char* kInvalidInput = "Invalid input\n";
constexpr const char* kInvalidCount = "Invalid input or too many flash to define\n";
// Characters that delimit the raw INI text: a text answer holding one would
// give a definition that never loads.
constexpr const char* kDelimiters = "@#;";

// One token, upper-cased; "" at the end of input.
std::string ask(const char* prompt) {
  print_stdout(prompt);
  std::fflush(stdout);
  std::string token;
  if (!(std::cin >> token)) token.clear();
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

struct NumberQuestion {
  const char* prompt;
  Syntax syntax;
  DWORD minimum;
  DWORD maximum;
  bool all_ones_accepted;
  bool power_of_two;
  DWORD (*written)(DWORD);
};

constexpr NumberQuestion kMemoryId{"Memory ID (hex) [1 - FE] : ", Syntax::Hex, 1, 0xFE, false, false, value_itself};
constexpr NumberQuestion kMemoryIdIndex{"Memory ID Index [0/1/2] : ", Syntax::Hex, 0, 2, false, false, value_itself};
constexpr NumberQuestion kMemoryType{"Memory Type (hex) [0 - FF] : ", Syntax::Hex, 0, 0xFF, true, false, low_byte};
constexpr NumberQuestion kMemoryTypeIndex{"Memory Type Index [-1/0/1/2] : ", Syntax::HexOrMinusOne, 0, 2, true,
                                          false, low_byte};
constexpr NumberQuestion kMfcId{"Manufacturer ID (hex) [1 - FE] : ", Syntax::Hex, 1, 0xFE, false, false,
                                value_itself};
constexpr NumberQuestion kMfcIdIndex{"Manufacturer ID Index [0/1/2] : ", Syntax::Hex, 0, 2, false, false,
                                     value_itself};
constexpr NumberQuestion kDieCount{"Die count [1/2] : ", Syntax::Hex, 1, 2, false, false, value_itself};
constexpr NumberQuestion kDensity{"Memory Density [1 - 2048 Mbit] : ", Syntax::Decimal, 1, 2048, false, true,
                                  megabits};
constexpr NumberQuestion kSectorSize{"Sector Size [1 - 1024 Kbyte] : ", Syntax::Decimal, 1, 1024, false, true,
                                     kilobytes};
constexpr NumberQuestion kBulkErase{"Bulk Erase time [1 - 900 seconds] : ", Syntax::Decimal, 1, 900, false, false,
                                    value_itself};
constexpr NumberQuestion kSectorErase{"Sector Erase Time [1 - 60 seconds] : ", Syntax::Decimal, 1, 60, false, false,
                                      value_itself};
constexpr NumberQuestion kPageProgram{"Page Program Time [1000 - 1000000 microseconds] : ", Syntax::Decimal, 1000,
                                      1000000, false, false, value_itself};
constexpr NumberQuestion kProtectionMask{"Protection Mask (hex) [0 - FF] : ", Syntax::Hex, 0, 0xFF, true, false,
                                         low_byte};
constexpr NumberQuestion kProtectionValue{"Protection Value (hex) [0 - FF] : ", Syntax::Hex, 0, 0xFF, true, false,
                                          low_byte};
constexpr NumberQuestion kUnprotectValue{"Unprotect Value (hex) [0 - FF] : ", Syntax::Hex, 0, 0xFF, true, false,
                                         low_byte};
// The prompt says 20, but a divisor of 0x20 would never load: the range is
// the one loading accepts.
constexpr NumberQuestion kProtectionDivisor{"Protection Divisor (hex) [-1/3 - 20] : ", Syntax::HexOrMinusOne, 3,
                                            zordev::flash::kMaxProtectionDivision, true, false, low_byte};
constexpr NumberQuestion kBottomValue{"Bottom Value (bit location) [-1/0 - 7] : ", Syntax::HexOrMinusOne, 0, 7,
                                      true, false, bit_mask};

}  // namespace

bool ZORDEV_FLASH_MANAGER::prompt_flash_info(std::string& field_text) {
  field_text.clear();
  const auto append = [&](const std::string& text) {
    field_text += "@" + text;
    return true;
  };
  const auto text_answer = [&](const char* prompt) {
    const std::string answer = ask(prompt);
    if (answer.empty() || answer.size() > kMaxTextAnswer) {
      print_stdout("Empty name or name too long\n");
      print_stdout(kInvalidInput);
      return false;
    }
    if (answer.find_first_of(kDelimiters) != std::string::npos) {
      print_stdout(kInvalidInput);
      return false;
    }
    return append(answer);
  };
  const auto yes_no_answer = [&](const char* prompt) {
    const std::string answer = ask(prompt);
    if (answer != "Y" && answer != "N") {
      print_stdout(kInvalidInput);
      return false;
    }
    return append(answer == "Y" ? "1" : "0");
  };
  const auto number_answer = [&](const NumberQuestion& question, DWORD* written = nullptr) {
    std::string answer = ask(question.prompt);
    if (question.syntax == Syntax::HexOrMinusOne && answer == "-1") answer = "FFFFFFFF";
    bool ok = false;
    const DWORD value = get_dword_from_string(question.syntax == Syntax::Decimal ? answer : "0x" + answer, &ok);
    const bool in_range = value >= question.minimum && value <= question.maximum &&
                          (!question.power_of_two || is_power_of_two(value));
    if (!ok || !(in_range || (question.all_ones_accepted && value == INVALID_DWORD))) {
      print_stdout(kInvalidInput);
      return false;
    }
    const DWORD stored = question.written(value);
    if (written != nullptr) *written = stored;
    return append(to_string(stored, false));
  };

  DWORD memory_id_index = 0;
  DWORD memory_type_index = 0;
  DWORD mfc_id_index = 0;
  DWORD bit_size = 0;
  // Member order; the members the dialogue does not ask for are written at
  // their place.
  const bool answered =
      text_answer("Manufacture Name : ") && text_answer("Device Name : ") && append("0") &&
      number_answer(kMemoryId) && number_answer(kMemoryIdIndex, &memory_id_index) && number_answer(kMemoryType) &&
      number_answer(kMemoryTypeIndex, &memory_type_index) && number_answer(kMfcId) &&
      number_answer(kMfcIdIndex, &mfc_id_index) && append("32") && append("1") && append("NONE") &&
      yes_no_answer("Support Extended Mode [Y/N] : ") && yes_no_answer("Micron flow [Y/N] : ") &&
      yes_no_answer("Spansion flow [Y/N] : ") && yes_no_answer("Protected after power-up [Y/N] : ") &&
      yes_no_answer("Is AAI mode [Y/N] : ") && yes_no_answer("Read flag status [Y/N] : ") &&
      number_answer(kDieCount) && number_answer(kDensity, &bit_size) && number_answer(kSectorSize) &&
      append("0") && append(bit_size > kFourByteAddressingAbove ? "1" : "0") && number_answer(kBulkErase) &&
      number_answer(kSectorErase) && number_answer(kPageProgram) && number_answer(kProtectionMask) &&
      number_answer(kProtectionValue) && number_answer(kUnprotectValue) && number_answer(kProtectionDivisor) &&
      number_answer(kBottomValue) && yes_no_answer("SDM Support [Y/N] : ") &&
      text_answer("AS Configuration Voltage : ");
  if (!answered) return false;

  // Compared as bytes, so a memory type index of -1 (255) never collides.
  const BYTE id_index = static_cast<BYTE>(memory_id_index);
  const BYTE type_index = static_cast<BYTE>(memory_type_index);
  const BYTE mfc_index = static_cast<BYTE>(mfc_id_index);
  if (id_index == type_index || id_index == mfc_index || type_index == mfc_index) {
    print_stdout("Memory ID, Memory Type and Manufacturer ID index cannot be at the same location");
    return false;
  }
  field_text += "@";
  print_stdout("Prompt outcome: " + field_text + "\n");
  return true;
}

void ZORDEV_FLASH_MANAGER::gen_flash_ini() {
  bool ok = false;
  const DWORD count = get_dword_from_string(ask("Number of 3rd party flash to define (max 3) : "), &ok);
  if (!ok || count < 1 || count > kMaxFlashCount) {
    print_stdout(kInvalidCount);
    return;
  }
  std::string raw;
  for (DWORD device = 0; device < count; ++device) {
    std::string field_text;
    if (!prompt_flash_info(field_text)) {
      print_stdout(kInvalidCount);
      return;
    }
    raw += field_text + "#" + gen_ini_password(field_text) + ";";
    print_stdout("Raw: " + raw + "\n");
  }
  const std::string ini = encode_ini(raw);
  if (ini.empty()) return;
  const std::string decoded = decode_ini(ini);
  if (decoded.empty()) return;
  if (decoded != raw) {
    print_stdout("Fail to generate INI because fail to counter-check cmp-encode-decode-decmp\n");
    return;
  }
  print_stdout("INI : " + ini + "\n");
}
