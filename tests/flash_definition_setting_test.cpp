// The user-defined flash from the definition setting: decoding, the field and
// plausibility checks, the password, slot 0, the debug trace.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/host/host_msg.h"
#include "zordev/host/host_testing.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::FlashProbe;
using flash_test::kDefinitionSetting;
using flash_test::make_record;
using zordev_test::CaptureStdout;

// Loads a flash manager with a user-written flash definition in a setting and checks whether the
// definition is taken, refused or reported. The usual path starts from the good record built here,
// turns it into field text, appends '#', a password computed from that text and ';', then encodes
// the result into the setting. The probe decodes the setting while it is being constructed, so the
// setting, the build numbers and the stdout capture must be in place before that. The outcome is
// read from m_ini_info and the record table, where a taken definition stands at index 0 ahead of
// the compiled records.
ZORDEV_SFL_FLASH_INFO user_flash() {
  ZORDEV_SFL_FLASH_INFO record = make_record("USERFLASH", 0x20, 0xBA, 0x18);
  record.manufacturer_name = "ACME";
  record.drovak_id = 32;
  record.program_utime = 1200;
  return record;
}

// Computing the password from the text lets a test alter the fields and still pass the password
// check, so that a refusal has to come from the altered fields.
std::string password_of(const std::string& field_text) { return flash_test::unloaded().gen_ini_password(field_text); }

class FlashDefinitionSetting : public testing::Test {
 protected:
  FlashDefinitionSetting()
      : m_compiled({make_record("N25Q128A", 0x20, 0xBA, 0x18), make_record("MX25L12835F", 0xC2, 0x20, 0x18)}) {}
  // One test sets build numbers of its own. Putting -1, -1 back here keeps them from reaching
  // later tests, even when an assertion ends that test early.
  ~FlashDefinitionSetting() override { ver_set_for_testing(-1, -1); }

  // A loaded manager with `raw` (encoded) in the definition setting.
  FlashProbe load_with(const std::string& raw, bool debug = false, bool print = false) {
    const ScopedSetting definition(kDefinitionSetting, flash_test::ini_string(raw));
    const ScopedSetting trace(std::string(kDefinitionSetting) + "_DEBUG", debug ? "1" : "0");
    // The probe is constructed before the two scoped settings are destroyed, so it loads with both
    // in effect. Anything that reads the settings after this return no longer sees these values.
    return FlashProbe(false, 1, false, print);
  }
  // Acceptance is judged by the device name alone, so a definition whose name is empty counts as
  // refused here even if it was decoded. Records passed through this helper need a name.
  bool accepted(const std::string& raw) { return !load_with(raw).m_ini_info.device_name.empty(); }

  FlashDatabaseDir m_compiled;
};

TEST_F(FlashDefinitionSetting, NoSettingMeansNoUserFlashAndNoOutput) {
  // An explicit empty value keeps the test independent of whatever the setting held before.
  const ScopedSetting none(kDefinitionSetting, "");
  CaptureStdout capture;
  const FlashProbe probe(false, 1, false, false);
  EXPECT_EQ("", capture.text());
  EXPECT_EQ("", probe.m_ini_info.device_name);
  EXPECT_EQ(2u, probe.get_flash_count());
  EXPECT_EQ("N25Q128A", probe.get_flash_database()[0].device_name);
}

TEST_F(FlashDefinitionSetting, AnAcceptedFlashTakesSlotZero) {
  // The two gated records lie between A, B and C, so the expected table also shows that skipped
  // records leave no gaps: five compiled records minus two gated plus the user flash gives 4.
  ZORDEV_SFL_FLASH_INFO gated = make_record("GATED", 0x01, 0x02, 0x03);
  gated.ini = "WIDGET";
  const FlashDatabaseDir five({make_record("A", 1, 1, 1), gated, make_record("B", 2, 2, 2), gated,
                               make_record("C", 3, 3, 3)});
  ZORDEV_SFL_FLASH_INFO user = user_flash();
  user.asc_voltage = "1.8V";
  // Without a memory type, 2048 Mbit, flag status read.
  ZORDEV_SFL_FLASH_INFO untyped = make_record("N25Q256A", 0x20, 0xBA, 0x19);
  // 0x80000000 is 2^31 bits, which does not fit a signed 32-bit integer, so the round trip also
  // covers the top bit of the size.
  untyped.device_bit_size = 0x80000000;
  untyped.memory_type_index = 255;
  untyped.flag_status = true;
  for (const ZORDEV_SFL_FLASH_INFO& defined : {user, untyped}) {
    SCOPED_TRACE(defined.device_name);
    FlashProbe probe = load_with(flash_test::raw_definition(defined));
    ASSERT_EQ(4u, probe.get_flash_count());
    const ZORDEV_SFL_FLASH_INFO* records = probe.get_flash_database();
    EXPECT_EQ((std::vector<std::string>{defined.device_name, "A", "B", "C"}),
              (std::vector<std::string>{records[0].device_name, records[1].device_name, records[2].device_name,
                                        records[3].device_name}));
    flash_test::expect_same_members(defined, records[0]);
    // The entry just past the count has an empty name, so code that walks the table until an
    // unnamed record stops at the same place as code that uses the count.
    EXPECT_EQ("", records[4].device_name);
  }
}

