// How identification answers select flash records: bytes past the third that
// tell variants apart, continuation codes of later JEP106 banks, and the
// explanation of a match, on small fixture databases.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_flash_diagnosis.h"
#include "zordev/zordev_flash_match.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::make_record;

constexpr DWORD k256K = 0x40000;
constexpr DWORD k64K = 0x10000;

// One variant of S25FL128S: maker and capacity bytes, and byte 5 in place of
// the memory type.
ZORDEV_SFL_FLASH_INFO variant(BYTE byte5, DWORD sector) {
  // The memory type field carries byte 5 here: index 4 counts from zero, while the reports count
  // bytes from 1. With default_dev false the record becomes a variant of the default record of the
  // same name.
  ZORDEV_SFL_FLASH_INFO record = make_record("S25FL128S", 0x01, byte5, 0x18);
  record.manufacturer_name = "SPANSION";
  record.memory_type_index = 4;
  record.device_sector_byte = sector;
  record.default_dev = false;
  return record;
}

// The slots are 0 for S25FL128L, 1 and 2 for the variants and 3 for the default S25FL128S. The
// default stands last, and an answer whose byte 5 is absent or fits neither variant falls to it.
std::vector<ZORDEV_SFL_FLASH_INFO> spansion_records() {
  ZORDEV_SFL_FLASH_INFO safe = make_record("S25FL128S", 0x01, 0x20, 0x18);
  safe.manufacturer_name = "SPANSION";
  safe.device_sector_byte = k256K;
  ZORDEV_SFL_FLASH_INFO other = make_record("S25FL128L", 0x01, 0x60, 0x18);
  other.manufacturer_name = "SPANSION";
  return {other, variant(0x00, k256K), variant(0x01, k64K), safe};
}

struct Answer {
  std::vector<BYTE> id;
  DWORD slot;  // INVALID_DWORD: no match
};

// Asks for the explanation and maps nothing, so a const manager will do; false selects device IDs
// rather than silicon IDs.
ZORDEV_FLASH_MATCH_REPORT explain(const ZORDEV_FLASH_MANAGER& manager, const std::vector<BYTE>& id) {
  return ZORDEV_FLASH_MATCH::explain(manager, false, id.data(), static_cast<DWORD>(id.size()));
}

TEST(FlashMatch, TheByteThatTellsVariantsApartSelectsTheirRecord) {
  const FlashDatabaseDir dir(spansion_records());
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  struct Case {
    const char* what;
    std::vector<BYTE> id;
    DWORD slot;
    DWORD sector;
    bool ambiguous;
  };
  // In the first row 01, 18 and byte 5 = 00 agree with the variant in slot 1, and 20 agrees with
  // its default record. Byte 4 is not compared, so 4D and 03 lead to the same variant when byte 5
  // is 01.
  const Case cases[] = {
      {"byte 5 = 00: uniform 256 KiB", {0x01, 0x20, 0x18, 0x4D, 0x00, 0x80}, 1, k256K, false},
      {"byte 5 = 01: 64 KiB", {0x01, 0x20, 0x18, 0x4D, 0x01, 0x80}, 2, k64K, false},
      {"S25FL128P's byte 4 differs, byte 5 decides", {0x01, 0x20, 0x18, 0x03, 0x01}, 2, k64K, false},
      {"three bytes: the safe record", {0x01, 0x20, 0x18}, 3, k256K, true},
      {"four bytes stop before byte 5", {0x01, 0x20, 0x18, 0x4D}, 3, k256K, true},
      {"a byte 5 no variant has", {0x01, 0x20, 0x18, 0x4D, 0x02, 0x80}, 3, k256K, true},
      {"another part of the maker, before the variants", {0x01, 0x60, 0x18, 0x4D, 0x00}, 0, k64K, false},
  };
  // A variant compares its default record's bytes too: another memory type
  // (another series, another voltage) is no S25FL128S, whatever byte 5 says.
  const std::vector<BYTE> other_type = {0x01, 0x21, 0x18, 0x4D, 0x00};
  // Bytes 1, 3 and 5 agree with the variant in slot 1; the 21 in byte 2 alone rules it out, and it
  // rules out the default record as well.
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, other_type.data(), DWORD(other_type.size())));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, c.id.data(), DWORD(c.id.size())));
    EXPECT_EQ(c.slot, manager.get_flash_mapping_index(0, false));
    EXPECT_EQ(c.sector, manager.sfl_get_device_sector_byte(0));
    const ZORDEV_FLASH_MATCH_REPORT report = explain(manager, c.id);
    EXPECT_EQ(c.slot, report.slot);
    EXPECT_EQ(c.ambiguous, report.ambiguous);
    EXPECT_EQ(c.ambiguous ? "byte 5" : "", report.told_apart_by);
    // Slots 1 and 2 are the variants left open. A decided answer must leave both this list and the
    // distinguishing byte empty.
    EXPECT_EQ(c.ambiguous ? (std::vector<DWORD>{1, 2}) : std::vector<DWORD>{}, report.variant_slots);
  }
}

