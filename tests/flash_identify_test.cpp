// A flash's SFDP table against its record: the comparison on made-up fields,
// and `zordev flash identify` on Linux sysfs-shaped trees built from the
// project's dumps (tests/fixtures/sfdp).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/zordev_flash_identify.h"

namespace {

using flash_test::make_record;

// What a 16 MiB part with 4, 32 and 64 KiB erases states (D8h erases 64 KiB).
ZORDEV_SFDP_FIELDS part_fields() {
  ZORDEV_SFDP_FIELDS fields;
  fields.size_bytes = 16u << 20;
  fields.erase_sizes = {4096, 32768, 65536};
  fields.sector_bytes = 65536;
  fields.sector_basis = "the erase type of instruction D8h/DCh";
  fields.addressing = "3-byte only";
  // The table counts milliseconds and the record whole seconds, so 2400 is deliberately no
  // multiple of 1000: it shows that a wait of 2 s falls short and 3 s is enough.
  fields.sector_erase_max_ms = 2400;
  fields.chip_erase_max_ms = 200000;
  fields.page_program_max_us = 3000;
  return fields;
}

// A record that fits it: 16 MiB, 64 KiB sectors, waits of 3 s, 200 s, 3000 us.
ZORDEV_SFL_FLASH_INFO fitting_record() {
  ZORDEV_SFL_FLASH_INFO record = make_record("PART", 0xEF, 0x40, 0x18);
  // These three waits are the smallest that still cover part_fields(): 2400 ms needs 3 s, 200000
  // ms is exactly 200 s, and 3000 us is equal. Lowering any of them by one makes that member
  // disagree, which the cases below rely on.
  record.sec_erase_time = 3;
  record.bulk_erase_time = 200;
  record.program_utime = 3000;
  return record;
}

// Reduces a comparison to the names of its failing members, in the order compare() returns them.
// An empty result means that nothing disagreed, not that every member was compared.
std::vector<std::string> disagreeing(const ZORDEV_SFDP_FIELDS& fields, const ZORDEV_SFL_FLASH_INFO& record) {
  std::vector<std::string> members;
  for (const ZORDEV_FLASH_AGREEMENT& each : ZORDEV_FLASH_IDENTIFY::compare(fields, record))
    if (!each.agrees) members.push_back(each.member);
  return members;
}

// First pins the members compared for a fitting pair and their order, then spoils that pair one
// way at a time and expects exactly the members named in each case to disagree.
TEST(FlashIdentify, EachMemberTheTableStatesIsComparedWithTheRecord) {
  const std::vector<ZORDEV_FLASH_AGREEMENT> agreements =
      ZORDEV_FLASH_IDENTIFY::compare(part_fields(), fitting_record());
  std::vector<std::string> members;
  for (const ZORDEV_FLASH_AGREEMENT& each : agreements) members.push_back(each.member);
  EXPECT_EQ((std::vector<std::string>{"size", "erase_sizes", "sector_erase", "byte4_addressing", "sec_erase_time",
                                      "bulk_erase_time", "program_utime"}),
            members);
  EXPECT_TRUE(ZORDEV_FLASH_IDENTIFY::agrees(agreements));
  EXPECT_EQ("16 MiB", agreements[0].sfdp);
  // Index 4 is sec_erase_time in the order checked above. The 2400 ms of the table is reported
  // rounded up, in the record's unit.
  EXPECT_EQ("3 s at most", agreements[4].sfdp);

  struct Case {
    const char* what;
    // A plain function pointer, so the generic lambdas in the table must stay without captures to
    // convert to it. The first argument is the table's fields, the second the record.
    void (*change)(ZORDEV_SFDP_FIELDS&, ZORDEV_SFL_FLASH_INFO&);
    std::vector<std::string> expected;
  };
  // Sizes and addressing must fit, while waits only have to be long enough. A 256 KiB sector fails
  // twice because 0x40000 is neither among the erase sizes 4096, 32768 and 65536 nor the 65536
  // that D8h erases.
  const Case cases[] = {
      {"twice the size", [](auto&, auto& r) { r.device_bit_size *= 2; }, {"size"}},
      {"256 KiB sectors", [](auto&, auto& r) { r.device_sector_byte = 0x40000; }, {"erase_sizes", "sector_erase"}},
      // 4 KiB is an erase of the part, but a sector erase wipes 64 KiB.
      {"4 KiB sectors", [](auto&, auto& r) { r.device_sector_byte = 4096; }, {"sector_erase"}},
      {"4-byte addresses on a 3-byte part", [](auto&, auto& r) { r.byte4_addressing = true; }, {"byte4_addressing"}},
      // 2400 ms needs 3 whole seconds.
      {"a sector erase wait too short", [](auto&, auto& r) { r.sec_erase_time = 2; }, {"sec_erase_time"}},
      {"a chip erase wait too short", [](auto&, auto& r) { r.bulk_erase_time = 199; }, {"bulk_erase_time"}},
      {"a program wait too short", [](auto&, auto& r) { r.program_utime = 2999; }, {"program_utime"}},
      {"longer waits", [](auto&, auto& r) { r.sec_erase_time = 60; r.program_utime = 100000; }, {}},
      {"a table without times", [](auto& f, auto& r) {
         // Zero stands for a time the table does not state, so even the record's 1 s sector wait,
         // too short against 2400 ms, is not held against it.
         f.sector_erase_max_ms = f.chip_erase_max_ms = 0;
         f.page_program_max_us = 0;
         r.sec_erase_time = 1;
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since change() writes to both and one case's damage would
    // otherwise carry into the next.
    ZORDEV_SFDP_FIELDS fields = part_fields();
    ZORDEV_SFL_FLASH_INFO record = fitting_record();
    c.change(fields, record);
    EXPECT_EQ(c.expected, disagreeing(fields, record));
  }
}

#ifndef _WIN32

// One dump of the fixture directory: the binary table and, in stated, the JSON file of the same
// stem, from which the tests take jedec_id and size_bytes.
struct Dump {
  std::string name;
  std::filesystem::path bin;
  nlohmann::json stated;
};

// Pairs each .bin with its .json, which must exist and parse. The order of a directory_iterator is
// unspecified, so callers must not depend on a dump's position.
std::vector<Dump> project_dumps() {
  std::vector<Dump> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp")) {
    if (entry.path().extension() != ".bin") continue;
    // A copy, because replace_extension() below changes the path in place and the .bin path is
    // still needed.
    std::filesystem::path json = entry.path();
    dumps.push_back({entry.path().stem().string(), entry.path(),
                     nlohmann::json::parse(zordev_test::read_text(json.replace_extension(".json").string()))});
  }
  return dumps;
}

// A Linux spi-nor device directory: jedec_id as the kernel prints it (hex
// digits and a line end), the dump as sfdp, and the part's names.
std::string sysfs_tree(const zordev_test::TempDir& root, const std::string& name, const std::string& jedec_id,
                       const std::filesystem::path& sfdp, const std::string& partname) {
  // The name keeps trees under one root apart; reusing it would overwrite the earlier tree's
  // files. The returned directory is what --sysfs takes.
  const std::filesystem::path dir = root.path() / name / "spi-nor";
  std::filesystem::create_directories(dir);
  zordev_test::write_text((dir / "jedec_id").string(), jedec_id + "\n");
  zordev_test::write_file((dir / "sfdp").string(), zordev_test::read_file(sfdp.string()));
  zordev_test::write_text((dir / "partname").string(), partname + "\n");
  zordev_test::write_text((dir / "manufacturer").string(), "maker\n");
  return dir.string();
}

// Runs the command with both database variables unset, so that settings of the calling shell
// cannot change which records are found, and with the 1.8 V records allowed. Arguments are passed
// on as written: an ID with spaces needs its own quotes.
zordev_test::CliRun identify(const std::string& arguments) {
  return zordev_test::run_tool(zordev_test::built_cli(), "flash identify " + arguments,
                               "env -u ZOR_DEVICE_DB_DIR -u ZOR_USER_FLASH_DEFINITION ZOR_ALLOW_SFL_1V8=1");
}

TEST(FlashIdentifyCli, ATreeOfEveryProjectDumpIsIdentifiedOrDefined) {
  const zordev_test::TempDir root;
  const std::vector<Dump> dumps = project_dumps();
  // Guards against a loop that passes because it found nothing. A dump added to or removed from
  // the fixtures needs this count changed.
  ASSERT_EQ(13u, dumps.size());
  size_t identified = 0;
  for (const Dump& dump : dumps) {
    SCOPED_TRACE(dump.name);
    const std::string dir = sysfs_tree(root, dump.name, dump.stated.at("jedec_id"), dump.bin, dump.name);
    const zordev_test::CliRun run = identify("--sysfs " + dir + " --json");
    // Here 0 means a record was found and 1 that none was. A contradiction, status 3, fails the
    // test at this point, before output that may not be JSON is parsed.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
    const auto document = nlohmann::json::parse(run.out);
    EXPECT_EQ(dir + "/jedec_id", document.at("id_from"));
    EXPECT_EQ(dump.name, document.at("linux_partname"));
    EXPECT_EQ(run.status == 0, document.at("found").get<bool>());
    if (run.status == 0) {
      ++identified;
      // The dump states bytes and the record bits, hence the factor 8: 16 MiB is 16777216 bytes,
      // or 134217728 bits.
      EXPECT_EQ(dump.stated.at("size_bytes").get<unsigned long long>() * 8,
                document.at("record").at("device_bit_size").get<unsigned long long>());
      EXPECT_TRUE(document.at("sfdp_size").at("agrees").get<bool>());
      EXPECT_TRUE(document.at("sfdp_sector_erase").at("agrees").get<bool>());
    } else {
      // The definition flash define --sfdp makes, short of the voltage.
      EXPECT_EQ(std::vector<std::string>{"asc_voltage: missing"}, document.at("definition_refused"));
      EXPECT_NE(std::string::npos, document.at("define_with").get<std::string>().find("--set asc_voltage="));
    }
  }
  // Without this floor the test would pass even if no dump matched a record, since the loop
  // accepts the definition branch for each of them.
  EXPECT_GE(identified, 8u);
}

TEST(FlashIdentifyCli, ADumpThatContradictsTheRecordExitsThree) {
  const zordev_test::TempDir root;
  // The 16 MiB MX25L12835F's table under the ID of the 32 MiB MX25L25645G.
  const std::string dir = sysfs_tree(root, "wrong", "c22019",
                                     std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/macronix-mx25l12835f.bin", "mx25l25635e");
  const zordev_test::CliRun run = identify("--sysfs " + dir);
  EXPECT_EQ(3, run.status) << run.err;
  // The leading line break ties the match to the start of a line, and "(equal)" is the rule
  // applied: a size must be the same, not merely large enough.
  EXPECT_NE(std::string::npos, run.out.find("\nsfdp_size = DISAGREES: SFDP 16 MiB, record 32 MiB (equal)\n"));
  EXPECT_NE(std::string::npos, run.out.find("\nsfdp_byte4_addressing = DISAGREES: SFDP no (3-byte only), record yes"));
  EXPECT_NE(std::string::npos, run.out.find("CONTRADICTS the record in size, byte4_addressing"));
  // The same with the dump given apart, in every form of the ID.
  EXPECT_EQ(3, identify("C2,20,19 --sfdp " + dir + "/sfdp").status);
  // The same table under its own ID agrees, so the status 3 above comes from the ID's record and
  // not from the dump. The next call has no table to compare and succeeds on the ID alone.
  EXPECT_EQ(0, identify("'c2 20 18' --sfdp " + dir + "/sfdp").status);
  EXPECT_EQ(0, identify("C22018").status);
}

TEST(FlashIdentifyCli, AnAmbiguousAnswerIsSettledByTheTable) {
  const zordev_test::TempDir root;
  // A 64 KiB part read as three bytes: with the 1.8 V records on, the safe
  // record (1.8 V, for the 3 V S25FL128S and the 1.8 V S25FS128S alike) has
  // 256 KiB; byte 6 = 81 tells its 64 KiB variant.
  const std::string dir = sysfs_tree(root, "s25", "012018",
                                     std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/macronix-mx25l12835f.bin", "s25fl128s1");
  const zordev_test::CliRun run = identify("--sysfs " + dir + " --json");
  EXPECT_EQ(3, run.status) << run.err;
  const auto document = nlohmann::json::parse(run.out);
  EXPECT_TRUE(document.at("match").at("ambiguous").get<bool>());
  EXPECT_EQ("byte 6", document.at("match").at("told_apart_by"));
  // The record chosen for the ambiguous ID has 256 KiB sectors while the table's sector erase is
  // 64 KiB; this disagreement is what makes the status 3 above.
  EXPECT_FALSE(document.at("sfdp_sector_erase").at("agrees").get<bool>());
  // The table's 64 KiB erase fits the 64 KiB variant only.
  ASSERT_EQ(1u, document.at("sfdp_fits_variants").size());
  // Finding the text at position 0 pins how the entry begins and leaves whatever follows it free.
  EXPECT_EQ(0u, document.at("sfdp_fits_variants").at(0).get<std::string>().find(
                    "SPANSION S25FS128S with byte 6 = 81: 16 MiB, 64 KiB sectors"));
}

TEST(FlashIdentifyCli, InputsThatDoNotFit) {
  const zordev_test::TempDir root;
  const std::string dump = std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/macronix-mx25l12835f.bin";
  const std::string dir = sysfs_tree(root, "tree", "c22018", dump, "mx25l12805d");
  // Status 64 marks arguments that cannot be used: no source for an ID, two sources for the table,
  // an ID other than the tree's jedec_id, or a digit that is not hex. Repeating the tree's own ID
  // is accepted.
  EXPECT_EQ(64, identify("").status);
  EXPECT_EQ(64, identify("C2,20,18 --sfdp " + dump + " --sysfs " + dir).status);
  EXPECT_EQ(64, identify("C2,20,19 --sysfs " + dir).status);
  EXPECT_EQ(0, identify("C2,20,18 --sysfs " + dir).status);
  EXPECT_EQ(64, identify("C2,2G,18").status);
  // A file that cannot be read is named with why.
  const zordev_test::CliRun missing = identify("--sysfs " + root.file("none"));
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("none/jedec_id: No such file or directory")) << missing.err;
  // The directory exists but is no readable file, so it reaches a different failure than the
  // missing path above. Only the text up to the colon is checked, not the reason after it.
  const zordev_test::CliRun directory = identify("C2,20,18 --sfdp " + dir);
  EXPECT_EQ(2, directory.status);
  EXPECT_NE(std::string::npos, directory.err.find("cannot read " + dir + ": ")) << directory.err;
  const std::string garbage = root.file("garbage.bin");
  // The text contains "SFDP" but does not start with it, and the signature counts only at the
  // start of a table. The file can be read, yet its content ends in status 2 as well.
  zordev_test::write_text(garbage, "not an SFDP table");
  const zordev_test::CliRun refused = identify("C2,20,18 --sfdp " + garbage);
  EXPECT_EQ(2, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find("wrong signature"));
}

#endif

}  // namespace
