// The SFDP parser on real dumps (tests/fixtures/sfdp: each .bin beside a .json
// of the part's stated parameters), on damaged ones, and the definitions it
// gives loaded through the definition setting.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_sfdp.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::kDefinitionSetting;

struct Dump {
  std::string name;
  std::vector<BYTE> bytes;
  nlohmann::json stated;
  std::vector<BYTE> id;  // the first three bytes of the part's JEDEC ID
};

std::vector<Dump> dumps() {
  std::vector<Dump> found;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp")) {
    if (entry.path().extension() != ".bin") continue;
    Dump dump;
    dump.name = entry.path().stem().string();
    dump.bytes = zordev_test::read_file(entry.path().string());
    std::filesystem::path json = entry.path();
    dump.stated = nlohmann::json::parse(zordev_test::read_text(json.replace_extension(".json").string()));
    const std::string id = dump.stated.at("jedec_id");
    for (size_t at = 0; at < 6; at += 2) dump.id.push_back(static_cast<BYTE>(std::stoul(id.substr(at, 2), nullptr, 16)));
    found.push_back(std::move(dump));
  }
  std::sort(found.begin(), found.end(), [](const Dump& a, const Dump& b) { return a.name < b.name; });
  return found;
}

bool parse(const std::vector<BYTE>& bytes, ZORDEV_SFDP_FIELDS& fields, std::string& refusal) {
  return ZORDEV_SFDP::parse(bytes.data(), static_cast<DWORD>(bytes.size()), fields, refusal);
}

TEST(Sfdp, EveryDumpParsesToItsStatedGeometry) {
  const std::vector<Dump> all = dumps();
  ASSERT_EQ(13u, all.size());
  for (const Dump& dump : all) {
    SCOPED_TRACE(dump.name);
    ASSERT_EQ(dump.stated.at("dump_bytes").get<size_t>(), dump.bytes.size());
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(dump.bytes, fields, refusal)) << refusal;
    EXPECT_EQ(dump.stated.at("size_bytes").get<QWORD>(), fields.size_bytes);
    // Tables before JESD216A state no page size.
    if (!dump.stated.at("page_bytes").is_null() && fields.basic_table_dwords >= 16) {
      EXPECT_EQ(dump.stated.at("page_bytes").get<DWORD>(), fields.page_bytes);
    }
    const auto erase_sizes = dump.stated.at("erase_sizes").get<std::vector<DWORD>>();
    EXPECT_NE(erase_sizes.end(), std::find(erase_sizes.begin(), erase_sizes.end(), fields.sector_bytes))
        << fields.sector_bytes << " (" << fields.sector_basis << ")";
    if (!dump.stated.at("four_byte_addressing").is_null()) {
      EXPECT_EQ(dump.stated.at("four_byte_addressing").get<bool>(), fields.byte4_addressing);
    }
    EXPECT_EQ(fields.size_bytes > 16u * 1024 * 1024, fields.byte4_addressing);
  }
}

TEST(Sfdp, QuirksOfRealDumpsAreToleratedWhereHarmless) {
  const std::vector<Dump> all = dumps();
  const auto fields_of = [&](const std::string& name) {
    const auto dump = std::find_if(all.begin(), all.end(), [&](const Dump& each) { return each.name == name; });
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    EXPECT_TRUE(dump != all.end() && parse(dump->bytes, fields, refusal)) << name << ": " << refusal;
    return fields;
  };
  // Non-uniform sectors: four erase types carry D8h, the sector map's main
  // array says which one the programmer uses.
  const ZORDEV_SFDP_FIELDS sst = fields_of("sst-sst26vf064b");
  EXPECT_TRUE(sst.sector_map_table);
  EXPECT_EQ((std::vector<DWORD>{4096, 8192, 32768, 65536}), sst.erase_sizes);
  EXPECT_EQ(65536u, sst.sector_bytes);
  // A stale header beyond the declared count points past the end, and bytes
  // between the headers and the basic table belong to no table.
  const ZORDEV_SFDP_FIELDS winbond = fields_of("winbond-w25q512nwm");
  EXPECT_TRUE(winbond.four_byte_instruction_table);
  EXPECT_EQ(65536u, winbond.sector_bytes);
  // The first revision: nine DWORDs, no page size and no times.
  const ZORDEV_SFDP_FIELDS first = fields_of("macronix-mx25l3233f");
  EXPECT_EQ("1.0", first.basic_table_revision);
  EXPECT_EQ(0u, first.page_bytes);
  EXPECT_EQ(0u, first.chip_erase_max_ms);
  EXPECT_NE(first.not_given.end(), std::find_if(first.not_given.begin(), first.not_given.end(), [](const auto& text) {
              return text.rfind("erase and program times", 0) == 0;
            }));
  // 128 KiB sectors with D8h.
  EXPECT_EQ(131072u, fields_of("micron-mt35xu512aba-oldsfdp").sector_bytes);
  // Times scale by their units: 64 MiB part, 64 KiB sector.
  const ZORDEV_SFDP_FIELDS gd = fields_of("gigadevice-gd25lb512me");
  EXPECT_GT(gd.sector_erase_max_ms, gd.sector_erase_typical_ms);
  EXPECT_GT(gd.page_program_max_us, gd.page_program_typical_us);
  EXPECT_GT(gd.chip_erase_max_ms, gd.chip_erase_typical_ms);
}

