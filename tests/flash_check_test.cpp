// The data check of a Flash Info CSV: each rule on a small table, and the
// shipped table, which must have no error.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_check_internal.h"
#include "zordev/zordev_flash_diagnosis.h"
#include "zordev/zordev_hex.h"

namespace {

using zordev_test::TempDir;
using Finding = ZORDEV_FLASH_CHECK_FINDING;
using Rule = ZORDEV_FLASH_CHECK_RULE;
using Severity = ZORDEV_FLASH_CHECK_SEVERITY;
using Change = std::pair<int, std::string>;  // column, new token

// The shipped table serves twice here: its first eight lines head each fixture table, and the last
// test checks it whole. A change to those header lines therefore reaches every rule case as well.
const std::string kShipped = std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv";

// The eight header lines of the shipped table: records of a fixture start on
// line 9.
std::string header() {
  std::ifstream in(kShipped);
  std::string text;
  std::string line;
  for (int count = 0; count < 8 && std::getline(in, line); ++count) text += line + "\n";
  return text;
}

// A W25Q128JV-like record with some columns changed.
std::string row(const std::vector<Change>& changes = {}) {
  // The 33 values stand in column order, counted from 0. The record is consistent in itself:
  // 0x8000000 bits are 16 MiB, which is 2 to the power 0x18 bytes, so a case that changes one
  // column breaks one rule.
  std::vector<std::string> tokens = {
      "WINBOND", "W25Q128JV", "FALSE", "0x18", "2", "0x40", "1", "0xEF", "0", "26", "TRUE", "NONE",
      "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "1", "0x8000000", "0x10000", "FALSE", "FALSE",
      "200", "2", "3000", "0x7C", "0x1C", "0x00", "255", "0x20", "FALSE", "3.3V"};
  // Changes are applied in order and the index is not checked, so a column must be 0 to 32.
  for (const Change& change : changes) tokens[change.first] = change.second;
  std::string text;
  // A comma is added once text is non-empty, so the first token must not be empty or the row would
  // come out one column short.
  for (const std::string& token : tokens) text += (text.empty() ? "" : ",") + token;
  return text + "\n";
}

constexpr int kName = 1, kSilicon = 2, kMemoryId = 3, kMemoryIdIndex = 4, kMemoryType = 5, kTypeIndex = 6, kDefault = 10, kIni = 11, kBits = 19,
              kSector = 20, kFourByte = 22, kMask = 26, kValue = 27, kUnprotect = 28, kVoltage = 32, kMfc = 7;

// Writes TABLE.csv and, unless `sources` is null, TABLE_sources.csv with a row
// for each of `sourced` (name, id).
struct Fixture {
  TempDir dir;
  std::string table = dir.file("table.csv");
  std::vector<Finding> check(const std::string& rows,
                             const std::vector<std::pair<std::string, std::string>>* sourced = nullptr) {
    return check_table(header() + rows, sourced);
  }
  std::vector<Finding> check_table(const std::string& text,
                                   const std::vector<std::pair<std::string, std::string>>* sourced = nullptr) {
    zordev_test::write_text(table, text);
    if (sourced) {
      std::string text = "# sources\ndevice_name,id,source,also_covers,estimated,reference_differs,note\n";
      for (const auto& [name, id] : *sourced) text += name + "," + id + ",datasheet,,,,\n";
      zordev_test::write_text(dir.file("table_sources.csv"), text);
    }
    std::vector<Finding> findings;
    EXPECT_TRUE(ZORDEV_FLASH_CHECK::check_file(FIO_PATH(table), findings));
    return findings;
  }
};

// The findings other than the missing sources file, as "line rule severity".
std::vector<std::string> summary(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& each : findings)
    if (each.rule != Rule::no_sources_file)
      out.push_back(std::to_string(each.line) + " " + ZORDEV_FLASH_CHECK::rule_name(each.rule) + " " +
                    ZORDEV_FLASH_CHECK::severity_name(each.severity));
  return out;
}

// The text in what labels a failure, rows is the table below the header, and expected holds the
// strings of summary() in order; an empty list means no finding.
struct RuleCase {
  const char* what;
  std::string rows;
  std::vector<std::string> expected;
};