TEST_F(FlashDefinitionSetting, WinsOverACompiledRecordWithTheSameBytes) {
  FlashProbe probe = load_with(flash_test::raw_definition(user_flash()));
  ASSERT_EQ(3u, probe.get_flash_count());
  // These bytes match both the user flash and the compiled N25Q128A, which has moved to index 1.
  // Index 0 and the 1200 set in user_flash() show which of the two was chosen.
  BYTE id[] = {0x20, 0xBA, 0x18};
  ASSERT_TRUE(probe.flash_id_database_mapping(false, 0, id));
  EXPECT_EQ(0u, probe.get_flash_mapping_index(0, false));
  EXPECT_EQ("USERFLASH", probe.sfl_get_device_name(0));
  EXPECT_EQ(1200u, probe.sfl_get_chain_longest_program_utime());
}

TEST_F(FlashDefinitionSetting, PrintModeReportsTheUserFlash) {
  std::vector<std::string> messages;
  // The sink sees all debug messages, so level and prefix are both tested. The positions checked
  // below count only the messages that pass this filter.
  msg_set_debug_sink([&](MSG_D_LEVEL level, const std::string& text) {
    if (level == MSG_D_LEVEL_2 && text.rfind("3rd party SPI support - ", 0) == 0) messages.push_back(text);
  });
  std::string printed;
  {
    // The capture ends with the inner block, before the expectations run, so that their failure
    // messages go to the real stdout.
    CaptureStdout capture;
    load_with(flash_test::raw_definition(user_flash()), false, true);
    printed = capture.text();
  }
  // The sink holds a reference to the local vector, so it must be removed before the test returns.
  msg_set_debug_sink(nullptr);
  // One message per field, in field order, with numbers in hexadecimal: the drovak_id of 32
  // appears as 20, and 8000000 is 134217728 bits, or 128 Mbit.
  ASSERT_EQ(33u, messages.size());
  EXPECT_EQ("3rd party SPI support - manufacturer_name : ACME", messages[0]);
  EXPECT_EQ("3rd party SPI support - memory_type : BA", messages[5]);
  EXPECT_EQ("3rd party SPI support - drovak_id : 20", messages[9]);
  EXPECT_EQ("3rd party SPI support - device_bit_size : 8000000", messages[19]);
  EXPECT_EQ("3rd party SPI support - asc_voltage : 3.3V", messages[32]);
  EXPECT_EQ(0u, printed.find("Flash Manager Debug 0\n\tACME USERFLASH "));
  EXPECT_NE(std::string::npos, printed.find("Flash Manager Debug 2\n\tMICRON MX25L12835F "));
}

TEST_F(FlashDefinitionSetting, TracesEveryStepWhenDebugging) {
  const std::string fields = flash_test::field_text(user_flash());
  const std::string raw = fields + "#" + password_of(fields) + ";";
  // The trace shows the decoded text first, then its two parts: what stands before '#', and what
  // stands between '#' and ';'. One status line for each of the 33 fields follows, and an accepted
  // definition adds nothing after them.
  std::string expected = raw + "\n" + fields + "\n" + password_of(fields) + "\n";
  for (int i = 0; i < 33; ++i) expected += "Status " + std::to_string(i) + " : 1\n";
  CaptureStdout capture;
  EXPECT_EQ("USERFLASH", load_with(raw, true).m_ini_info.device_name);
  EXPECT_EQ(expected, capture.text());
}

struct RefusalCase {
  const char* what;
  std::function<std::string(const std::string& fields, const std::string& password)> raw;
  const char* trace_ends_with;
  const char* refusal;  // definition_refusal(), whether or not debugging
};

