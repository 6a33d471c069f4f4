// The diagnosis of identification bytes that match no flash record, on a
// fixture database (the shipped table may hold any record).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/zordev_flash_diagnosis.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::make_record;

// Feeds identification bytes that match no record to the diagnosis and checks what it concludes
// about the maker, the capacity, the bus and the nearest records. A test first puts a small
// fixture database in place; the helper then constructs a manager, which loads that database, and
// hands it to the diagnosis together with the bytes. The database object must therefore exist
// before the helper is called and outlive the call. The last test takes the same path through the
// command line tool and checks its text, JSON and exit status.
std::vector<ZORDEV_SFL_FLASH_INFO> winbond_like_records() {
  // Three records share maker code 0xEF and differ from EF,40,18 in the type byte, the capacity
  // byte or both; the fourth has another maker. None matches EF,40,18 itself, which would turn the
  // expected miss into a hit.
  return {make_record("W25Q512", 0xEF, 0x40, 0x20), make_record("W25Q32", 0xEF, 0x60, 0x16),
          make_record("W25Q64", 0xEF, 0x40, 0x17), make_record("MX25L128", 0xC2, 0x20, 0x18)};
}

ZORDEV_FLASH_DIAGNOSIS_REPORT diagnose(const std::vector<BYTE>& id) {
  const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  // For an empty vector data() may be null, so the diagnosis has to go by the size of 0.
  return ZORDEV_FLASH_DIAGNOSIS::diagnose(manager, id.data(), static_cast<DWORD>(id.size()));
}

// The nearest records of a diagnosis, each as "MAKER NAME slot S: ID, A of C".
std::vector<std::string> nearest(const ZORDEV_FLASH_DIAGNOSIS_REPORT& report) {
  std::vector<std::string> records;
  for (const ZORDEV_FLASH_NEAREST_RECORD& each : report.nearest_records)
    records.push_back(each.manufacturer_name + " " + each.device_name + " slot " + std::to_string(each.slot) + ": " +
                      each.id_bytes + ", " + std::to_string(each.agreeing_bytes) + " of " +
                      std::to_string(each.compared_bytes));
  return records;
}

TEST(FlashDiagnosis, NamesTheFlashMakerBeforeJep106AndGuessesTheCapacity) {
  const FlashDatabaseDir database(winbond_like_records());
  const ZORDEV_FLASH_DIAGNOSIS_REPORT report = diagnose({0xEF, 0x40, 0x18});
  // The bytes as every other output and the ID reader write them.
  EXPECT_EQ("EF 40 18", report.id_bytes);
  EXPECT_TRUE(report.flash_answered);
  EXPECT_EQ(std::vector<std::string>{"Winbond"}, report.flash_makers);
  // JEP106 gives the bare code 0xEF of bank 1 to another company.
  EXPECT_EQ(1u, report.jep106_bank);
  EXPECT_EQ("NEXCOM", report.jep106_name);
  EXPECT_EQ("the flash maker of ID code 0xEF is Winbond; JEP106 gives bank 1, code 0xEF to NEXCOM", report.maker);
  EXPECT_EQ(16u * 1024 * 1024, report.capacity_guess_bytes);
  EXPECT_EQ(0u, report.capacity.find("about 16 MiB (a guess"));
  // Same maker and type first, the nearer capacity first among equals; the
  // other maker's record is not listed. Each by the slot it loaded in.
  EXPECT_EQ((std::vector<std::string>{"MICRON W25Q64 slot 2: EF 40 17, 2 of 3", "MICRON W25Q512 slot 0: EF 40 20, 2 of 3",
                                      "MICRON W25Q32 slot 1: EF 60 16, 1 of 3"}),
            nearest(report));
  // The step in the library's own words: the front ends name their commands.
  EXPECT_EQ(ZORDEV_FLASH_NEXT_STEP::define_flash, report.next_step);
  EXPECT_EQ("define the flash from its own SFDP table or from answers by field name",
            ZORDEV_FLASH_DIAGNOSIS::step_text(report));
}