TEST(FlashCheck, EachRuleFiresOnItsFault) {
  const std::string other = row({{kName, "W25Q64JV"}, {kMemoryId, "0x17"}, {kBits, "0x4000000"}});
  // Another part of the same maker and capacity, told apart by its type.
  const std::string other_type = row({{kName, "W25Q128FW"}, {kMemoryType, "0x60"}});
  const auto variant = [](const char* byte5) {
    return row({{kMemoryType, byte5}, {kTypeIndex, "4"}, {kDefault, "FALSE"}});
  };
  const RuleCase cases[] = {
      {"a clean table", row() + other, {}},
      {"same bytes later", row() + row({{kName, "W25Q128FV"}}), {"10 unreachable error"}},
      {"type not compared earlier", row({{kTypeIndex, "255"}}) + row({{kName, "W25Q128FV"}}),
       {"10 unreachable error"}},
      {"type not compared later", row() + row({{kName, "W25Q128FV"}, {kTypeIndex, "255"}}), {}},
      {"gated earlier", row({{kIni, "SFL_1V8"}, {kName, "X"}, {kDefault, "TRUE"}}) + row(), {}},
      {"gated alike", row({{kIni, "SFL_1V8"}}) + row({{kIni, "sfl_1v8"}, {kName, "Y"}}), {"10 unreachable error"}},
      {"no default", row({{kDefault, "FALSE"}}), {"9 default_count error"}},
      {"two defaults", row() + other + row({{kMemoryId, "0x19"}, {kBits, "0x10000000"}, {kFourByte, "TRUE"}}),
       {"11 default_count error"}},
      {"size not a power of two", row({{kBits, "0x6000000"}}), {"9 size_power_of_two error"}},
      {"sector not dividing", row({{kSector, "0x30000"}}), {"9 sector_divides_size error"}},
      {"sector above the size", row({{kBits, "0x40000"}, {kMemoryId, "0x0F"}}), {"9 sector_divides_size error"}},
      {"32 MiB on 3 bytes", row({{kBits, "0x10000000"}, {kMemoryId, "0x19"}}), {"9 four_byte_addressing error"}},
      {"16 MiB on 3 bytes", row({{kFourByte, "FALSE"}}), {}},
      {"protect bits outside", row({{kMask, "0x1C"}, {kValue, "0x3C"}}), {"9 protection_outside_mask error"}},
      {"unprotect bits outside", row({{kUnprotect, "0x80"}}), {"9 protection_outside_mask error"}},
      {"1.8 V always on", row({{kVoltage, "1.8V"}}), {"9 low_voltage_not_gated error"}},
      {"1.8 V gated", row({{kVoltage, "1.8V"}, {kIni, "SFL_1V8"}}), {}},
      // Volts whose millivolts would pass 32 bits are not low.
      {"a voltage of 4 294 968 volts", row({{kVoltage, "4294968V"}}), {}},
      {"capacity byte off", row({{kMemoryId, "0x17"}}), {"9 capacity_byte warning"}},
      // Only a JEDEC capacity byte is held to the code: not the byte of a
      // record that skips the memory type, nor a silicon ID.
      {"capacity byte off, type not compared", row({{kMemoryId, "0x17"}, {kTypeIndex, "255"}}), {}},
      {"a silicon ID", row({{kSilicon, "TRUE"}, {kMemoryId, "0x14"}}), {}},
      {"a voltage without a number", row({{kVoltage, "LOW"}}), {}},
      {"Macronix low-voltage code", row({{kMfc, "0xC2"}, {kMemoryType, "0x25"}, {kMemoryId, "0x38"}}), {}},
      {"Winbond 1 Gbit code", row({{kMemoryId, "0x21"}, {kBits, "0x40000000"}, {kFourByte, "TRUE"}}), {}},
      // The 512 Mbit code 0x20 that N25Q/MT25Q carry, and its neighbours:
      // 0x21 is the 1 Gbit code, and below 512 Mbit the numbering does not
      // reach back (32 MiB would wrap to 0x1F).
      {"Micron 512 Mbit code 0x20", row({{kMfc, "0x20"}, {kMemoryType, "0xBA"}, {kMemoryId, "0x20"}, {kBits, "0x20000000"},
                                         {kFourByte, "TRUE"}}),
       {}},
      {"Micron 1 Gbit code on 512 Mbit", row({{kMfc, "0x20"}, {kMemoryType, "0xBA"}, {kMemoryId, "0x21"},
                                              {kBits, "0x20000000"}, {kFourByte, "TRUE"}}),
       {"9 capacity_byte warning"}},
      {"Micron 0x1F on 256 Mbit", row({{kMfc, "0x20"}, {kMemoryType, "0xBA"}, {kMemoryId, "0x1F"}, {kBits, "0x10000000"},
                                       {kFourByte, "TRUE"}}),
       {"9 capacity_byte warning"}},
      // Older Spansion parts (type 0x02): 16 Mbit is 2^21 bytes, coded 0x14.
      {"Spansion one below", row({{kMfc, "0x01"}, {kMemoryType, "0x02"}, {kMemoryId, "0x14"}, {kBits, "0x1000000"}}), {}},
      {"Spansion one above", row({{kMfc, "0x01"}, {kMemoryType, "0x02"}, {kMemoryId, "0x16"}, {kBits, "0x1000000"}}),
       {"9 capacity_byte warning"}},
      {"one below on another Spansion type", row({{kMfc, "0x01"}, {kMemoryType, "0x20"}, {kMemoryId, "0x14"},
                                                  {kBits, "0x1000000"}}),
       {"9 capacity_byte warning"}},
      // Below 2.5 V a part is a low-voltage part.
      {"2.5 V always on", row({{kVoltage, "2.5V"}}), {}},
      {"2.49 V always on", row({{kVoltage, "2.49V"}}), {"9 low_voltage_not_gated error"}},
      // A silicon ID is read by another command: it never hides a JEDEC
      // record of the same byte, nor one hides it; two silicon records do.
      {"silicon before JEDEC", row({{kSilicon, "TRUE"}, {kName, "S"}}) + row(), {}},
      {"JEDEC before silicon", row() + row({{kSilicon, "TRUE"}, {kName, "S"}}), {}},
      {"silicon twice", row({{kSilicon, "TRUE"}, {kName, "S"}}) + row({{kSilicon, "TRUE"}, {kName, "T"}, {kMemoryType, "0x41"}}),
       {"10 unreachable error"}},
      // Variants: byte 5 (position 4) in place of the memory type.
      {"variants before their default record", variant("0x00") + variant("0x01") + row(), {}},
      {"a variant after its default record", row() + variant("0x00"), {"10 variant_without_record error"}},
      // It compares its default record's bytes too: the memory type.
      {"a variant before another part of the maker and capacity", variant("0x00") + other_type + row(), {}},
      {"a variant whose default record leaves the type out, before another part", variant("0x00") + other_type +
       row({{kTypeIndex, "255"}}), {"9 variant_order error"}},
      {"another part first", other_type + variant("0x00") + row(), {}},
      {"a variant apart by its capacity", variant("0x00") + other + row(), {}},
      {"32 values", "A,B,C\n" + row(), {"9 layout error"}},
      {"34 values", row() + row({{kName, "W25Q128FV"}}).substr(0, row().size() - 1) + ",3.3V\n", {"10 layout error"}},
      {"a bool in lower case", row({{kDefault, "true"}}), {"0 layout error", "9 layout error"}},
      {"a byte above 0xFF", row({{kMask, "0x1FC"}}), {"0 layout error", "9 layout error"}},
  };
  for (const RuleCase& each : cases) {
    SCOPED_TRACE(each.what);
    Fixture fixture;
    EXPECT_EQ(each.expected, summary(fixture.check(each.rows)));
  }
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  return text.replace(text.find(what), what.size(), with);
}

