// The interactive flash definition, driven through standard input.
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::fields_of;
using flash_test::FlashProbe;
using flash_test::kDefinitionSetting;
using flash_test::make_record;
using zordev_test::CaptureStdout;

// Answers of one device, in question order.
std::vector<std::string> good_answers() {
  // Letter case must not matter: "acme" is written as ACME, "9d" as 157, and "Y" and "y" both as
  // 1. The three index answers 2, 1 and 0 put the identification bytes at different positions,
  // which the dialogue insists on.
  return {"acme", "userflash", "19", "2", "BA", "1", "9d", "0", "Y", "y", "N", "n", "N", "Y", "1", "256", "64",
          "240", "1", "1000", "7C", "5C", "0", "-1", "5", "N", "3.3V"};
}

// The place in this array is the question number used throughout the tests. The prompts end
// without a line break and the answers come from a buffer that is not echoed, so in the captured
// output they follow one another directly.
const char* const kPrompts[] = {
    "Manufacture Name : ",
    "Device Name : ",
    "Memory ID (hex) [1 - FE] : ",
    "Memory ID Index [0/1/2] : ",
    "Memory Type (hex) [0 - FF] : ",
    "Memory Type Index [-1/0/1/2] : ",
    "Manufacturer ID (hex) [1 - FE] : ",
    "Manufacturer ID Index [0/1/2] : ",
    "Support Extended Mode [Y/N] : ",
    "Micron flow [Y/N] : ",
    "Spansion flow [Y/N] : ",
    "Protected after power-up [Y/N] : ",
    "Is AAI mode [Y/N] : ",
    "Read flag status [Y/N] : ",
    "Die count [1/2] : ",
    "Memory Density [1 - 2048 Mbit] : ",
    "Sector Size [1 - 1024 Kbyte] : ",
    "Bulk Erase time [1 - 900 seconds] : ",
    "Sector Erase Time [1 - 60 seconds] : ",
    "Page Program Time [1000 - 1000000 microseconds] : ",
    "Protection Mask (hex) [0 - FF] : ",
    "Protection Value (hex) [0 - FF] : ",
    "Unprotect Value (hex) [0 - FF] : ",
    "Protection Divisor (hex) [-1/3 - 20] : ",
    "Bottom Value (bit location) [-1/0 - 7] : ",
    "SDM Support [Y/N] : ",
    "AS Configuration Voltage : ",
};