TEST_F(FlashDefinitionSetting, RefusesADefinitionAndSaysWhyWhenDebugging) {
  const std::string fields = flash_test::field_text(user_flash());
  ZORDEV_SFL_FLASH_INFO implausible = user_flash();
  implausible.drovak_id = 17;
  const std::string bad_fields = flash_test::field_text(implausible);
  const RefusalCase cases[] = {
      {"32 fields",
       [](const std::string& f, const std::string&) {
         const std::string cut = f.substr(0, f.rfind('@', f.size() - 2) + 1);
         return cut + "#" + password_of(cut) + ";";
       },
       "Status 31 : 1\nStatus 32 : 0\n", "its definition has 32 of the 33 fields"},
      {"';' before '#'", [](const std::string& f, const std::string& p) { return f + ";#" + p + ";"; }, ";\n",
       "it holds no definition followed by its password"},
      {"no '#'", [](const std::string& f, const std::string& p) { return f + p + ";"; }, ";\n",
       "it holds no definition followed by its password"},
      {"an empty password", [](const std::string& f, const std::string&) { return f + "#;"; }, "@\n\n",
       "it holds no definition followed by its password"},
      {"a tampered password",
       [](const std::string& f, const std::string& p) {
         std::string tampered = p;
         tampered[0] = tampered[0] == 'A' ? 'B' : 'A';
         return f + "#" + tampered + ";";
       },
       "Status 32 : 1\nFail to compare INI password\n",
       "its password is not this version's and build's: define the flash again"},
      {"an implausible flash",
       [&](const std::string&, const std::string&) { return bad_fields + "#" + password_of(bad_fields) + ";"; },
       "Status 32 : 1\nFail to check the validity of the INI\n",
       "its definition breaks the rules a user-defined flash must keep to load"},
      {"an invalid field",
       [](const std::string& f, const std::string&) {
         std::string changed = f;
         changed.replace(changed.find("@0@"), 3, "@Y@");
         return changed + "#" + password_of(changed) + ";";
       },
       "Status 32 : 1\n", "a field of its definition is not a value of its kind"},
      {"a refused first of two definitions",
       [&](const std::string& f, const std::string& p) {
         return bad_fields + "#" + password_of(bad_fields) + ";" + f + "#" + p + ";";
       },
       "Fail to check the validity of the INI\n",
       "its definition breaks the rules a user-defined flash must keep to load"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string raw = c.raw(fields, password_of(fields));
    CaptureStdout capture;
    const FlashProbe probe = load_with(raw, true);
    const std::string trace = capture.text();
    EXPECT_EQ("", probe.m_ini_info.device_name);
    EXPECT_EQ(2u, probe.get_flash_count());
    EXPECT_EQ(0u, trace.find(raw + "\n"));
    const std::string tail = c.trace_ends_with;
    ASSERT_GE(trace.size(), tail.size());
    EXPECT_EQ(tail, trace.substr(trace.size() - tail.size()));
    EXPECT_EQ(c.refusal, probe.definition_refusal());
    EXPECT_EQ(c.refusal, load_with(raw, false).definition_refusal());
  }
}

TEST_F(FlashDefinitionSetting, RefusesADefinitionOfAnotherBuild) {
  ver_set_for_testing(0, 0);
  // The text is made once, under build 0, 0, and stays unchanged. Changing either number alone is
  // enough to make its password fail.
  const std::string raw = flash_test::raw_definition(user_flash());
  EXPECT_TRUE(accepted(raw));
  ver_set_for_testing(1, 0);
  CaptureStdout capture;
  EXPECT_EQ("", load_with(raw, true).m_ini_info.device_name);
  const std::string trace = capture.text();
  // 29 is the length of the message including its newline.
  EXPECT_EQ("Fail to compare INI password\n", trace.substr(trace.size() - 29));
  ver_set_for_testing(0, 1);
  EXPECT_FALSE(accepted(raw));
}

struct PlausibilityCase {
  const char* what;
  std::function<void(ZORDEV_SFL_FLASH_INFO&)> change;
  bool accepted;
};

TEST_F(FlashDefinitionSetting, AppliesThePlausibilityRulesAtTheirBoundaries) {
  using R = ZORDEV_SFL_FLASH_INFO;
  const PlausibilityCase cases[] = {
      {"as made", [](R&) {}, true},
      {"memory ID 0", [](R& r) { r.memory_id = 0; }, false},
      {"memory ID index 3", [](R& r) { r.memory_id_index = 3; }, false},
      {"memory type index = memory ID index", [](R& r) { r.memory_type_index = 2; }, false},
      {"memory type index 3", [](R& r) { r.memory_type_index = 3; }, false},
      {"memory type 255, manufacturer 1, memory ID 0",
       [](R& r) {
         r.memory_type_index = 255;
         r.mfc_id_index = 1;
         r.memory_id_index = 0;
       },
       true},
      {"manufacturer index = memory type index", [](R& r) { r.mfc_id_index = 1; }, false},
      {"manufacturer index = memory ID index", [](R& r) { r.mfc_id_index = 2; }, false},
      // Refused on purpose: the manufacturer is always compared.
      {"manufacturer index 255", [](R& r) { r.mfc_id_index = 255; }, false},
      {"suite code 17", [](R& r) { r.drovak_id = 17; }, false},
      {"suite code 16", [](R& r) { r.drovak_id = 16; }, true},
      {"suite code 25", [](R& r) { r.drovak_id = 25; }, true},
      {"no die", [](R& r) { r.die_count = 0; }, false},
      {"16 Mbit", [](R& r) { r.device_bit_size = 16777216; }, true},
      {"16 Mbit - 1", [](R& r) { r.device_bit_size = 16777215; }, false},
      {"16 Mbit + 1 Kbit", [](R& r) { r.device_bit_size = 16777216 + 1024; }, false},
      {"2048 Mbit", [](R& r) { r.device_bit_size = 0x80000000; }, true},
      {"no capacity", [](R& r) { r.device_bit_size = 0; }, false},
      {"1 KB sectors", [](R& r) { r.device_sector_byte = 1024; }, true},
      {"1000-byte sectors", [](R& r) { r.device_sector_byte = 1000; }, false},
      {"bulk erase 0", [](R& r) { r.bulk_erase_time = 0; }, false},
      {"bulk erase 900", [](R& r) { r.bulk_erase_time = 900; }, true},
      {"bulk erase 901", [](R& r) { r.bulk_erase_time = 901; }, false},
      {"sector erase 60", [](R& r) { r.sec_erase_time = 60; }, true},
      {"sector erase 61", [](R& r) { r.sec_erase_time = 61; }, false},
      {"sector erase 0", [](R& r) { r.sec_erase_time = 0; }, false},
      {"program 999", [](R& r) { r.program_utime = 999; }, false},
      {"program 1000000", [](R& r) { r.program_utime = 1000000; }, true},
      {"program 1000001", [](R& r) { r.program_utime = 1000001; }, false},
      {"divisor 31", [](R& r) { r.protection_division = 31; }, true},
      {"divisor 32", [](R& r) { r.protection_division = 32; }, false},
      {"no divisor", [](R& r) { r.protection_division = 255; }, true},
      // Texts as the definer takes them.
      {"a line feed in the name", [](R& r) { r.device_name = "USER\nFLASH"; }, false},
      {"ESC in the maker", [](R& r) { r.manufacturer_name = "AC\x1B[2JME"; }, false},
      {"DEL in the ini name", [](R& r) { r.ini = "NO\x7FNE"; }, false},
      {"a voltage no selection finds", [](R& r) { r.asc_voltage = "BANANA"; }, false},
      {"1.8 V", [](R& r) { r.asc_voltage = "1.8V"; }, true},
  };
  for (const PlausibilityCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZORDEV_SFL_FLASH_INFO record = user_flash();
    c.change(record);
    EXPECT_EQ(c.accepted, accepted(flash_test::raw_definition(record)));
  }
}

TEST_F(FlashDefinitionSetting, AnUnnamedFlashIsNotPresent) {
  ZORDEV_SFL_FLASH_INFO unnamed = user_flash();
  unnamed.device_name = "";
  const FlashProbe probe = load_with(flash_test::raw_definition(unnamed));
  // The definition was decoded and kept, as the maker name shows, but without a device name it
  // gets no slot and the compiled records keep their indexes.
  EXPECT_EQ("ACME", probe.m_ini_info.manufacturer_name);
  EXPECT_EQ(2u, probe.get_flash_count());
  EXPECT_EQ("N25Q128A", probe.get_flash_database()[0].device_name);
}

TEST_F(FlashDefinitionSetting, AnUndecodableSettingSaysSoWithoutDebugging) {
  const ScopedSetting definition(kDefinitionSetting, "not an INI string");
  CaptureStdout capture;
  const FlashProbe probe(false, 1, false, false);
  EXPECT_EQ("Invalid INI decoding\n", capture.text());
  EXPECT_EQ(2u, probe.get_flash_count());
  EXPECT_EQ("it does not decode as an INI string", probe.definition_refusal());
  // Unset, or taken: nothing to say.
  const ScopedSetting none(kDefinitionSetting, "");
  EXPECT_EQ("", FlashProbe(false, 1, false, false).definition_refusal());
  EXPECT_EQ("", load_with(flash_test::raw_definition(user_flash())).definition_refusal());
}

}  // namespace