// The check is the generator's gate: a table the generator refuses gives an
// error of the check, on the line the generator stops at.
TEST(FlashCheck, ReportsEveryRefusalOfTheGenerator) {
  struct Refused {
    const char* what;
    std::string table;
    DWORD line;
    std::string message;
  };
  const std::string text_fault = "which the generator refuses";
  const Refused cases[] = {
      {"ESC in a name", header() + row({{kName, "W25Q\x1B[2J"}}), 9,
       "column 2 (device_name): control byte 0x1B in 'W25Q\\x1B[2J', " + text_fault},
      {"DEL in a maker", header() + row({{0, "WIN\x7F"}}), 9,
       "column 1 (manufacturer_name): control byte 0x7F in 'WIN\\x7F', " + text_fault},
      {"0x01 in an ini name", header() + row({{kIni, "\x01NONE"}}), 9,
       "column 12 (ini): control byte 0x01 in '\\x01NONE', " + text_fault},
      {"CR inside a voltage", header() + row({{kVoltage, "3.3\rV"}}), 9,
       "column 33 (asc_voltage): control byte 0x0D in '3.3\\x0DV', " + text_fault},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + header() + row(), 1,
       "the file begins with a UTF-8 byte-order mark, which the generator refuses: save it without one"},
      {"a kind in lower case", replaced(header(), "BYTE", "byte") + row(), 1,
       "column 4 (memory_id): the kind row says 'byte' where the generator takes BYTE"},
      {"a misnamed column", replaced(header(), "DEVICE_NAME", "DEVICE") + row(), 2,
       "column 2: the name row says 'DEVICE' where the generator takes device_name (in any case)"},
      {"a text of 256 bytes", header() + row({{kName, std::string(256, 'W')}}), 9,
       "column 2 (device_name): '" + std::string(64, 'W') +
           "... (256 bytes)' is longer than the 255 bytes a text may hold"},
      {"a number that is none", header() + row({{kBits, "0x8000000G"}}), 9,
       "column 20 (device_bit_size): '0x8000000G' is not a value of its kind"},
  };
  for (const Refused& each : cases) {
    SCOPED_TRACE(each.what);
    Fixture fixture;
    const std::vector<Finding> findings = fixture.check_table(each.table);
    const auto found = std::find_if(findings.begin(), findings.end(), [&](const Finding& finding) {
      return finding.line == each.line && finding.severity == Severity::error && finding.rule == Rule::layout;
    });
    EXPECT_EQ(each.message, found == findings.end() ? "no error on that line" : found->message);
    EXPECT_THROW(ZORDEV_FLASH_MANAGER(false, 1, true, false)
                     .generate_flash_database(FIO_PATH(fixture.table), FIO_PATH(fixture.dir.file("zor_flash.pcf"))),
                 ZorInternalError);
  }
}