TEST(FlashMatch, AnAmbiguousAnswerSaysWhichVariantsAndWhy) {
  const FlashDatabaseDir dir(spansion_records());
  const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  const ZORDEV_FLASH_MATCH_REPORT three = explain(manager, {0x01, 0x20, 0x18});
  EXPECT_EQ("01 20 18", three.id_bytes);
  EXPECT_EQ("SPANSION S25FL128S", three.record);
  EXPECT_EQ((std::vector<std::string>{"byte 1 = 01 (manufacturer)", "byte 2 = 20 (memory type)",
                                      "byte 3 = 18 (capacity)"}),
            three.matched);
  EXPECT_EQ((std::vector<std::string>{"SPANSION S25FL128S with byte 5 = 00: 16 MiB, 256 KiB sectors, 1 die",
                                      "SPANSION S25FL128S with byte 5 = 01: 16 MiB, 64 KiB sectors, 1 die"}),
            three.variants);
  EXPECT_EQ(
      "SPANSION S25FL128S matches byte 1 = 01 (manufacturer), byte 2 = 20 (memory type) and byte 3 = 18 "
      "(capacity); the answer is ambiguous: byte 5 tells 2 variants apart (SPANSION S25FL128S with byte 5 = 00: "
      "16 MiB, 256 KiB sectors, 1 die and SPANSION S25FL128S with byte 5 = 01: 16 MiB, 64 KiB sectors, 1 die) and "
      "it stops before byte 5, so the record kept for such answers serves (16 MiB, 256 KiB sectors, 1 die): the "
      "sources file says why that geometry",
      three.why);
  // This answer does reach byte 5, so the reason has to differ from the one above: the value fits
  // no variant, rather than the answer being too short.
  EXPECT_NE(std::string::npos, explain(manager, {0x01, 0x20, 0x18, 0x4D, 0x02}).why.find(
                                   "and its byte 5 is 02, which no variant has, so"));
  const ZORDEV_FLASH_MATCH_REPORT chosen = explain(manager, {0x01, 0x20, 0x18, 0x4D, 0x01, 0x80});
  // The variant's own type field holds byte 5, so byte 2 is checked against the default record,
  // and the text says where that comparison came from.
  EXPECT_EQ((std::vector<std::string>{"byte 1 = 01 (manufacturer)", "byte 2 = 20 (memory type, of the part's default record)",
                                      "byte 3 = 18 (capacity)", "byte 5 = 01 (variant)"}),
            chosen.matched);
  EXPECT_TRUE(chosen.variants.empty());
  const ZORDEV_FLASH_MATCH_REPORT miss = explain(manager, {0xEF, 0x40, 0x18});
  EXPECT_FALSE(miss.found);
  EXPECT_EQ(INVALID_DWORD, miss.slot);
  EXPECT_EQ("no record matches EF 40 18", miss.why);
}

