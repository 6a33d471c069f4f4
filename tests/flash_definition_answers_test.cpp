// Definitions from answers by field name (a file, SFDP, --set): the
// dialogue's rules and ranges, every fault with its reason, and the CLI's
// define options with their exit statuses.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::kDefinitionSetting;

// The answers of a 256 Mbit flash with the ID bytes 9D BA 19.
ZORDEV_FLASH_ANSWERS good() {
  // The baseline the tests copy and then change by one or more fields. Each index answer gives the
  // position of its byte in the ID that is read: mfc_id 9D at 0, memory_type BA at 1, memory_id 19
  // at 2. byte4_addressing is left out on purpose, since at 256 Mbit the answers are accepted
  // without it.
  return {{"manufacturer_name", "acme"}, {"device_name", "userflash"}, {"memory_id", "19"},
          {"memory_id_index", "2"},      {"memory_type", "BA"},         {"memory_type_index", "1"},
          {"mfc_id", "9D"},              {"mfc_id_index", "0"},         {"extended_mode", "N"},
          {"micron_flow", "N"},          {"spansion_flow", "N"},        {"startup_protected", "N"},
          {"aai_mode", "N"},             {"flag_status", "Y"},          {"die_count", "1"},
          {"memory_density_mbit", "256"}, {"sector_size_kbyte", "64"},  {"bulk_erase_time", "240"},
          {"sec_erase_time", "1"},       {"program_utime", "1000"},     {"protection_mask", "7C"},
          {"protection_value", "5C"},    {"unprotect_value", "0"},      {"protection_division", "-1"},
          {"bottom_bit", "5"},           {"sdm_support", "N"},          {"asc_voltage", "3.3V"}};
}

// For refused input only: it also expects the returned definition to be empty, so a generator that
// lists faults but still hands out a definition fails here. The list comes back in the generator's
// order, and callers compare it whole.
std::vector<std::string> refusals_of(const std::vector<ZORDEV_FLASH_ANSWERS>& devices) {
  std::vector<std::string> refusals;
  EXPECT_EQ("", flash_test::unloaded().gen_flash_ini_from_answers(devices, refusals));
  return refusals;
}

// Follows a definition from answers to a recognised chip: the generated string goes into the
// setting, a manager is built, and the ID bytes are looked up.
TEST(FlashDefinitionAnswers, AGoodDefinitionLoadsAndMapsItsId) {
  std::vector<std::string> refusals;
  const std::string ini = flash_test::unloaded().gen_flash_ini_from_answers({good()}, refusals);
  ASSERT_FALSE(ini.empty()) << ::testing::PrintToString(refusals);
  // The database holds one record with another ID, so a match on 9D BA 19 can come only from the
  // definition. The database and the setting must be in place before the manager is built and must
  // outlive its use.
  const FlashDatabaseDir database({flash_test::make_record("OTHER", 0xEF, 0x40, 0x18)});
  const ScopedSetting definition(kDefinitionSetting, ini);
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  BYTE id[] = {0x9D, 0xBA, 0x19};
  ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, id));
  EXPECT_EQ(0u, manager.get_flash_mapping_index(0, false));
  // The answer was "userflash"; the name is kept in upper case.
  EXPECT_EQ("USERFLASH", manager.sfl_get_device_name(0));
  // Sizes are in bits: 256 Mbit is 256 << 20. The next check shows that 4-byte addressing follows
  // from the size, as no answer asked for it.
  EXPECT_EQ(256u << 20, manager.sfl_get_device_bit_size(0));
  EXPECT_TRUE(manager.sfl_get_byte4_addressing(0));
  // bottom_bit is a bit position and the manager returns its mask: 5 gives 1 << 5, which is 32.
  EXPECT_EQ(32u, manager.sfl_get_bottom_value(0));
}

// Several faults in one set of answers must all be reported, not just the first. The exact list
// also fixes the order: the unknown field comes first, and the known ones follow in an order that
// is neither that of the assignments below nor alphabetical.
TEST(FlashDefinitionAnswers, EveryFaultIsListedWithItsReason) {
  ZORDEV_FLASH_ANSWERS answers = good();
  answers.erase("asc_voltage");
  // FF is one above the highest ID byte taken, FE.
  answers["memory_id"] = "FF";
  answers["micron_flow"] = "yes";
  // 24 lies inside 1 to 2048 but is 16 + 8, so it fails the power of two rule and not the range.
  answers["memory_density_mbit"] = "24";
  answers["die_count"] = "x";
  answers["device_name"] = "TWENTY_CHARACTERS_XX";
  answers["ini"] = "OTHER";
  // Read as hex: 20 is 32, one above the limit 1F, which is 31.
  answers["protection_division"] = "20";
  EXPECT_EQ((std::vector<std::string>{
                "ini: no such field",
                "device_name: empty or longer than 19 characters ('TWENTY_CHARACTERS_XX')",
                "memory_id: not 1 to FE (hex) ('FF')",
                "micron_flow: not Y or N ('yes')",
                "die_count: not a number ('x')",
                "memory_density_mbit: not a power of two from 1 to 2048 (Mbit) ('24')",
                "protection_division: not -1 or 3 to 1F (hex) ('20')",
                "asc_voltage: missing",
            }),
            refusals_of({answers}));
}