// A copy of the 16-DWORD SiliconKaiser dump with one change.
std::vector<BYTE> damaged(const std::function<void(std::vector<BYTE>&)>& damage) {
  std::vector<BYTE> bytes = zordev_test::read_file(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/siliconkaiser-sk25lp128.bin");
  damage(bytes);
  return bytes;
}

constexpr size_t kBasic = 0x30;  // the basic table's offset in that dump

void set_dword(std::vector<BYTE>& bytes, size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

TEST(Sfdp, RefusesBadInputWithAReason) {
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    const char* reason_starts;
  };
  const Case cases[] = {
      {"empty", {}, "shorter than the SFDP header"},
      {"wrong signature", damaged([](auto& b) { b[0] = 'X'; }), "wrong signature"},
      {"major revision 2", damaged([](auto& b) { b[5] = 2; }), "SFDP revision 2.6"},
      {"more headers than the dump holds", damaged([](auto& b) { b[6] = 40; }), "parameter header 17 of 41 lies past the end"},
      {"a header pointing outside", damaged([](auto& b) { b[0x0C] = 0xF0; }), "parameter header 1 (table FF00h)"},
      {"a basic table too short for its erase types", damaged([](auto& b) { b[0x0B] = 8; }),
       "the basic flash parameter table has 8 DWORDs; it needs at least 9"},
      {"first header not the basic table", damaged([](auto& b) { b[0x08] = 0x84; }), "the first parameter header"},
      {"density 0", damaged([](auto& b) { set_dword(b, kBasic + 4, 0); }), "the density DWORD is 0 or all FF"},
      {"density all FF", damaged([](auto& b) { set_dword(b, kBasic + 4, 0xFFFFFFFF); }), "the density DWORD"},
      {"density of 2^2 bits", damaged([](auto& b) { set_dword(b, kBasic + 4, 0x80000002); }), "density 2^2 bits"},
      {"reserved address bytes", damaged([](auto& b) { b[kBasic + 2] |= 0x06; }), "the address bytes field"},
      {"an erase type larger than the flash", damaged([](auto& b) { b[kBasic + 28] = 25; }),
       "erase type 1 (33554432 bytes) does not divide the size"},
      {"an all-FF erase size", damaged([](auto& b) { b[kBasic + 30] = 0xFF; }), "erase type 2 has the size exponent 255"},
      {"no erase type", damaged([](auto& b) { set_dword(b, kBasic + 28, 0); set_dword(b, kBasic + 32, 0); }),
       "the basic flash parameter table lists no erase type"},
      {"all-FF times", damaged([](auto& b) { set_dword(b, kBasic + 40, 0xFFFFFFFF); }), "the erase or program time"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    EXPECT_FALSE(parse(test.bytes, fields, refusal));
    EXPECT_EQ(0u, refusal.rfind(test.reason_starts, 0)) << refusal;
  }
}

// The length the header states decides what is read, not the revision: a
// 16-DWORD table labelled 1.0 gives its times and page size, one of 9
// labelled 1.6 gives none.
TEST(Sfdp, TheBasicTableIsReadToItsStatedLength) {
  ZORDEV_SFDP_FIELDS as_shipped;
  std::string refusal;
  ASSERT_TRUE(parse(damaged([](auto&) {}), as_shipped, refusal)) << refusal;
  ASSERT_GT(as_shipped.page_program_max_us, 0u);

  ZORDEV_SFDP_FIELDS first_revision;
  ASSERT_TRUE(parse(damaged([](auto& b) { b[0x09] = 0; }), first_revision, refusal)) << refusal;
  EXPECT_EQ("1.0", first_revision.basic_table_revision);
  EXPECT_EQ(as_shipped.page_bytes, first_revision.page_bytes);
  EXPECT_EQ(as_shipped.sector_erase_max_ms, first_revision.sector_erase_max_ms);
  EXPECT_EQ(as_shipped.chip_erase_max_ms, first_revision.chip_erase_max_ms);
  EXPECT_EQ(as_shipped.page_program_max_us, first_revision.page_program_max_us);
  EXPECT_EQ((std::vector<std::string>{"the basic flash parameter table of revision 1.0 states 16 DWORDs where its "
                                      "revision defines 9: 16 are read"}),
            first_revision.notes);

  ZORDEV_SFDP_FIELDS short_table;
  ASSERT_TRUE(parse(damaged([](auto& b) { b[0x0B] = 9; }), short_table, refusal)) << refusal;
  EXPECT_EQ(as_shipped.size_bytes, short_table.size_bytes);
  EXPECT_EQ(0u, short_table.page_bytes);
  EXPECT_EQ(0u, short_table.page_program_max_us);
  EXPECT_EQ("erase and program times: bulk_erase_time, sec_erase_time, program_utime (the basic table is too short "
            "to hold them)",
            short_table.not_given.at(1));
}

TEST(Sfdp, EveryTruncationOfEveryDumpIsRefusedOrParsedNeverRead) {
  for (const Dump& dump : dumps()) {
    SCOPED_TRACE(dump.name);
    for (size_t size = 0; size < dump.bytes.size(); ++size) {
      // A copy of exactly `size` bytes, so a read past it is caught by the
      // sanitizers.
      const std::vector<BYTE> prefix(dump.bytes.begin(), dump.bytes.begin() + static_cast<std::ptrdiff_t>(size));
      ZORDEV_SFDP_FIELDS fields;
      std::string refusal;
      if (!parse(prefix, fields, refusal)) {
        EXPECT_FALSE(refusal.empty()) << size;
      }
    }
  }
}

TEST(Sfdp, Above16MiBAddressingIsFourByteWhateverTheTableSays) {
  // The GD25LB512ME dump (64 MiB) with its address bytes field set to
  // "3-byte only".
  std::vector<BYTE> bytes = zordev_test::read_file(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/gigadevice-gd25lb512me.bin");
  bytes[kBasic + 2] &= static_cast<BYTE>(~0x06);
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  ASSERT_TRUE(parse(bytes, fields, refusal)) << refusal;
  EXPECT_EQ("3-byte only", fields.addressing);
  EXPECT_TRUE(fields.byte4_addressing);
  EXPECT_EQ(std::vector<std::string>{"the table says 3-byte addressing only, but above 16 MiB a part is addressed "
                                     "with 4 bytes"},
            fields.notes);
  // "4-byte only" below 16 MiB is taken as said.
  std::vector<BYTE> small = damaged([](auto& b) { b[kBasic + 2] = static_cast<BYTE>((b[kBasic + 2] & ~0x06) | 0x04); });
  ASSERT_TRUE(parse(small, fields, refusal)) << refusal;
  EXPECT_EQ("4-byte only", fields.addressing);
  EXPECT_TRUE(fields.byte4_addressing);
}

TEST(Sfdp, ASectorMapThatDoesNotCoverTheFlashIsRefused) {
  std::vector<BYTE> bytes = zordev_test::read_file(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/sst-sst26vf064b.bin");
  bytes[0x105] = 0x00;  // the first region: 256 bytes in place of 32 KiB
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  EXPECT_FALSE(parse(bytes, fields, refusal));
  EXPECT_EQ("the sector map covers 8356096 bytes, not the size (8388608)", refusal);
}

// What the definition of a dump needs beyond SFDP: the voltage, and the times
// where the table's revision has none.
ZORDEV_FLASH_ANSWERS definition_answers(const Dump& dump, const ZORDEV_SFDP_FIELDS& fields) {
  std::vector<std::string> defaults;
  ZORDEV_FLASH_ANSWERS answers =
      ZORDEV_SFDP::answers(fields, dump.id.data(), static_cast<DWORD>(dump.id.size()), defaults);
  EXPECT_EQ(0u, answers.count("asc_voltage"));
  answers["asc_voltage"] = "3.3V";
  if (fields.chip_erase_max_ms == 0) {
    for (const char* time : {"bulk_erase_time", "sec_erase_time", "program_utime"}) EXPECT_EQ(0u, answers.count(time));
    answers["bulk_erase_time"] = "200";
    answers["sec_erase_time"] = "2";
    answers["program_utime"] = "3000";
  }
  return answers;
}

TEST(Sfdp, EveryDumpGivesADefinitionThatLoadsAndMapsItsIdToSlotZero) {
  // A database of one record the dumps' IDs never match.
  const FlashDatabaseDir database({flash_test::make_record("OTHER", 0x9D, 0x11, 0x22)});
  for (const Dump& dump : dumps()) {
    SCOPED_TRACE(dump.name);
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(dump.bytes, fields, refusal)) << refusal;
    std::vector<std::string> refusals;
    const std::string ini =
        flash_test::unloaded().gen_flash_ini_from_answers({definition_answers(dump, fields)}, refusals);
    ASSERT_FALSE(ini.empty()) << ::testing::PrintToString(refusals);

    const ScopedSetting definition(kDefinitionSetting, ini);
    ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
    ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, dump.id.data(), 3));
    EXPECT_EQ(0u, manager.get_flash_mapping_index(0, false));
    EXPECT_EQ(fields.size_bytes * 8, manager.sfl_get_device_bit_size(0));
    EXPECT_EQ(fields.sector_bytes, manager.sfl_get_device_sector_byte(0));
    EXPECT_EQ(fields.byte4_addressing, manager.sfl_get_byte4_addressing(0));
    EXPECT_GE(manager.sfl_get_program_utime(0), 1000u);
  }
}

}  // namespace