TEST(FlashDiagnosis, ContinuationBytesCountTheBank) {
  const FlashDatabaseDir database(winbond_like_records());
  // The bank is the number of leading 0x7F bytes plus one: six of them before 0xC8 give bank 7.
  struct Case {
    std::vector<BYTE> id;
    DWORD bank;
    const char* name;
    std::vector<std::string> flash_makers;
  };
  // The same code 0xC8 is tried in banks 1, 7 and 9. The JEP106 name changes with the bank, while
  // the flash maker stays GigaDevice because it is looked up by the code alone. The bank 9 case
  // ends at the maker code, so naming a maker needs no type or capacity byte.
  const Case cases[] = {
      {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xC8, 0x40, 0x18}, 7, "GigaDevice Semiconductor", {"GigaDevice"}},
      {{0xC8, 0x40, 0x18}, 1, "Apple Computer", {"GigaDevice"}},
      {{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xC8}, 9, "Lenovo", {"GigaDevice"}},
      {{0x7F, 0x9D, 0x60, 0x18}, 2, "Integrated Silicon Solution (ISSI)", {"ISSI", "PMC"}},
      // Even parity: no JEP106 code; corrected it is Atmel's.
      {{0x9F, 0x40, 0x18}, 1, "Atmel", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ZORDEV_FLASH_DIAGNOSIS_REPORT report = diagnose(test.id);
    EXPECT_EQ(test.bank, report.jep106_bank);
    EXPECT_EQ(test.bank - 1, report.continuation_bytes);
    EXPECT_EQ(test.name, report.jep106_name);
    EXPECT_EQ(test.flash_makers, report.flash_makers);
  }
  // 0x9F has six bits set, where a JEP106 code has an odd number. Flipping the parity bit 0x80
  // gives 0x1F, with five.
  EXPECT_NE(std::string::npos, diagnose({0x9F, 0x40, 0x18}).maker.find("0x9F has even parity"));
  // A capacity byte after the continuation bytes.
  EXPECT_EQ(16u * 1024 * 1024, diagnose({0x7F, 0x9D, 0x60, 0x18}).capacity_guess_bytes);
  // With nothing behind the 0x7F bytes there is no code to look up, so the report says so and
  // names no maker.
  EXPECT_EQ("only continuation bytes (0x7F): the maker code was not read", diagnose({0x7F, 0x7F}).maker);
}

TEST(FlashDiagnosis, AStuckBusSaysNoFlashAnswered) {
  const FlashDatabaseDir database(winbond_like_records());
  EXPECT_EQ("no flash answered (bus stuck low)", diagnose({0x00, 0x00, 0x00}).bus);
  EXPECT_EQ("no flash answered (bus stuck high)", diagnose({0xFF, 0xFF, 0xFF}).bus);
  EXPECT_EQ("no ID bytes were read", diagnose({}).bus);
  const ZORDEV_FLASH_DIAGNOSIS_REPORT stuck = diagnose({0xFF, 0xFF, 0xFF});
  EXPECT_FALSE(stuck.flash_answered);
  EXPECT_TRUE(stuck.nearest_records.empty());
  EXPECT_TRUE(stuck.flash_makers.empty());
  EXPECT_EQ(ZORDEV_FLASH_NEXT_STEP::read_again, stuck.next_step);
  EXPECT_EQ("check the flash's supply, wiring and chip select, then read its ID again",
            ZORDEV_FLASH_DIAGNOSIS::step_text(stuck));
}