TEST(FlashDefinitionAnswers, RulesAcrossAnswersAndDevices) {
  ZORDEV_FLASH_ANSWERS same_index = good();
  // Now equal to memory_id_index, which is 2 in the baseline. The fault belongs to no single
  // answer, so its text names all three index fields and echoes no value.
  same_index["memory_type_index"] = "2";
  EXPECT_EQ((std::vector<std::string>{"memory_id_index, memory_type_index, mfc_id_index: Memory ID, Memory Type "
                                      "and Manufacturer ID index cannot be at the same location"}),
            refusals_of({same_index}));

  ZORDEV_FLASH_ANSWERS three_byte = good();
  // The baseline has 256 Mbit, where N contradicts the addressing the size demands.
  three_byte["byte4_addressing"] = "N";
  EXPECT_EQ(std::vector<std::string>{"byte4_addressing: above 128 Mbit addressing is 4-byte"},
            refusals_of({three_byte}));

  ZORDEV_FLASH_ANSWERS bad = good();
  // One above the limit of 60. With two devices the refusal starts with the device's number,
  // counted from 1; with a single device, as above, there is no such prefix.
  bad["sec_erase_time"] = "61";
  EXPECT_EQ(std::vector<std::string>{"device 2: sec_erase_time: not 1 to 60 (seconds) ('61')"},
            refusals_of({good(), bad}));
  // A wrong count gives one refusal about the count alone, with no device number. An empty list is
  // refused the same way and does not yield an empty definition.
  EXPECT_EQ(std::vector<std::string>{"1 to 3 devices, not 4"}, refusals_of({good(), good(), good(), good()}));
  EXPECT_EQ(std::vector<std::string>{"1 to 3 devices, not 0"}, refusals_of({}));

  // 4-byte addressing may be asked for below 128 Mbit.
  ZORDEV_FLASH_ANSWERS small = good();
  // 128 Mbit is not above 128, so the answer decides here, and a lower case y is taken. In the
  // field text the size is in bits, 128 << 20 = 134217728, and the sector in bytes, 64 * 1024 =
  // 65536.
  small["memory_density_mbit"] = "128";
  small["byte4_addressing"] = "y";
  std::string field_text;
  std::vector<std::string> refusals;
  ASSERT_TRUE(flash_test::unloaded().field_text_from_answers(small, field_text, refusals));
  EXPECT_NE(std::string::npos, field_text.find("@134217728@65536@0@1@"));
  // Neither Y nor N is refused whatever the size.
  small["byte4_addressing"] = "X";
  EXPECT_EQ(std::vector<std::string>{"byte4_addressing: not Y or N"}, refusals_of({small}));
}