TEST(FlashCheck, FindingsNameTheRecordAndSayWhy) {
  Fixture fixture;
  const std::vector<Finding> findings = fixture.check(row() + row({{kName, "W25Q128FV"}}));
  ASSERT_EQ(2u, findings.size());
  EXPECT_EQ(0u, findings[0].line);  // the file as a whole comes first
  EXPECT_EQ(Rule::no_sources_file, findings[0].rule);
  EXPECT_EQ("W25Q128FV", findings[1].name);
  EXPECT_EQ("never selected: the record of line 9 (W25Q128JV) matches every identification it matches",
            findings[1].message);
}

TEST(FlashCheck, TheSourcesFileNamesEachRecord) {
  Fixture fixture;
  const std::vector<std::pair<std::string, std::string>> sourced = {{"w25q128jv", "EF 40 18"}};
  const std::string second = row({{kName, "PM25LV080B"}, {kMfc, "0x9D"}, {kTypeIndex, "255"}, {kMemoryId, "0x13"},
                                  {kMemoryIdIndex, "1"}, {kBits, "0x800000"}});
  const std::vector<Finding> findings = fixture.check(row() + second, &sourced);
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ(Rule::no_source_row, findings[0].rule);
  EXPECT_EQ(10u, findings[0].line);
  EXPECT_EQ("no row for 9D 13 in " + fixture.dir.file("table_sources.csv"), findings[0].message);
}