// The member each question writes.
constexpr size_t kMemberOfQuestion[] = {0,  1,  3,  4,  5,  6,  7,  8,  12, 13, 14, 15, 16, 17,
                                        18, 19, 20, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The good answers after conversion, as 33 fields. 256 Mbit becomes 268435456 bits, 64 Kbyte 65536
// bytes, the mask 7C 124, divisor -1 255, and bottom bit 5 the value 1 << 5 = 32. Fields 2, 9, 10,
// 11, 21 and 22 belong to no question and are filled in by the dialogue itself.
const char* const kGoodFieldText =
    "@ACME@USERFLASH@0@25@2@186@1@157@0@32@1@NONE@1@1@0@0@0@1@1@268435456@65536@0@1@240@1@1000@124@92@0@255@32@0@"
    "3.3V@";

// An empty list gives an empty input, which the dialogue meets as end of input at its first
// question.
std::string joined(const std::vector<std::string>& answers) {
  std::string text;
  for (const auto& answer : answers) text += answer + "\n";
  return text;
}

// What one device's dialogue leaves behind: its verdict, the field text it wrote and everything it
// printed.
struct Dialogue {
  bool result;
  std::string field_text;
  std::string output;
};

// Runs one device's dialogue (or the whole run) with `input` on std::cin.
class FeedStdin {
 public:
  explicit FeedStdin(const std::string& input) : m_input(input), m_saved(std::cin.rdbuf(m_input.rdbuf())) {
    std::cin.clear();
  }
  // The old buffer goes back before m_input is destroyed, since std::cin would otherwise point at
  // a dead buffer. Clearing drops the end-of-file state that a dialogue running out of answers
  // leaves behind.
  ~FeedStdin() {
    std::cin.rdbuf(m_saved);
    std::cin.clear();
  }

 private:
  // Must stay declared before m_saved: members are initialised in declaration order, and the
  // initialiser of m_saved already installs this stream's buffer.
  std::istringstream m_input;
  // Borrowed from std::cin, not owned.
  std::streambuf* m_saved;
};

// Runs the questions of a single device on a fresh probe, without the count question. The output
// is read while the capture is still active.
Dialogue prompt(const std::vector<std::string>& answers) {
  FlashProbe probe = flash_test::unloaded();
  const FeedStdin feed(joined(answers));
  CaptureStdout capture;
  Dialogue dialogue;
  dialogue.result = probe.prompt_flash_info(dialogue.field_text);
  dialogue.output = capture.text();
  return dialogue;
}

// Runs the whole definition, so the input must begin with the number of devices. The answers for
// each device follow in question order.
std::string run(const std::string& input) {
  FlashProbe probe = flash_test::unloaded();
  const FeedStdin feed(input);
  CaptureStdout capture;
  probe.gen_flash_ini();
  return capture.text();
}

TEST(FlashDefinitionDialogue, AsksEveryQuestionAndWritesTheFieldText) {
  const Dialogue dialogue = prompt(good_answers());
  ASSERT_TRUE(dialogue.result) << dialogue.output;
  EXPECT_EQ(kGoodFieldText, dialogue.field_text);
  std::string expected;
  for (const char* prompt_text : kPrompts) expected += prompt_text;
  // Comparing the complete output shows that the questions come once each, in order, with nothing
  // printed between them.
  EXPECT_EQ(expected + "Prompt outcome: " + kGoodFieldText + "\n", dialogue.output);
}

// One question of the good answers gets another answer. Member 0 can serve as "not given" because
// it is the manufacturer name, the own field of question 0.
struct AnswerCase {
  size_t question;
  const char* answer;
  const char* written;  // nullptr: rejected
  size_t member = 0;    // a member other than the question's own, when written there
};

TEST(FlashDefinitionDialogue, AcceptsAndRejectsAnswers) {
  // Names hold at most 19 characters and may not contain '@', '#' or ';', which separate the parts
  // of the raw text. Member 22 follows from the density: 0 at 128 Mbit, 1 at 256. 2048 Mbit is 2
  // to the power 31 and is written as a negative 32-bit number. 24 Mbit and 3 Kbyte lie inside the
  // prompted ranges but are refused, neither being a power of two. A bottom bit n is written as 1
  // << n, so 3 gives 8, and -1 gives 0.
  const AnswerCase cases[] = {
      {0, "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS"},
      {0, "ABCDEFGHIJKLMNOPQRST", nullptr},
      {1, "n25q@256", nullptr},
      {1, "a#b", nullptr},
      {1, "a;b", nullptr},
      {2, "fe", "254"},
      {2, "FF", nullptr},
      {2, "0", nullptr},
      {2, "0x10", nullptr},
      {3, "3", nullptr},
      {4, "FF", "255"},
      {4, "ffffffff", "255"},
      {4, "-1", nullptr},
      {4, "100", nullptr},
      {5, "-1", "255"},
      {5, "-2", nullptr},
      {5, "3", nullptr},
      {6, "FF", nullptr},
      {7, "3", nullptr},
      {8, "YES", nullptr},
      {8, "n", "0"},
      {13, "x", nullptr},
      {14, "2", "2"},
      {14, "3", nullptr},
      {15, "128", "134217728"},
      {15, "128", "0", 22},
      {15, "256", "1", 22},
      {15, "2048", "-2147483648"},
      {15, "2048", "1", 22},
      {15, "24", nullptr},
      {15, "4096", nullptr},
      {15, "0", nullptr},
      // A decimal answer is converted as typed once upper-cased: "0x10" turns
      // into "0X10", which is no number ("0x" alone selects hexadecimal).
      {15, "0x10", nullptr},
      {16, "64", "65536"},
      {16, "1", "1024"},
      {16, "3", nullptr},
      {16, "2048", nullptr},
      {17, "900", "900"},
      {17, "901", nullptr},
      {17, "0", nullptr},
      {18, "61", nullptr},
      {19, "999", nullptr},
      {19, "1000000", "1000000"},
      {20, "FFFFFFFF", "255"},
      {20, "100", nullptr},
      // The prompt says 20, but loading refuses 0x20: 1F is the largest.
      {23, "1F", "31"},
      {23, "20", nullptr},
      {23, "21", nullptr},
      {23, "2", nullptr},
      {23, "3", "3"},
      {24, "3", "8"},
      {24, "7", "128"},
      {24, "-1", "0"},
      {24, "8", nullptr},
      {26, "1.8V", "1.8V"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(std::string(kPrompts[c.question]) + c.answer);
    std::vector<std::string> answers = good_answers();
    answers[c.question] = c.answer;
    const Dialogue dialogue = prompt(answers);
    if (c.written == nullptr) {
      EXPECT_FALSE(dialogue.result);
      const std::string rejected = std::string(kPrompts[c.question]) + "Invalid input\n";
      const std::string name_rejected =
          std::string(kPrompts[c.question]) + "Empty name or name too long\nInvalid input\n";
      // An answer over 19 characters gets the extra line about the name. Among these cases that is
      // the 20-letter manufacturer name; the names with a separator in them get the plain message.
      const std::string tail = std::strlen(c.answer) > 19 ? name_rejected : rejected;
      // Must stop the test here, because the subtraction in the next check would wrap around for a
      // shorter output and substr would throw.
      ASSERT_GE(dialogue.output.size(), tail.size());
      // The output ends right after the refused prompt, so the dialogue gives up at once and does
      // not ask again.
      EXPECT_EQ(tail, dialogue.output.substr(dialogue.output.size() - tail.size()));
      continue;
    }
    ASSERT_TRUE(dialogue.result) << dialogue.output;
    const std::vector<std::string> fields = fields_of(dialogue.field_text);
    ASSERT_EQ(33u, fields.size());
    EXPECT_EQ(c.written, fields[c.member != 0 ? c.member : kMemberOfQuestion[c.question]]);
  }
}

TEST(FlashDefinitionDialogue, RefusesTwoIndexesAtOnePosition) {
  // The good answers place the memory ID at 2, the type at 1 and the manufacturer at 0. The cases
  // collide type with ID, manufacturer with ID, and manufacturer with type.
  for (const auto& [question, answer] : std::vector<std::pair<size_t, const char*>>{{5, "2"}, {7, "2"}, {7, "1"}}) {
    std::vector<std::string> answers = good_answers();
    answers[question] = answer;
    const Dialogue dialogue = prompt(answers);
    EXPECT_FALSE(dialogue.result);
    const std::string message = "Memory ID, Memory Type and Manufacturer ID index cannot be at the same location";
    // The message follows the last prompt, so the positions are compared after all questions are
    // answered. It ends without a line break.
    EXPECT_EQ(std::string(kPrompts[26]) + message,
              dialogue.output.substr(dialogue.output.size() - message.size() - std::strlen(kPrompts[26])));
  }
  std::vector<std::string> untyped = good_answers();
  // Index -1 means that the type takes no position, which frees position 1 for the manufacturer
  // ID.
  untyped[5] = "-1";
  untyped[7] = "1";
  EXPECT_TRUE(prompt(untyped).result);
}

TEST(FlashDefinitionDialogue, EndOfInputAtAnyQuestionIsARejectedAnswer) {
  const std::vector<std::string> answers = good_answers();
  for (size_t given = 0; given < answers.size(); ++given) {
    SCOPED_TRACE(given);
    const Dialogue dialogue = prompt(std::vector<std::string>(answers.begin(), answers.begin() + given));
    EXPECT_FALSE(dialogue.result);
    // The three questions answered with free text report an empty name first; the others go
    // straight to the general refusal.
    const bool text_question = given == 0 || given == 1 || given == 26;
    const std::string tail = std::string(kPrompts[given]) +
                             (text_question ? "Empty name or name too long\nInvalid input\n" : "Invalid input\n");
    EXPECT_EQ(tail, dialogue.output.substr(dialogue.output.size() - tail.size()));
  }
}

TEST(FlashDefinitionDialogue, RefusesABadCount) {
  const std::string prompt_text = "Number of 3rd party flash to define (max 3) : ";
  // Below the range, above it, not a number, no input at all, and negative: all end in the same
  // message before any device question appears.
  for (const char* count : {"0\n", "4\n", "x\n", "", "-1\n"}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(prompt_text + "Invalid input or too many flash to define\n", run(count));
  }
  // A refused device ends the whole run. Its own message comes first, and the message of the run
  // is added after it.
  const std::string long_name = run("1\nABCDEFGHIJKLMNOPQRST\n");
  EXPECT_EQ(prompt_text + kPrompts[0] + "Empty name or name too long\nInvalid input\n" +
                "Invalid input or too many flash to define\n",
            long_name);
}

// An input with no end and no blank in it, as a device gives: the dialogue
// reads a bounded token from it and refuses it, never an endless one. The
// stream ends after 64 MiB so that a reader without a bound stops too.
class EndlessZeros : public std::streambuf {
 public:
  EndlessZeros() { setg(m_block, m_block, m_block); }
  size_t given() const { return m_given; }

 protected:
  int_type underflow() override {
    if (m_given >= kMost) return traits_type::eof();
    m_given += sizeof m_block;
    setg(m_block, m_block, m_block + sizeof m_block);
    return traits_type::to_int_type(m_block[0]);
  }

 private:
  static constexpr size_t kMost = size_t{64} << 20;
  char m_block[4096] = {};
  size_t m_given = 0;
};

TEST(FlashDefinitionDialogue, AnEndlessAnswerIsCutAndRefused) {
  FlashProbe probe = flash_test::unloaded();
  EndlessZeros zeros;
  std::streambuf* saved = std::cin.rdbuf(&zeros);
  std::cin.clear();
  CaptureStdout capture;
  const bool defined = probe.gen_flash_ini();
  const std::string output = capture.text();
  std::cin.rdbuf(saved);
  std::cin.clear();
  EXPECT_FALSE(defined);
  EXPECT_EQ("Number of 3rd party flash to define (max 3) : Invalid input or too many flash to define\n", output);
  EXPECT_LE(zeros.given(), size_t{8192});
}

std::string ini_line_of(const std::string& output) {
  // The last match is taken, and 6 is the length of "INI : ". The result is the rest of that line
  // without its line break, or empty when nothing was printed, which callers check before using
  // it.
  const size_t at = output.rfind("INI : ");
  if (at == std::string::npos) return "";
  return output.substr(at + 6, output.find('\n', at) - at - 6);
}

TEST(FlashDefinitionDialogue, DefinesTwoDevicesInOneString) {
  std::vector<std::string> second = good_answers();
  second[1] = "second";
  second[2] = "1A";
  const std::string output = run("2\n" + joined(good_answers()) + joined(second));
  const std::string fields = kGoodFieldText;
  // Taken from a separate dialogue with the same answers, so the expected text does not depend on
  // the two-device run being tested.
  const std::string second_fields = prompt(second).field_text;
  FlashProbe probe = flash_test::unloaded();
  // A definition is the field text, '#', its password and ';'. Further definitions are simply
  // appended, and each password covers its own field text alone. The raw text is printed after
  // each device, so the first definition appears by itself and then again in front of the second.
  const std::string first_raw = fields + "#" + probe.gen_ini_password(fields) + ";";
  const std::string raw = first_raw + second_fields + "#" + probe.gen_ini_password(second_fields) + ";";
  EXPECT_NE(std::string::npos, output.find("Raw: " + first_raw + "\n"));
  EXPECT_NE(std::string::npos, output.find("Raw: " + raw + "\n"));
  const std::string ini = ini_line_of(output);
  // The 7 counts "INI : " and the final line break, so this proves that the string is the last
  // thing printed.
  EXPECT_EQ("INI : " + ini + "\n", output.substr(output.size() - ini.size() - 7));
  EXPECT_EQ(raw, probe.decode_ini(ini));
}

TEST(FlashDefinitionDialogue, DefinesAsManyAsThreeDevices) {
  std::string answers;
  for (const char* name : {"first", "second", "third"}) {
    std::vector<std::string> device = good_answers();
    device[1] = name;
    answers += joined(device);
  }
  const std::string ini = ini_line_of(run("3\n" + answers));
  ASSERT_FALSE(ini.empty());
  const std::string raw = flash_test::unloaded().decode_ini(ini);
  EXPECT_EQ(3, std::count(raw.begin(), raw.end(), ';'));
  EXPECT_NE(std::string::npos, raw.find("@THIRD@"));
}

// The dialogue's string in the setting puts its flash in slot 0, ahead of a
// compiled record with the same identification bytes.
TEST(FlashDefinitionDialogue, ItsStringDefinesTheFlashOfSlotZero) {
  const FlashDatabaseDir compiled({make_record("N25Q256A", 0x9D, 0xBA, 0x19), make_record("B", 1, 2, 3)});
  const std::string ini = ini_line_of(run("1\n" + joined(good_answers())));
  ASSERT_FALSE(ini.empty());
  // Has to be in place before the manager is constructed: its count is already 3 right after
  // construction, the two compiled records plus the defined one.
  const ScopedSetting definition(kDefinitionSetting, ini);
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  ASSERT_EQ(3u, manager.get_flash_count());
  // In position order: manufacturer at 0, type at 1 and memory ID at 2, as the index answers say.
  // The compiled N25Q256A has the same three bytes, so index 0 shows that the defined flash wins.
  BYTE id[] = {0x9D, 0xBA, 0x19};
  ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, id));
  EXPECT_EQ(0u, manager.get_flash_mapping_index(0, false));
  EXPECT_EQ("USERFLASH", manager.sfl_get_device_name(0));
  EXPECT_EQ("ACME", manager.sfl_get_manufacturer_name(0));
  EXPECT_EQ(32, manager.sfl_get_drovak_id(0));
  EXPECT_EQ(268435456u, manager.sfl_get_device_bit_size(0));
  EXPECT_TRUE(manager.sfl_get_byte4_addressing(0));
  EXPECT_EQ(32, manager.sfl_get_bottom_value(0));
}