TEST(FlashDefinitionAnswers, TheSameLocationRuleBesideARefusedIndex) {
  // The rule compares the indexes that were accepted: a refused one is at no
  // position, and two accepted ones at one position are a fault of their own
  // whatever else is refused.
  const std::string same = "memory_id_index, memory_type_index, mfc_id_index: Memory ID, Memory Type and "
                           "Manufacturer ID index cannot be at the same location";
  struct Case {
    const char* memory_id_index;
    const char* memory_type_index;
    const char* mfc_id_index;
    bool voltage;  // asc_voltage given
    std::vector<std::string> refusals;
  };
  // Refusals of single fields come first and the shared location fault last, even after a missing
  // voltage. In the third row 3 is refused, yet the other two both sit at 0, so both faults are
  // listed. -1 is accepted as a memory type index, also when written as FFFFFFFF, and collides
  // with nothing, while -2 is not taken as a number.
  const Case cases[] = {
      {"3", "1", "0", true, {"memory_id_index: not 0, 1 or 2 ('3')"}},
      {"3", "0", "1", true, {"memory_id_index: not 0, 1 or 2 ('3')"}},
      {"3", "0", "0", true, {"memory_id_index: not 0, 1 or 2 ('3')", same}},
      {"2", "-2", "2", true, {"memory_type_index: not a number ('-2')", same}},
      {"2", "-2", "1", true, {"memory_type_index: not a number ('-2')"}},
      {"2", "1", "1", false, {"asc_voltage: missing", same}},
      {"0", "-1", "1", true, {}},
      {"0", "FFFFFFFF", "2", true, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.memory_id_index) + " " + test.memory_type_index + " " + test.mfc_id_index);
    ZORDEV_FLASH_ANSWERS answers = good();
    answers["memory_id_index"] = test.memory_id_index;
    answers["memory_type_index"] = test.memory_type_index;
    answers["mfc_id_index"] = test.mfc_id_index;
    if (!test.voltage) answers.erase("asc_voltage");
    std::vector<std::string> refusals;
    const std::string ini = flash_test::unloaded().gen_flash_ini_from_answers({answers}, refusals);
    EXPECT_EQ(test.refusals, refusals);
    // A definition is returned exactly when nothing was refused.
    EXPECT_EQ(test.refusals.empty(), !ini.empty());
  }
}

// A text that would split a table or move the cursor is refused, naming
// the field, as the generators refuse it in a source; the voltage is one
// the tools select records by.
TEST(FlashDefinitionAnswers, ControlBytesAndUnknownVoltagesAreRefused) {
  struct Case {
    const char* field;
    std::string value;
    std::string refusal;  // "" when taken
  };
  // The refused control bytes are those below 0x20 and 0x7F; 0xC4 passes. The echo writes such a
  // byte as \x and two hex digits, so the message stays on one line. A bad voltage gets the
  // voltage reason even when it holds a control byte, but its echo is escaped as well. The voltage
  // may end in v or V.
  const Case cases[] = {
      {"device_name", "A\nB", "device_name: holds the control byte 0x0A ('A\\x0AB')"},
      {"device_name", "A\rB", "device_name: holds the control byte 0x0D ('A\\x0DB')"},
      {"manufacturer_name", "\x1B[31mACME", "manufacturer_name: holds the control byte 0x1B ('\\x1B[31mACME')"},
      {"manufacturer_name", "AC\x7FME", "manufacturer_name: holds the control byte 0x7F ('AC\\x7FME')"},
      {"device_name", "\x01X", "device_name: holds the control byte 0x01 ('\\x01X')"},
      {"device_name", "A\tB", "device_name: holds the control byte 0x09 ('A\\x09B')"},
      {"device_name", "M\xC4RZ", ""},  // bytes from 0x80 on are the text's encoding
      {"asc_voltage", "banana", "asc_voltage: not 1.8V or 3.3V ('banana')"},
      {"asc_voltage", "5V", "asc_voltage: not 1.8V or 3.3V ('5V')"},
      {"asc_voltage", "3.3\x1B", "asc_voltage: not 1.8V or 3.3V ('3.3\\x1B')"},
      {"asc_voltage", "1.8v", ""},
      {"asc_voltage", "3.3V", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.field) + " " + test.value);
    ZORDEV_FLASH_ANSWERS answers = good();
    answers[test.field] = test.value;
    std::vector<std::string> refusals;
    const std::string ini = flash_test::unloaded().gen_flash_ini_from_answers({answers}, refusals);
    // Comparing the whole list shows that one bad answer brings one refusal and no follow-up
    // faults.
    EXPECT_EQ(test.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{test.refusal}, refusals);
    EXPECT_EQ(test.refusal.empty(), !ini.empty());
  }
  // The dialogue's own check says the same.
  std::string reason;
  // This check returns the bare reason, without the field name or the echo that the generator adds
  // around it. The literal is split in two because B is a hex digit and would otherwise be read as
  // part of the \x1B escape.
  EXPECT_FALSE(flash_test::unloaded().check_definition_answer({}, "device_name", "A\x1B" "B", reason));
  EXPECT_EQ("holds the control byte 0x1B", reason);
  EXPECT_FALSE(flash_test::unloaded().check_definition_answer({}, "asc_voltage", "banana", reason));
  EXPECT_EQ("not 1.8V or 3.3V", reason);
}