// The 1.8 V S25FS128S answers the 3 V S25FL128S's bytes 1 to 5 and 81 in
// byte 6; its records load only with ZOR_ALLOW_SFL_1V8 on. Stored: the
// S25FS128S variant (byte 6 = 81), the two S25FL128S variants, a 3.3 V
// S25FL128S variant of another gate (byte 6 = 90), then the two defaults.
std::vector<ZORDEV_SFL_FLASH_INFO> low_voltage_records() {
  // The memory ID field serves for byte 6 here, as index 5 counts from zero. Byte 3 is then left
  // to the default record of the same name. The ini text names the gate: SFL_1V8 is opened by
  // ZOR_ALLOW_SFL_1V8.
  const auto gated_variant = [](const char* name, BYTE byte6, const char* ini, const char* voltage) {
    ZORDEV_SFL_FLASH_INFO record = make_record(name, 0x01, 0x20, byte6);
    record.manufacturer_name = "SPANSION";
    record.memory_id_index = 5;
    record.default_dev = false;
    record.ini = ini;
    record.asc_voltage = voltage;
    return record;
  };
  // Its three bytes equal those of the S25FL128S default, so when both are loaded a three-byte
  // answer goes to whichever is stored first, which is this one.
  ZORDEV_SFL_FLASH_INFO low_default = make_record("S25FS128S", 0x01, 0x20, 0x18);
  low_default.manufacturer_name = "SPANSION";
  low_default.ini = "SFL_1V8";
  low_default.asc_voltage = "1.8V";
  low_default.device_sector_byte = k256K;
  const std::vector<ZORDEV_SFL_FLASH_INFO> rest = spansion_records();
  // Stored and loaded slots differ once a gate is off. With both gates off, stored 1, 2 and 5 load
  // as slots 0, 1 and 2. With only SFL_1V8 on, stored 0, 1, 2, 4 and 5 load as slots 0 to 4, so
  // the 1.8 V default becomes slot 3.
  return {gated_variant("S25FS128S", 0x81, "SFL_1V8", "1.8V"), rest[1], rest[2],
          gated_variant("S25FL128S", 0x90, "SFL_OTHER", "3.3V"), low_default, rest[3]};
}