TEST(FlashCheck, IdTextsAndSourcesPaths) {
  ZORDEV_SFL_FLASH_INFO record;
  record.silicon_id = true;
  record.memory_id = 0x14;
  EXPECT_EQ("silicon 14", ZORDEV_FLASH_CHECK::record_id_text(record));
  record = {};
  record.mfc_id = 0xEF, record.memory_type = 0x40, record.memory_type_index = 1;
  record.memory_id = 0x18, record.memory_id_index = 2;
  EXPECT_EQ("EF 40 18", ZORDEV_FLASH_CHECK::record_id_text(record));
  EXPECT_EQ("data/flash_info_sources.csv", zordev::flash_check::sources_path_of("data/flash_info.csv"));
  EXPECT_EQ("table_sources.csv", zordev::flash_check::sources_path_of("table"));
}

TEST(FlashCheck, AnUnreadableTableIsNotChecked) {
  const TempDir dir;
  // Starts with one entry to show that a failed check still empties the list.
  std::vector<Finding> findings = {Finding{}};
  EXPECT_FALSE(ZORDEV_FLASH_CHECK::check_file(FIO_PATH(dir.file("absent.csv")), findings));
  EXPECT_TRUE(findings.empty());
}

// The warnings of the shipped table that are accepted, each with its reason:
// any other warning fails, so that a rule that starts firing falsely (or a
// record that breaks one) shows; and so does an entry no warning matches.
const std::string kAcceptedWarnings = std::string(ZORDEV_SOURCE_DIR) + "/tests/flash_check_accepted_warnings.csv";

struct AcceptedWarning {
  std::string key;  // "device_name,id,rule"
  bool seen = false;
};

std::vector<AcceptedWarning> accepted_warnings() {
  std::vector<AcceptedWarning> accepted;
  std::istringstream in(zordev_test::read_text(kAcceptedWarnings));
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (std::exchange(header, false)) continue;
    size_t comma = line.find(',');
    for (int i = 0; i < 2 && comma != std::string::npos; ++i) comma = line.find(',', comma + 1);
    EXPECT_TRUE(comma != std::string::npos && comma + 1 < line.size()) << "no reason: " << line;
    accepted.push_back({line.substr(0, comma)});
  }
  return accepted;
}

TEST(FlashCheck, TheShippedTableHasNoErrorAndOnlyAcceptedWarnings) {
  std::vector<Finding> findings;
  ASSERT_TRUE(ZORDEV_FLASH_CHECK::check_file(FIO_PATH(kShipped), findings));
  std::vector<ZORDEV_FLASH_CHECK_RECORD> records;
  ASSERT_TRUE(zordev::flash_check::read_records(FIO_PATH(kShipped), records));
  EXPECT_GE(records.size(), 280u);
  std::vector<AcceptedWarning> accepted = accepted_warnings();
  for (const Finding& each : findings) {
    EXPECT_NE(Severity::error, each.severity) << each.line << ": " << each.name << ": " << each.message;
    if (each.severity != Severity::warning) continue;
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const ZORDEV_FLASH_CHECK_RECORD& r) { return r.line == each.line; });
    const std::string id = record == records.end() ? "" : ZORDEV_FLASH_CHECK::record_id_text(record->record);
    const std::string key = each.name + "," + id + "," + ZORDEV_FLASH_CHECK::rule_name(each.rule);
    const auto listed = std::find_if(accepted.begin(), accepted.end(), [&](const AcceptedWarning& a) { return a.key == key; });
    if (listed == accepted.end()) {
      ADD_FAILURE() << "line " << each.line << ": " << each.message << " (not in " << kAcceptedWarnings << " as " << key
                    << ")";
      continue;
    }
    listed->seen = true;
  }
  for (const AcceptedWarning& each : accepted) EXPECT_TRUE(each.seen) << "no longer warned: " << each.key;
}

}  // namespace

namespace {

// The project's dumps of real parts, each with the part's ID from its .json.
std::vector<ZORDEV_FLASH_CHECK_DUMP> project_dumps() {
  std::vector<ZORDEV_FLASH_CHECK_DUMP> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp")) {
    if (entry.path().extension() != ".bin") continue;
    std::filesystem::path json = entry.path();
    const std::string id = nlohmann::json::parse(zordev_test::read_text(json.replace_extension(".json").string()))
                               .at("jedec_id")
                               .get<std::string>();
    ZORDEV_FLASH_CHECK_DUMP dump{entry.path().stem().string(), {}, zordev_test::read_file(entry.path().string())};
    for (size_t at = 0; at + 1 < id.size(); at += 2) dump.id.push_back(static_cast<BYTE>(std::stoul(id.substr(at, 2), nullptr, 16)));
    dumps.push_back(std::move(dump));
  }
  return dumps;
}