TEST(FlashDefinitionAnswers, ThreeDevicesAreTheMostOneStringHolds) {
  std::vector<ZORDEV_FLASH_ANSWERS> devices(3, good());
  devices[1]["device_name"] = "second";
  devices[2]["device_name"] = "third";
  std::vector<std::string> refusals;
  auto probe = flash_test::unloaded();
  const std::string ini = probe.gen_flash_ini_from_answers(devices, refusals);
  ASSERT_FALSE(ini.empty()) << ::testing::PrintToString(refusals);
  const std::string raw = probe.decode_ini(ini);
  // In the decoded text each device ends in one semicolon, so three devices give three.
  EXPECT_EQ(3, std::count(raw.begin(), raw.end(), ';'));
  EXPECT_NE(std::string::npos, raw.find("@THIRD@"));
  devices.push_back(good());
  EXPECT_EQ(std::vector<std::string>{"1 to 3 devices, not 4"}, refusals_of(devices));
}

#if !defined(_WIN32)
// The arguments are shell text: paths need their quotes, and a $(...) in them is run. The input is
// what the dialogue reads when no option supplies answers.
zordev_test::CliRun define(const std::string& arguments, const std::string& input = "") {
  return zordev_test::run_tool(zordev_test::built_cli(), "flash define " + arguments, "", input);
}

TEST(FlashDefinitionAnswers, DefineExitsZeroPrintedOneRefusedSixtyFourUsage) {
  const zordev_test::TempDir dir;
  const std::string fixtures = std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/";
  // The answers of the dialogue's good run, by field name.
  std::filesystem::copy_file(std::string(ZORDEV_FIXTURES_DIR) + "/flash/userflash-answers.json", dir.file("one.json"));
  const zordev_test::CliRun one = define("--from '" + dir.file("one.json") + "'");
  EXPECT_EQ(0, one.status) << one.err;
  std::vector<std::string> refusals;
  // The tool must print what the library generates for the same answers, plus a newline. The
  // fixture file and good() therefore have to be changed together.
  EXPECT_EQ(flash_test::unloaded().gen_flash_ini_from_answers({good()}, refusals) + "\n", one.out);

  const std::string object = zordev_test::read_text(dir.file("one.json"));
  zordev_test::write_text(dir.file("two.json"), "[" + object + "," + object + "]");
  EXPECT_EQ(0, define("--from '" + dir.file("two.json") + "'").status);
  zordev_test::write_text(dir.file("three.json"), "[" + object + "," + object + "," + object + "]");
  EXPECT_EQ(0, define("--from '" + dir.file("three.json") + "'").status);
  zordev_test::write_text(dir.file("four.json"), "[" + object + "," + object + "," + object + "," + object + "]");
  EXPECT_EQ(1, define("--from '" + dir.file("four.json") + "'").status);

  // A --set replaces the answer read from the file, and both bad values are reported in one run.
  const zordev_test::CliRun set = define("--from '" + dir.file("one.json") + "' --set die_count=3 --set bottom_bit=9");
  EXPECT_EQ(1, set.status);
  EXPECT_NE(std::string::npos, set.err.find("zordev: refused: die_count: not 1 or 2 ('3')\n"));
  EXPECT_NE(std::string::npos, set.err.find("zordev: refused: bottom_bit: not -1 or 0 to 7 ('9')\n"));
  zordev_test::write_text(dir.file("broken.json"), "{\"die_count\": ");
  EXPECT_EQ(1, define("--from '" + dir.file("broken.json") + "'").status);
  zordev_test::write_text(dir.file("float.json"), "{\"die_count\": 1.5}");
  EXPECT_NE(std::string::npos, define("--from '" + dir.file("float.json") + "'")
                                   .err.find("die_count: give a string, a whole number, true or false"));

  const std::string sfdp = "--sfdp '" + fixtures + "winbond-w25q512nwm.bin' --id EF,80,20";
  const zordev_test::CliRun missing = define(sfdp);
  EXPECT_EQ(1, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("zordev: refused: asc_voltage: missing\n"));
  // The definition is the one line on standard output; remarks on what SFDP leaves open go to the
  // error stream, so a script can capture the result unmixed.
  const zordev_test::CliRun from_sfdp = define(sfdp + " --name WINBOND,W25Q512NW --set asc_voltage=1.8V");
  EXPECT_EQ(0, from_sfdp.status) << from_sfdp.err;
  EXPECT_EQ(1u, zordev_test::count_of(from_sfdp.out, "\n"));
  EXPECT_NE(std::string::npos, from_sfdp.err.find("zordev: SFDP does not give"));
  zordev_test::write_text(dir.file("bad.bin"), "SFDX and more bytes");
  const zordev_test::CliRun bad = define("--sfdp '" + dir.file("bad.bin") + "' --id EF,80,20");
  EXPECT_EQ(1, bad.status);
  EXPECT_NE(std::string::npos, bad.err.find("wrong signature"));
  EXPECT_EQ("", bad.out);
  // This file was never written: failing to read a file exits with 2, while a readable file with
  // bad content exits with 1.
  EXPECT_EQ(2, define("--sfdp '" + dir.file("none.bin") + "' --id EF,80,20").status);

  // In turn: SFDP without an ID, an ID without SFDP, two sources at once, a --set without a value,
  // one without a field, a name without its device part, an ID part wider than a byte, and one
  // field set twice. The status is 64 and not 2, although the test creates none of the named
  // files.
  for (const std::string usage : {"--sfdp x.bin", "--id EF,40,18", "--from a.json --sfdp b.bin --id EF",
                                  "--set die_count", "--set =1", "--name ACME", "--sfdp x.bin --id EF,4000",
                                  "--set die_count=1 --set die_count=2"})
    EXPECT_EQ(64, define(usage).status) << usage;
  // A --set names a field but no device, so it is a usage error beside a file that holds two.
  EXPECT_EQ(64, define("--from '" + dir.file("two.json") + "' --set die_count=1").status);

  // The dialogue asks again after a refused count; the input ends first.
  EXPECT_EQ(64, define("", "0\n").status);
}