// With its gate off, the answer only the 1.8 V record tells apart (byte 6 =
// 81) must not reach the 3 V part: that would drive a 1.8 V flash at 3.3 V.
TEST(FlashMatch, AnAnswerOnlyAGatedOffRecordTellsMapsToNoOtherPart) {
  const FlashDatabaseDir dir(low_voltage_records());
  // Keeps the second gate closed for the whole test, so that only SFL_1V8 changes the slot
  // numbers.
  const ScopedSetting other("ZOR_ALLOW_SFL_OTHER", "0");
  struct Case {
    const char* what;
    bool gate_on;
    std::vector<BYTE> id;
    DWORD slot;         // INVALID_DWORD: not found
    const char* gated;  // the record the explanation names
    const char* voltage = "3.3V";
  };
  // The text gives the stored slot, since a record kept out by its gate has no loaded one.
  const char* const kLow = "SPANSION S25FS128S (1.8V, stored slot 0)";
  // The byte 6 = 90 row shows where the rule ends: the gated record it fits is the same part at
  // the same voltage, so the loaded S25FL128S variant takes the answer in slot 1. With 19 in byte
  // 3 no default record agrees, so nothing matches and no gated record is named.
  const Case cases[] = {
      {"1.8 V answer, 64 KiB", false, {0x01, 0x20, 0x18, 0x4D, 0x01, 0x81}, INVALID_DWORD, kLow},
      {"1.8 V answer, 256 KiB", false, {0x01, 0x20, 0x18, 0x4D, 0x00, 0x81}, INVALID_DWORD, kLow},
      {"3 V answer", false, {0x01, 0x20, 0x18, 0x4D, 0x01, 0x80}, 1, ""},
      {"stops before byte 6", false, {0x01, 0x20, 0x18, 0x4D, 0x01}, 1, ""},
      {"three bytes: the safe record", false, {0x01, 0x20, 0x18}, 2, ""},
      {"a gated variant of the same part and voltage", false, {0x01, 0x20, 0x18, 0x4D, 0x01, 0x90}, 1, ""},
      // The gated variant compares its default's capacity byte too.
      {"another capacity is no S25FS128S", false, {0x01, 0x20, 0x19, 0x4D, 0x01, 0x81}, INVALID_DWORD, ""},
      {"gate on: the 1.8 V variant", true, {0x01, 0x20, 0x18, 0x4D, 0x01, 0x81}, 0, "", "1.8V"},
      {"gate on: three bytes reach the 1.8 V default", true, {0x01, 0x20, 0x18}, 3, "", "1.8V"},
      {"gate on: 3 V answer", true, {0x01, 0x20, 0x18, 0x4D, 0x01, 0x80}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The setting has to be in place before the manager is built, because it decides which records
    // load and so how the slots are numbered.
    const ScopedSetting gate("ZOR_ALLOW_SFL_1V8", c.gate_on ? "1" : "0");
    ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
    const DWORD count = static_cast<DWORD>(c.id.size());
    EXPECT_EQ(c.slot != INVALID_DWORD, manager.flash_id_database_mapping(false, 0, c.id.data(), count));
    EXPECT_EQ(c.slot, manager.get_flash_mapping_index(0, true));
    const ZORDEV_FLASH_MATCH_REPORT report = explain(manager, c.id);
    EXPECT_EQ(c.slot, report.slot);
    EXPECT_EQ(c.gated, report.gated_record);
    // The diagnosis must name the same gated record as the match does, and none in the rows where
    // the match names none.
    EXPECT_EQ(c.gated, ZORDEV_FLASH_DIAGNOSIS::diagnose(manager, c.id.data(), count).gated_record);
    // An accessor reports on an unmapped device, so the voltage is read only in rows that expect a
    // slot.
    if (c.slot != INVALID_DWORD) {
      EXPECT_EQ(c.voltage, manager.sfl_get_asc_voltage(0));
    }
  }
  const ScopedSetting gate("ZOR_ALLOW_SFL_1V8", "0");
  const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  const std::vector<BYTE> low = {0x01, 0x20, 0x18, 0x4D, 0x01, 0x81};
  const ZORDEV_FLASH_MATCH_REPORT report = explain(manager, low);
  EXPECT_FALSE(report.found);
  EXPECT_EQ("ZOR_ALLOW_SFL_1V8=1", report.gated_setting);
  EXPECT_EQ(
      "no loaded record may take 01 20 18 4D 01 81: its byte 1 = 01, byte 2 = 20, byte 3 = 18 and byte 6 = 81 are "
      "those of the stored record SPANSION S25FS128S (1.8V, stored slot 0), which loads only with "
      "ZOR_ALLOW_SFL_1V8=1; no record of another part or voltage (SPANSION S25FL128S, 3.3V, does not compare them "
      "all) takes the answer",
      report.why);
  const ZORDEV_FLASH_DIAGNOSIS_REPORT diagnosis = ZORDEV_FLASH_DIAGNOSIS::diagnose(manager, low.data(), 6);
  EXPECT_EQ("ZOR_ALLOW_SFL_1V8=1", diagnosis.gated_setting);
  // The next step has to be the one that offers the setting, and its text makes the advice depend
  // on the flash really being that part.
  EXPECT_EQ(ZORDEV_FLASH_NEXT_STEP::enable_setting, diagnosis.next_step);
  EXPECT_EQ("if the flash is that part, set ZOR_ALLOW_SFL_1V8=1 (it loads the record) and map again",
            ZORDEV_FLASH_DIAGNOSIS::step_text(diagnosis));
}

std::vector<ZORDEV_SFL_FLASH_INFO> banked_records() {
  ZORDEV_SFL_FLASH_INFO gigadevice = make_record("GD25Q128C", 0xC8, 0x40, 0x18);
  gigadevice.manufacturer_name = "GIGADEVICE";
  // Written behind ISSI's continuation code, as the part answers.
  ZORDEV_SFL_FLASH_INFO pmc = make_record("PM25LQ032C", 0x9D, 0x00, 0x46);
  pmc.manufacturer_name = "PMC";
  // Position 0 belongs to the code 7F, so the maker sits at index 1 and the memory ID at index 2.
  // The type index of 255 leaves the stored type 00 uncompared.
  pmc.mfc_id_index = 1;
  pmc.memory_type_index = 255;
  // This silicon ID has the same value as the continuation code, so only the mode passed to the
  // mapping call tells the two readings of 7F apart.
  ZORDEV_SFL_FLASH_INFO silicon = make_record("SILICON", 0x00, 0x00, 0x7F);
  silicon.silicon_id = true;
  silicon.memory_id_index = 0;
  silicon.memory_type_index = 255;
  silicon.mfc_id_index = 255;
  return {gigadevice, pmc, silicon};
}

TEST(FlashMatch, ContinuationCodesReachTheRecordsOfTheirBanksMaker) {
  const FlashDatabaseDir dir(banked_records());
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  const std::vector<BYTE> seven_banks = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xC8, 0x40, 0x18};
  // A maker without codes is in bank 1, so six codes mean bank 7. With them set aside, C8 40 18 is
  // compared at the record's positions 0 to 2; a seventh code means bank 8 and no match. For 9D 46
  // the shift goes the other way: the record's positions 1 and 2 move down to 0 and 1. Codes alone
  // name no maker.
  const Answer cases[] = {
      {{0xC8, 0x40, 0x18}, 0},
      // GigaDevice is JEP106 bank 7, code C8: with or without its codes.
      {seven_banks, 0},
      // C8 in bank 2 is another maker.
      {{0x7F, 0xC8, 0x40, 0x18}, INVALID_DWORD},
      {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xC8, 0x40, 0x18}, INVALID_DWORD},
      // A record written behind its code, with the code and from a host that
      // drops it.
      {{0x7F, 0x9D, 0x46}, 1},
      {{0x9D, 0x46}, 1},
      {{0x7F, 0x7F, 0x9D, 0x46}, INVALID_DWORD},
      {{0x7F}, INVALID_DWORD},
      {{0x7F, 0x7F}, INVALID_DWORD},
  };
  for (const Answer& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.id));
    EXPECT_EQ(c.slot != INVALID_DWORD, manager.flash_id_database_mapping(false, 0, c.id.data(), DWORD(c.id.size())));
    EXPECT_EQ(c.slot, manager.get_flash_mapping_index(0, true));
  }
  // A silicon ID of 7F is a silicon ID, not a code.
  const BYTE silicon[] = {0x7F};
  EXPECT_TRUE(manager.flash_id_database_mapping(true, 0, silicon, 1));

  const ZORDEV_FLASH_MATCH_REPORT banked = explain(manager, seven_banks);
  EXPECT_EQ(6u, banked.continuation_codes);
  EXPECT_TRUE(banked.codes_set_aside);
  // Byte numbers refer to the answer as received, codes included: six codes come first, so C8 is
  // byte 7.
  EXPECT_EQ("byte 7 = C8 (manufacturer)", banked.matched.front());
  EXPECT_NE(std::string::npos,
            banked.why.find("behind 6 continuation codes (7F), which put maker code C8 in JEP106 bank 7 "
                            "(GigaDevice Semiconductor); its records are written without the codes"))
      << banked.why;
  const ZORDEV_FLASH_MATCH_REPORT dropped = explain(manager, {0x9D, 0x46});
  // Nothing was removed from this answer; it is the record that has an extra code. Bytes are again
  // numbered as received, so 46 is byte 2 although the record keeps it as its third.
  EXPECT_FALSE(dropped.codes_set_aside);
  EXPECT_EQ((std::vector<std::string>{"byte 1 = 9D (manufacturer)", "byte 2 = 46 (memory ID)"}), dropped.matched);
  EXPECT_NE(std::string::npos, dropped.why.find("written behind 1 continuation code(s) (7F) that the answer lacks"));
}