// Every divisor the dialogue accepts is one that loading accepts.
TEST(FlashDefinitionDialogue, ItsLargestProtectionDivisorLoads) {
  const FlashDatabaseDir compiled({make_record("B", 1, 2, 3)});
  for (const auto& [answer, divisor] : std::vector<std::pair<const char*, BYTE>>{{"1f", 0x1F}, {"-1", 255}}) {
    SCOPED_TRACE(answer);
    std::vector<std::string> answers = good_answers();
    answers[23] = answer;
    const std::string ini = ini_line_of(run("1\n" + joined(answers)));
    ASSERT_FALSE(ini.empty());
    const ScopedSetting definition(kDefinitionSetting, ini);
    ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
    // One compiled record plus the defined one, so the definition was accepted with this divisor.
    // Answer 1f is stored as 31 and -1 as 255.
    ASSERT_EQ(2u, manager.get_flash_count());
    EXPECT_EQ("USERFLASH", manager.get_flash_database()[0].device_name);
    EXPECT_EQ(divisor, manager.get_flash_database()[0].protection_division);
  }
}

// The CLI run goes through a POSIX shell.
#ifndef _WIN32
int shell(const std::string& command) {
  // std::system returns a wait status, not an exit code. A command ended by a signal becomes -1
  // and so matches none of the expected codes.
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// zordev flash define, then the string in the setting: match and list.
TEST(FlashDefinitionDialogue, ThroughTheCli) {
  const zordev_test::TempDir dir;
  const std::string zordev = std::string(" '") + ZORDEV_BINARY_DIR + "/bin/zordev'";
  // Removes both variables from the inherited environment, so settings of the machine running the
  // tests cannot change the result.
  const std::string without = std::string("env -u ZOR_DEVICE_DB_DIR -u ") + kDefinitionSetting;
  zordev_test::write_text(dir.file("answers"), "1\n" + joined(good_answers()));
  ASSERT_EQ(0, shell(without + zordev + " flash define <'" + dir.file("answers") + "' >'" + dir.file("define") + "'"));
  const std::string ini = ini_line_of(zordev_test::read_text(dir.file("define")));
  ASSERT_FALSE(ini.empty());
  // The string can stand unquoted in the shell command because its characters are letters, digits,
  // '-' and '_'.
  const std::string with = "env -u ZOR_DEVICE_DB_DIR " + std::string(kDefinitionSetting) + "=" + ini;
  ASSERT_EQ(0, shell(with + zordev + " flash match 9D,BA,19 >'" + dir.file("match") + "'"));
  EXPECT_NE(std::string::npos, zordev_test::read_text(dir.file("match")).find("device_name = USERFLASH\n"));
  ASSERT_EQ(0, shell(with + zordev + " flash list --format kv >'" + dir.file("list") + "'"));
  // Found at offset 0, so the defined flash is listed ahead of the compiled ones.
  EXPECT_EQ(0u, zordev_test::read_text(dir.file("list")).find("manufacturer_name = ACME\ndevice_name = USERFLASH\n"));
  // The control run: the same bytes match nothing without the setting, so the match above came
  // from the defined string and not from the built-in database.
  EXPECT_EQ(1, shell(without + zordev + " flash match 9D,BA,19 2>/dev/null >/dev/null"));
}
#endif

}  // namespace