TEST(FlashDiagnosis, CapacityGuessesFollowTheJedecConvention) {
  const FlashDatabaseDir database(winbond_like_records());
  EXPECT_EQ(QWORD(1) << 20, diagnose({0xEF, 0x40, 0x14}).capacity_guess_bytes);
  EXPECT_EQ(QWORD(1) << 26, diagnose({0xEF, 0x40, 0x20}).capacity_guess_bytes);  // 512 Mbit
  EXPECT_EQ(QWORD(1) << 27, diagnose({0x20, 0xBA, 0x21}).capacity_guess_bytes);  // 1 Gbit
  EXPECT_EQ(0u, diagnose({0xEF, 0x40, 0x03}).capacity_guess_bytes);
  // Both ends of each range: 0x0A is 1 KiB, 0x1F 2 GiB; 0x20 to 0x25 count
  // on from 64 MiB to 2 GiB in Winbond's own code; 0x09 and 0x26 are no
  // capacity.
  EXPECT_EQ(0u, diagnose({0xEF, 0x40, 0x09}).capacity_guess_bytes);
  EXPECT_EQ(QWORD(1) << 10, diagnose({0xEF, 0x40, 0x0A}).capacity_guess_bytes);
  EXPECT_EQ(QWORD(1) << 31, diagnose({0xEF, 0x40, 0x1F}).capacity_guess_bytes);
  EXPECT_EQ(QWORD(1) << 31, diagnose({0xEF, 0x40, 0x25}).capacity_guess_bytes);
  EXPECT_EQ(0u, diagnose({0xEF, 0x40, 0x26}).capacity_guess_bytes);
  EXPECT_EQ("about 1 KiB (a guess from the capacity byte 0x0A: 2^10 bytes)", diagnose({0xEF, 0x40, 0x0A}).capacity);
  EXPECT_EQ("about 2 GiB (a guess from the capacity byte 0x25: 2^31 bytes by the maker's own code)",
            diagnose({0xEF, 0x40, 0x25}).capacity);
  EXPECT_EQ("no guess: the capacity byte was not read", diagnose({0xEF, 0x40}).capacity);
}

TEST(FlashDiagnosis, NearestRecordsAreTheNamedMakersWhateverItsBankPrefix) {
  std::vector<ZORDEV_SFL_FLASH_INFO> records;
  for (BYTE capacity = 0x14; capacity < 0x1B; ++capacity)
    records.push_back(make_record("GD" + std::to_string(capacity), 0xC8, 0x40, capacity));
  // Written behind one continuation code, as PMC parts answer.
  ZORDEV_SFL_FLASH_INFO pmc = make_record("PM25LQ032C", 0x9D, 0x00, 0x46);
  pmc.mfc_id_index = 1;
  pmc.memory_type_index = 255;
  records.push_back(pmc);
  // A silicon-ID record compares no maker: never a nearest record.
  ZORDEV_SFL_FLASH_INFO silicon = make_record("SILICON", 0xC8, 0x00, 0xC8);
  silicon.silicon_id = true;
  silicon.memory_id_index = 0;
  silicon.memory_type_index = 255;
  silicon.mfc_id_index = 0;
  records.insert(records.begin(), silicon);
  const FlashDatabaseDir database(records);

  const std::vector<BYTE> banked = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xC8, 0x40, 0x1F};
  const ZORDEV_FLASH_DIAGNOSIS_REPORT report = diagnose(banked);
  // Seven GigaDevice records: the five of the nearest capacity bytes (the
  // constant copied: a DLL's static member is not bound by reference).
  const size_t most = ZORDEV_FLASH_DIAGNOSIS::MAX_NEAREST;
  ASSERT_EQ(most, report.nearest_records.size());
  EXPECT_EQ("MICRON GD26 slot 7: C8 40 1A, 2 of 3", nearest(report).front());
  EXPECT_EQ("MICRON GD22 slot 3: C8 40 16, 2 of 3", nearest(report).back());
  EXPECT_EQ(nearest(diagnose({0xC8, 0x40, 0x1F})), nearest(report));
  // A record written behind its code, with the code and without; its ID
  // bytes past the code.
  const std::vector<std::string> pmc_nearest = {"MICRON PM25LQ032C slot 8: 9D 46, 1 of 2"};
  EXPECT_EQ(pmc_nearest, nearest(diagnose({0x7F, 0x9D, 0x47})));
  EXPECT_EQ(pmc_nearest, nearest(diagnose({0x9D, 0x47})));
}

// Answers shorter than the positions the records name: no byte past the
// answer is read (the sanitizer build sees any), and a byte not read agrees
// with nothing.
TEST(FlashDiagnosis, AnswersShorterThanTheRecordsPositions) {
  ZORDEV_SFL_FLASH_INFO far = make_record("FAR", 0xEF, 0x40, 0x18);
  far.memory_type = 0x00;
  far.memory_type_index = 5;
  const FlashDatabaseDir database({far, make_record("NEAR", 0xEF, 0x40, 0x18)});
  const std::vector<BYTE> full = {0xEF, 0x41, 0x18};
  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    const ZORDEV_FLASH_DIAGNOSIS_REPORT report = diagnose(std::vector<BYTE>(full.begin(), full.begin() + length));
    EXPECT_EQ(length == 0 ? 0u : 2u, report.nearest_records.size());
  }
  EXPECT_EQ((std::vector<std::string>{"MICRON FAR slot 0: EF 00 18 00 00 00, 1 of 3", "MICRON NEAR slot 1: EF 40 18, 1 of 3"}),
            nearest(diagnose({0xEF})));
  EXPECT_EQ((std::vector<std::string>{"MICRON FAR slot 0: EF 00 18 00 00 00, 2 of 3", "MICRON NEAR slot 1: EF 40 18, 2 of 3"}),
            nearest(diagnose({0xEF, 0x41, 0x18})));
}