// What lists print for a record is an answer that selects it: a variant's
// bytes with its default's, codes in front of a record written behind them.
TEST(FlashMatch, TheAnswerOfARecordSelectsIt) {
  std::vector<ZORDEV_SFL_FLASH_INFO> records = spansion_records();
  for (const ZORDEV_SFL_FLASH_INFO& banked : banked_records()) records.push_back(banked);
  const FlashDatabaseDir dir(records);
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  // The slot number indexes both records and answers below, so a record that did not load has to
  // stop the test here.
  ASSERT_EQ(records.size(), manager.get_flash_count());
  // A variant's answer takes 20 and 18 from its default, has 00 in the uncompared byte 4 and ends
  // with its own byte 5, which gives 01 20 18 00 01 for slot 2. The banked records follow the
  // others in slots 4 to 6.
  const std::vector<std::vector<BYTE>> answers = {{0x01, 0x60, 0x18},
                                                  {0x01, 0x20, 0x18, 0x00, 0x00},
                                                  {0x01, 0x20, 0x18, 0x00, 0x01},
                                                  {0x01, 0x20, 0x18},
                                                  {0xC8, 0x40, 0x18},
                                                  {0x7F, 0x9D, 0x46},
                                                  {0x7F}};
  const DWORD count = DWORD(records.size());
  for (DWORD slot = 0; slot < count; ++slot) {
    SCOPED_TRACE(slot);
    const std::vector<BYTE> answer = ZORDEV_FLASH_MATCH::answer_of(manager.get_flash_database(), count, slot);
    EXPECT_EQ(answers[slot], answer);
    // A silicon record is found only in silicon mode, so the mode has to come from the record
    // itself.
    const bool silicon = records[slot].silicon_id;
    ASSERT_TRUE(manager.flash_id_database_mapping(silicon, 0, answer.data(), DWORD(answer.size())));
    // The answer must lead back to its own slot and not to a related record: the default in slot 3
    // gets three bytes, which stop short of the byte 5 that would select a variant.
    EXPECT_EQ(slot, manager.get_flash_mapping_index(0, true));
  }
  // A slot equal to the count is one past the last record and yields an empty answer.
  EXPECT_TRUE(ZORDEV_FLASH_MATCH::answer_of(manager.get_flash_database(), count, count).empty());
}

}  // namespace