TEST(FlashCheck, TheShippedTableAgreesWithThePartsOwnDumps) {
  const std::vector<ZORDEV_FLASH_CHECK_DUMP> dumps = project_dumps();
  ASSERT_EQ(13u, dumps.size());
  std::vector<Finding> findings;
  ASSERT_TRUE(ZORDEV_FLASH_CHECK::check_sfdp(FIO_PATH(kShipped), dumps, findings));
  for (const Finding& each : findings) ADD_FAILURE() << each.line << ": " << each.name << ": " << each.message;
}

TEST(FlashCheck, ARecordThatADumpContradictsIsAnError) {
  std::vector<ZORDEV_FLASH_CHECK_DUMP> dumps = project_dumps();
  // The 16 MiB MX25L12835F: 64 KiB under D8h, 3-byte addresses, no times.
  dumps.erase(std::remove_if(dumps.begin(), dumps.end(),
                             [](const auto& dump) { return dump.name != "macronix-mx25l12835f"; }),
              dumps.end());
  ASSERT_EQ(1u, dumps.size());
  dumps.front().id = {0xEF, 0x40, 0x18};
  Fixture fixture;
  const std::string gated = row({{kName, "GATED"}, {kIni, "SFL_1V8"}, {kSector, "0x1000"}});
  zordev_test::write_text(fixture.table, header() + gated + row({{kSector, "0x40000"}}) + row({{kName, "OTHER"}, {kMemoryId, "0x17"}}));
  std::vector<Finding> findings;
  ASSERT_TRUE(ZORDEV_FLASH_CHECK::check_sfdp(FIO_PATH(fixture.table), dumps, findings));
  // Both records the answer reaches: with the setting on, and without it.
  std::vector<std::string> found;
  for (const Finding& each : findings) found.push_back(std::to_string(each.line) + " " + ZORDEV_FLASH_CHECK::rule_name(each.rule) + " " + each.message);
  EXPECT_EQ((std::vector<std::string>{
                "9 sfdp_disagrees dump macronix-mx25l12835f (EF 40 18): sector_erase: SFDP 64 KiB (the erase type of "
                "instruction D8h/DCh), record 4 KiB (the record's sector is what a sector erase erases)",
                "10 sfdp_disagrees dump macronix-mx25l12835f (EF 40 18): erase_sizes: SFDP 4 KiB, 32 KiB, 64 KiB, "
                "record 256 KiB (the record's sector is one of them)",
                "10 sfdp_disagrees dump macronix-mx25l12835f (EF 40 18): sector_erase: SFDP 64 KiB (the erase type of "
                "instruction D8h/DCh), record 256 KiB (the record's sector is what a sector erase erases)"}),
            found);
  dumps.front().sfdp.resize(4);
  ASSERT_TRUE(ZORDEV_FLASH_CHECK::check_sfdp(FIO_PATH(fixture.table), dumps, findings));
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ(0u, findings[0].line);
  EXPECT_EQ("dump macronix-mx25l12835f is refused: shorter than the SFDP header (8 bytes)", findings[0].message);
}

}  // namespace