#if !defined(_WIN32)
TEST(FlashDiagnosis, MatchPrintsTheDiagnosisOfAMissAndExitsOne) {
  const FlashDatabaseDir database(winbond_like_records());
  const std::string db = "ZOR_DEVICE_DB_DIR=" + database.pcf().substr(0, database.pcf().rfind("/programmer"));
  const auto plain = zordev_test::run_tool(zordev_test::built_cli(), "flash match EF,40,18", "env " + db);
  EXPECT_EQ(1, plain.status);
  EXPECT_NE(std::string::npos, plain.out.find("flash_makers = Winbond\n"));
  EXPECT_NE(std::string::npos, plain.out.find("capacity = about 16 MiB"));
  EXPECT_NE(std::string::npos, plain.out.find("nearest_records = MICRON W25Q64 (EF 40 17, 2 of 3 ID bytes agree); "));
  // The CLI gives the commands of the step and the page that tells more.
  EXPECT_NE(std::string::npos,
            plain.out.find("\nnext_step = define the flash from its own SFDP table (zordev flash define --sfdp DUMP --id "
                           "EF 40 18) or from answers by field name (zordev flash define --from ANSWERS.json); see "
                           "docs/user-flash.md\n"));
  EXPECT_EQ("zordev: no flash record matches EF 40 18\n", plain.err);

  const auto json = zordev_test::run_tool(zordev_test::built_cli(), "flash match --json EF,40,18", "env " + db);
  EXPECT_EQ(1, json.status);
  const auto document = nlohmann::json::parse(json.out);
  EXPECT_EQ("Winbond", document.at("flash_makers").at(0));
  EXPECT_EQ(16777216u, document.at("capacity_guess_bytes"));
  EXPECT_EQ(3u, document.at("nearest_records").size());
  // Each nearest record an object of its members.
  const auto first = nlohmann::json::parse(R"({"manufacturer_name": "MICRON", "device_name": "W25Q64", "slot": 2,
      "id_bytes": "EF 40 17", "agreeing_bytes": 2, "compared_bytes": 3})");
  EXPECT_EQ(first, document.at("nearest_records").at(0));
  EXPECT_EQ(0u, document.at("next_step").get<std::string>().find("define the flash from its own SFDP table (zordev "));
  EXPECT_EQ("EF 40 18", document.at("id_bytes"));

  // Every format writes the bytes as the ID reader reads them, not as a
  // list of CSV cells.
  const struct {
    const char* format;
    const char* line;
  } forms[] = {{"kv", "id_bytes = EF 40 18\n"},
               {"table", "id_bytes             EF 40 18\n"},
               {"markdown", "| id_bytes | EF 40 18 |\n"},
               {"csv", "\nEF 40 18,1,"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.format);
    const auto printed = zordev_test::run_tool(zordev_test::built_cli(),
                                               std::string("flash match --format ") + form.format + " EF,40,18", "env " + db);
    EXPECT_EQ(1, printed.status);
    EXPECT_NE(std::string::npos, printed.out.find(form.line)) << printed.out;
  }
  // A csv cell of the nearest records says each as people read it, not as
  // JSON objects.
  const auto csv = zordev_test::run_tool(zordev_test::built_cli(), "flash match --format csv EF,40,18", "env " + db);
  EXPECT_NE(std::string::npos, csv.out.find(",\"MICRON W25Q64 (EF 40 17, 2 of 3 ID bytes agree); MICRON W25Q512 (EF 40 "
                                            "20, 2 of 3 ID bytes agree); MICRON W25Q32 (EF 60 16, 1 of 3 ID bytes agree)\","))
      << csv.out;
}
#endif

}  // namespace