namespace {

// The answer field names of the 27 questions, in question order.
const char* const kAnswerFields[] = {
    "manufacturer_name", "device_name", "memory_id", "memory_id_index", "memory_type", "memory_type_index",
    "mfc_id", "mfc_id_index", "extended_mode", "micron_flow", "spansion_flow", "startup_protected",
    "aai_mode", "flag_status", "die_count", "memory_density_mbit", "sector_size_kbyte", "bulk_erase_time",
    "sec_erase_time", "program_utime", "protection_mask", "protection_value", "unprotect_value",
    "protection_division", "bottom_bit", "sdm_support", "asc_voltage",
};

TEST(FlashDefinitionDialogue, AnswersByFieldNameGiveTheDialoguesFieldTextAndString) {
  const std::vector<std::string> answers = good_answers();
  // Names and answers are paired by position below, so a missing name would shift the pairing or
  // read past the array.
  ASSERT_EQ(std::size(kAnswerFields), answers.size());
  ZORDEV_FLASH_ANSWERS by_name;
  for (size_t i = 0; i < answers.size(); ++i) by_name[kAnswerFields[i]] = answers[i];

  std::string field_text;
  std::vector<std::string> refusals;
  // The named answers pass through the same conversions as typed ones, lower case included, and
  // must produce the identical field text.
  EXPECT_TRUE(flash_test::unloaded().field_text_from_answers(by_name, field_text, refusals));
  EXPECT_EQ(kGoodFieldText, field_text);
  EXPECT_TRUE(refusals.empty());

  const std::string dialogue = run("1\n" + joined(answers));
  // The list has one entry per device, so a single entry corresponds to the count of 1 typed in
  // the dialogue. Both runs use the same version, without which their passwords and strings would
  // differ.
  const std::string ini = flash_test::unloaded().gen_flash_ini_from_answers({by_name}, refusals);
  ASSERT_FALSE(ini.empty());
  EXPECT_NE(std::string::npos, dialogue.find("INI : " + ini + "\n"));
}

TEST(FlashDefinitionDialogue, TellsWhetherItPrintedAString) {
  FlashProbe probe = flash_test::unloaded();
  {
    // The inner block ends the redirection of input and output before the next run installs its
    // own.
    const FeedStdin feed("1\n" + joined(good_answers()));
    CaptureStdout capture;
    EXPECT_TRUE(probe.gen_flash_ini());
  }
  // A refused count, and a run that ends at the second question. The probe is the one that just
  // succeeded, so its earlier success must not leak into these results.
  for (const std::string input : {"0\n", "1\nacme\n"}) {
    const FeedStdin feed(input);
    CaptureStdout capture;
    EXPECT_FALSE(probe.gen_flash_ini()) << input;
  }
}

}  // namespace