// The diagnosis guesses a capacity from an answer by the rule the check holds
// records to: for each answer, the sizes 1 KiB to 256 MiB whose record the
// check lets carry that capacity byte are the sizes the guess names.
TEST(FlashCheck, TheDiagnosisGuessesTheSizesTheCapacityRuleAccepts) {
  struct Answer {
    BYTE maker, type, code;
    std::vector<int> exponents;  // of the accepted sizes, worked out from each maker's code
    bool device_code;            // the maker's byte is no capacity: every size passes, no guess
  };
  const std::vector<Answer> answers = {
      {0xEF, 0x40, 0x18, {24}, false},      // JEDEC 2^n: 0x18 = 24
      {0xC2, 0x25, 0x3C, {28}, false},      // Macronix n + 0x20: 0x3C - 0x20 = 28
      {0x20, 0xBA, 0x21, {27}, false},      // Micron 0x20 = 2^26, 0x21 = 2^27
      {0xEF, 0x40, 0x20, {26}, false},      // Winbond 512 Mbit
      {0xC8, 0x40, 0x20, {26}, false},      // GigaDevice 512 Mbit
      {0x01, 0x02, 0x20, {26}, false},      // Spansion S25FL512S
      {0x01, 0x02, 0x14, {20, 21}, false},  // Spansion type 0x02: 2^20 plain, or n - 1 = 0x14 for 2^21
      {0xEF, 0x71, 0x19, {25}, false},      // Winbond W25M: one die of 2^25 (one die here)
      {0x1F, 0x86, 0x01, {}, true},         // Adesto: density in the type byte
      {0x43, 0x01, 0x80, {}, true},         // Adesto EcoXiP
      {0xBF, 0x26, 0x41, {}, true},         // Microchip SST26 device code
      {0x9D, 0x14, 0x41, {}, true},         // ISSI IS25LQ016
      {0xEF, 0x40, 0x26, {}, false},        // past the Winbond code for 2 GiB
      {0x9D, 0x60, 0x20, {}, false},        // ISSI counts 2^n only: 0x20 would be 4 GiB
  };
  // device_bit_size is 32 bits wide: 2 Gbit is the largest record.
  constexpr int kSmallest = 10, kLargest = 28;
  auto hex = [](unsigned value) { return "0x" + zordev::hex::byte(static_cast<BYTE>(value)); };
  std::string rows;
  for (const Answer& answer : answers)
    for (int n = kSmallest; n <= kLargest; ++n) {
      std::ostringstream bits;
      bits << "0x" << std::hex << (QWORD(1) << (n + 3));
      rows += row({{kName, "P" + hex(answer.maker) + hex(answer.type) + hex(answer.code) + "_" + std::to_string(n)},
                   {kMfc, hex(answer.maker)}, {kMemoryType, hex(answer.type)}, {kMemoryId, hex(answer.code)},
                   {kBits, bits.str()}, {kFourByte, n > 24 ? "TRUE" : "FALSE"}});
    }
  Fixture fixture;
  std::vector<DWORD> refused_lines;
  for (const Finding& each : fixture.check(rows))
    if (each.rule == Rule::capacity_byte) refused_lines.push_back(each.line);

  const flash_test::FlashDatabaseDir database({flash_test::make_record("W25Q64", 0xEF, 0x40, 0x17)});
  const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  DWORD line = 9;
  for (const Answer& answer : answers) {
    const std::string id = hex(answer.maker) + " " + hex(answer.type) + " " + hex(answer.code);
    std::vector<int> accepted;
    for (int n = kSmallest; n <= kLargest; ++n, ++line)
      if (std::find(refused_lines.begin(), refused_lines.end(), line) == refused_lines.end()) accepted.push_back(n);
    const BYTE bytes[] = {answer.maker, answer.type, answer.code};
    const ZORDEV_FLASH_DIAGNOSIS_REPORT report = ZORDEV_FLASH_DIAGNOSIS::diagnose(manager, bytes, 3);
    if (answer.device_code) {
      EXPECT_EQ(size_t(kLargest - kSmallest + 1), accepted.size()) << id;
      EXPECT_EQ(0u, report.capacity_guess_bytes) << id;
      EXPECT_NE(std::string::npos, report.capacity.find("device code")) << id << ": " << report.capacity;
      continue;
    }
    EXPECT_EQ(answer.exponents, accepted) << id;
    const QWORD smallest = answer.exponents.empty() ? 0 : QWORD(1) << answer.exponents.front();
    EXPECT_EQ(smallest, report.capacity_guess_bytes) << id << ": " << report.capacity;
    for (int n : answer.exponents)
      EXPECT_NE(std::string::npos, report.capacity.find("2^" + std::to_string(n) + " bytes"))
          << id << ": " << report.capacity;
  }
}