// What the user types is refused with the field it went to and an echo that
// stays one readable line; a file that cannot be used says why.
TEST(FlashDefinitionAnswers, DefineRefusesHostileAnswersByName) {
  const zordev_test::TempDir dir;
  const std::string good_file = dir.file("good.json");
  zordev_test::write_text(good_file, nlohmann::json(good()).dump());
  const std::string from = "--from '" + good_file + "' ";
  // 100000 levels of nesting must end in an ordinary refusal and not exhaust the stack.
  zordev_test::write_text(dir.file("deep.json"), std::string(100000, '[') + std::string(100000, ']'));
  zordev_test::write_text(dir.file("broken.json"), "[1,\n 2,\n x]");
  // Half the most a file of answers may hold.
  zordev_test::write_text(dir.file("big_key.json"), "{\"" + std::string(512 * 1024, 'k') + "\": 1}");
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  const Case cases[] = {
      // The shell is sh: printf makes the bytes.
      {from + "--set \"$(printf 'device_name=A\\nB')\"", 1,
       "zordev: refused: device_name: holds the control byte 0x0A ('A\\x0AB')\n"},
      {from + "--set \"$(printf 'manufacturer_name=\\033[2J')\"", 1,
       "zordev: refused: manufacturer_name: holds the control byte 0x1B ('\\x1B[2J')\n"},
      {from + "--set asc_voltage=banana", 1, "zordev: refused: asc_voltage: not 1.8V or 3.3V ('banana')\n"},
      {"--from '" + dir.file("deep.json") + "'", 1,
       "zordev: refused: " + dir.file("deep.json") +
           " is nested too deep: answers are one object or an array of objects, not more than 8 levels\n"},
      {"--from '" + dir.file("broken.json") + "'", 1,
       "zordev: refused: " + dir.file("broken.json") +
           " is not JSON: at line 3, column 2: syntax error while parsing value - invalid literal; last read: "
           "'2,<U+000A> x'\n"},
      {"--from '" + dir.file("big_key.json") + "'", 1,
       "zordev: refused: unknown field '" + std::string(64, 'k') + "... (524288 bytes)'\n"},
      {"--from '" + dir.file("absent.json") + "'", 2,
       "zordev: cannot read " + dir.file("absent.json") + ": No such file or directory\n"},
      {"--from '" + dir.path().string() + "'", 2, "zordev: cannot read " + dir.path().string() + ": Is a directory\n"},
      // An unset variable in a script is no request for the dialogue.
      {"--from ''", 64, "zordev: --from needs a file name, not ''\n"},
      {"--sfdp '' --id EF,40,18", 64, "zordev: --sfdp needs a file name, not ''\n"},
      {"--name ''", 64, "zordev: --name takes MAKER,DEVICE, not ''\n"},
      {"--set \"$(printf '\\033[2J')\"", 64, "zordev: --set takes FIELD=VALUE, not '\\x1B[2J'\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments);
    const zordev_test::CliRun run = define(test.arguments);
    EXPECT_EQ(test.status, run.status);
    // The whole error text is compared, so an extra line or an unescaped byte would fail, and
    // nothing may reach standard output.
    EXPECT_EQ(test.err, run.err);
    EXPECT_EQ("", run.out);
  }
}
#endif

}  // namespace
