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

// One fixture pair: the raw SFDP bytes to parse and the JSON that says what the parse should give.
// The expected values come from stated, not from the parser, so the two can be compared.
struct Dump {
  std::string name;
  std::vector<BYTE> bytes;
  nlohmann::json stated;
  std::vector<BYTE> id;  // the first three bytes of the part's JEDEC ID
};

// Pairs every .bin with the .json of the same stem. A missing or malformed JSON, or a jedec_id of
// fewer than six hex digits, throws and so fails the calling test instead of skipping the dump.
std::vector<Dump> dumps() {
  std::vector<Dump> found;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp")) {
    if (entry.path().extension() != ".bin") continue;
    Dump dump;
    dump.name = entry.path().stem().string();
    dump.bytes = zordev_test::read_file(entry.path().string());
    // A copy, because replace_extension changes the path in place and the directory entry's own
    // path is const.
    std::filesystem::path json = entry.path();
    dump.stated = nlohmann::json::parse(zordev_test::read_text(json.replace_extension(".json").string()));
    const std::string id = dump.stated.at("jedec_id");
    // Takes two hex digits at a time, at offsets 0, 2 and 4: a string starting "EF4020" gives EFh,
    // 40h, 20h. Further digits are ignored.
    for (size_t at = 0; at < 6; at += 2) dump.id.push_back(static_cast<BYTE>(std::stoul(id.substr(at, 2), nullptr, 16)));
    found.push_back(std::move(dump));
  }
  // Directory iteration has no specified order; sorting by name keeps the order of the dumps, and
  // so of failures, the same on every machine.
  std::sort(found.begin(), found.end(), [](const Dump& a, const Dump& b) { return a.name < b.name; });
  return found;
}

bool parse(const std::vector<BYTE>& bytes, ZORDEV_SFDP_FIELDS& fields, std::string& refusal) {
  return ZORDEV_SFDP::parse(bytes.data(), static_cast<DWORD>(bytes.size()), fields, refusal);
}

// The defaults saying a time of the tables was kept to the record's range,
// as "field = value: why".
std::vector<std::string> times_cut(const ZORDEV_SFDP_DEFINITION& definition) {
  std::vector<std::string> cut;
  for (const ZORDEV_SFDP_DEFAULT& taken : definition.defaults)
    if (taken.reason.find("lies outside") != std::string::npos)
      cut.push_back(taken.field + " = " + taken.value + ": " + taken.reason);
  return cut;
}

TEST(Sfdp, EveryDumpParsesToItsStatedGeometry) {
  const std::vector<Dump> all = dumps();
  // The loop below would pass on an empty directory, so the count is fixed here. Adding or
  // removing a dump means changing this number.
  ASSERT_EQ(13u, all.size());
  for (const Dump& dump : all) {
    SCOPED_TRACE(dump.name);
    // Checks the fixture itself: a cut or padded .bin would otherwise show up as a puzzling parser
    // failure.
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
    // The JSON lists several erase sizes and the parser settles on one as the sector size, so
    // membership is tested, not equality. The failure message adds sector_basis.
    EXPECT_NE(erase_sizes.end(), std::find(erase_sizes.begin(), erase_sizes.end(), fields.sector_bytes))
        << fields.sector_bytes << " (" << fields.sector_basis << ")";
    // null in the JSON means the addressing is not stated for the part, so there is nothing to
    // compare.
    if (!dump.stated.at("four_byte_addressing").is_null()) {
      EXPECT_EQ(dump.stated.at("four_byte_addressing").get<bool>(), fields.byte4_addressing);
    }
    // The limit is strict: a part of exactly 16777216 bytes still expects 3-byte addressing. This
    // holds for these dumps, not in general, since a smaller part may declare itself 4-byte only.
    EXPECT_EQ(fields.size_bytes > 16u * 1024 * 1024, fields.byte4_addressing);
  }
}

TEST(Sfdp, QuirksOfRealDumpsAreToleratedWhereHarmless) {
  const std::vector<Dump> all = dumps();
  // Looks up a dump by its file stem and parses it. The end() test comes first so that an unknown
  // name is never dereferenced; it fails the expectation with the name in the message, and the
  // checks that follow then run on fields no parse has filled.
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

// What each dump must give, decoded by hand from its bytes. DWn is DWORD n
// of the basic table (little-endian). DW1 bits 18:17 address bytes; DW2 the
// density; DW8-9 erase types 1 to 4 (size exponent, opcode). DW10: bits 3:0
// n, maximum = 2(n+1) x typical; type t's typical time in 7 bits at 4+7(t-1):
// bits 6:5 unit (1, 16, 128 ms, 1 s), bits 4:0 count-1. DW11: bits 3:0 the
// program and chip factor n as above; bits 7:4 page 2^p; bits 13:8 page
// program (bit 5 unit 8/64 us, bits 4:0 count-1); bits 30:24 chip erase (bits
// 6:5 unit 16 ms, 256 ms, 4 s, 64 s). The record holds seconds rounded up
// (bulk at most 900) and microseconds.
struct DumpExpected {
  const char* name;
  DWORD sector_bytes;
  const char* sector_basis;
  DWORD page_bytes;
  const char* addressing;
  bool byte4_addressing;
  DWORD sector_erase_max_ms;
  QWORD chip_erase_max_ms;
  DWORD page_program_max_us;
  const char* bulk_erase_time;  // the answers, in the record's units; null: none given
  const char* sec_erase_time;
  const char* program_utime;
  const char* cut;  // the default saying a time was cut to the record's range, or null
};

constexpr const char* kOneD8 = "the erase type of instruction D8h/DCh";
constexpr const char* kMapD8 = "the D8h/DCh erase type of the main array in the sector map";
constexpr const char* k3 = "3-byte only";
constexpr const char* k34 = "3-byte or 4-byte";

const DumpExpected kDumpsExpected[] = {
    // DW1 FFF120E5: F1h, bits 18:17 = 00. DW2 07FFFFFF + 1 = 2^27 bits. DW8
    // 520F200C, DW9 FF00D810: 4K/20h, 32K/52h, 64K/D8h. DW10 00D56233: n 3,
    // x8; type 3 = 35h: 22 x 16 = 352 ms, 2816 ms -> 3 s. DW11 CE012984: n 4,
    // x10; page 2^8; 29h: 10 x 64 = 640 us -> 6400; chip 4Eh: 15 x 4 s = 60 s
    // -> 600 s.
    {"adesto-at25ql128a", 65536, kOneD8, 256, k3, false, 2816, 600000, 6400, "600", "3", "6400", nullptr},
    // DW1 FFEA20E5: EAh, bits 18:17 = 01. DW2 1FFFFFFF: 2^29 bits. Erase as
    // above. DW10 FEB131D5: n 5, x12; type 3 = 2Ch: 13 x 16 = 208 -> 2496 ms
    // -> 3 s. DW11 5814D683: n 3, x8; D6h & 3F = 16h: 23 x 8 = 184 -> 1472
    // us; chip 58h: 25 x 4 s = 100 s -> 800 s.
    {"gigadevice-gd25lb512me", 65536, kOneD8, 256, k34, true, 2496, 800000, 1472, "800", "3", "1472", nullptr},
    // DW1 FFF320E5: F3h -> 01. DW2 0FFFFFFF: 2^28 bits. DW10 FEA539D4: n 4,
    // x10; type 3 = 29h: 10 x 16 = 160 -> 1600 ms -> 2 s. DW11 5214E482: n 2,
    // x6; E4h & 3F = 24h: 5 x 64 = 320 -> 1920 us; chip 52h: 19 x 4 s = 76 s
    // -> 456 s.
    {"gigadevice-gd25lq256d", 65536, kOneD8, 256, k34, true, 1600, 456000, 1920, "456", "2", "1920", nullptr},
    // Revision 1.0, 9 DWORDs: no page, no times. DW1 F1h -> 00; DW2
    // 07FFFFFF: exactly 16 MiB, reached with 3 bytes.
    {"macronix-mx25l12835f", 65536, kOneD8, 0, k3, false, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
    // As above, DW2 01FFFFFF: 2^25 bits.
    {"macronix-mx25l3233f", 65536, kOneD8, 0, k3, false, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
    // DW1 FFFB20E5: FBh -> 01. DW2 3FFFFFFF: 2^30 bits. DW10 00C549D6: n 6,
    // x14; type 3 = 31h: 18 x 16 = 288 -> 4032 ms -> 5 s. DW11 E304DF85: n 5,
    // x12; DFh & 3F = 1Fh: 32 x 8 = 256 -> 3072 us; chip 63h: 4 x 64 s = 256 s
    // -> 3072 s, above 900.
    {"macronix-mx66l1g45g", 65536, kOneD8, 256, k34, true, 4032, 3072000, 3072, "900", "5", "3072",
     "bulk_erase_time = 900: the tables' maximum (3072 s) lies outside what the record holds"},
    // DW1 FFF320E5 -> 01. DW2 1FFFFFFF. DW10 00BD4183: n 3, x8; type 3 = 2Fh:
    // 16 x 16 = 256 -> 2048 ms -> 3 s. DW11 DB04A782: n 2, x6; A7h & 3F =
    // 27h: 8 x 64 = 512 -> 3072 us; chip 5Bh: 28 x 4 s = 112 s -> 672 s.
    {"macronix-mx77l51250f", 65536, kOneD8, 256, k34, true, 2048, 672000, 3072, "672", "3", "3072", nullptr},
    // DW8 D810200C: type 2 is 64K/D8h (type 3 32K/52h in DW9 0000520F). DW10
    // 00994A24: n 4, x10; type 2 = 29h: 10 x 16 = 160 -> 1600 ms -> 2 s. DW11
    // D4038E8B: n 11, x24; 8Eh & 3F = 0Eh: 15 x 8 = 120 -> 2880 us; chip 54h:
    // 21 x 4 s = 84 s -> 2016 s, above 900.
    {"micron-mt25qu256a", 65536, kOneD8, 256, k34, true, 1600, 2016000, 2880, "900", "2", "2880",
     "bulk_erase_time = 900: the tables' maximum (2016 s) lies outside what the record holds"},
    // DW1 FF8A20E5: 8Ah -> 01. DW8 D811200C: type 2 is 128K/D8h. DW10
    // 00995A24: type 2 = 2Bh: 12 x 16 = 192 -> 1920 ms -> 2 s. DW11 E1038E8B:
    // x24, 2880 us; chip 61h: 2 x 64 s = 128 s -> 3072 s, above 900.
    {"micron-mt35xu512aba-oldsfdp", 131072, kOneD8, 256, k34, true, 1920, 3072000, 2880, "900", "2", "2880",
     "bulk_erase_time = 900: the tables' maximum (3072 s) lies outside what the record holds"},
    // As the MT25QU256A but DW2 3FFFFFFF (2^30 bits) and DW11 E1038E8B (chip
    // 128 s -> 3072 s).
    {"micron-n25q00", 65536, kOneD8, 256, k34, true, 1600, 3072000, 2880, "900", "2", "2880",
     "bulk_erase_time = 900: the tables' maximum (3072 s) lies outside what the record holds"},
    // DW1 FFF920E5: F9h -> 00; DW2 07FFFFFF: 16 MiB. DW10 00C94A23: n 3, x8;
    // type 3 = 32h: 19 x 16 = 304 -> 2432 ms -> 3 s. DW11 C711D882: n 2, x6;
    // D8h & 3F = 18h: 25 x 8 = 200 -> 1200 us; chip 47h: 8 x 4 s = 32 s -> 192 s.
    {"siliconkaiser-sk25lp128", 65536, kOneD8, 256, k3, false, 2432, 192000, 1200, "192", "3", "1200", nullptr},
    // DW1 FFF120FD -> 00; DW2 03FFFFFF: 2^26 bits. DW8 D80D200C, DW9 D810D80F:
    // 4K/20h, 8K/D8h, 32K/D8h, 64K/D8h. The sector map's first map (FF0400FF:
    // 5 regions) has its main region 007DFFF9: 7E00h x 256 bytes, types 1
    // and 4: 64K. DW10 24489120: n 0, x2; type 4 = 12h: 19 x 1 = 19 -> 38 ms
    // -> 1 s. DW11 811D6F80: x2; 6Fh & 3F = 2Fh: 16 x 64 = 1024 -> 2048 us;
    // chip 01h: 2 x 16 = 32 -> 64 ms -> 1 s.
    {"sst-sst26vf064b", 65536, kMapD8, 256, k3, false, 38, 64, 2048, "1", "1", "2048", nullptr},
    // Basic table at 80h. DW1 FFFB20E5 -> 01; DW2 1FFFFFFF. DW10 00A60233: n
    // 3, x8; type 3 = 29h: 10 x 16 = 160 -> 1280 ms -> 2 s. DW11 D914E781: n
    // 1, x4; E7h & 3F = 27h: 8 x 64 = 512 -> 2048 us; chip 59h: 26 x 4 s =
    // 104 s -> 416 s.
    {"winbond-w25q512nwm", 65536, kOneD8, 256, k34, true, 1280, 416000, 2048, "416", "2", "2048", nullptr},
};

TEST(Sfdp, EveryDumpGivesItsNumbersDecodedByHand) {
  const std::vector<Dump> all = dumps();
  ASSERT_EQ(std::size(kDumpsExpected), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const Dump& dump = all[i];
    const DumpExpected& expected = kDumpsExpected[i];
    SCOPED_TRACE(dump.name);
    ASSERT_EQ(std::string(expected.name), dump.name);
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(dump.bytes, fields, refusal)) << refusal;
    EXPECT_EQ(expected.sector_bytes, fields.sector_bytes);
    EXPECT_EQ(expected.sector_basis, fields.sector_basis);
    EXPECT_EQ(expected.page_bytes, fields.page_bytes);
    EXPECT_EQ(expected.addressing, fields.addressing);
    EXPECT_EQ(expected.byte4_addressing, fields.byte4_addressing);
    EXPECT_EQ(expected.sector_erase_max_ms, fields.sector_erase_max_ms);
    EXPECT_EQ(expected.chip_erase_max_ms, fields.chip_erase_max_ms);
    EXPECT_EQ(expected.page_program_max_us, fields.page_program_max_us);
    EXPECT_EQ(std::vector<std::string>{}, fields.notes);

    const ZORDEV_SFDP_DEFINITION definition = ZORDEV_SFDP::definition(fields, dump.id.data(), 3);
    const ZORDEV_FLASH_ANSWERS& answers = definition.answers;
    const auto answer = [&answers](const char* field) {
      const auto found = answers.find(field);
      return found == answers.end() ? std::string("(none)") : found->second;
    };
    const auto or_none = [](const char* text) { return std::string(text != nullptr ? text : "(none)"); };
    EXPECT_EQ(or_none(expected.bulk_erase_time), answer("bulk_erase_time"));
    EXPECT_EQ(or_none(expected.sec_erase_time), answer("sec_erase_time"));
    EXPECT_EQ(or_none(expected.program_utime), answer("program_utime"));
    EXPECT_EQ(std::to_string(expected.sector_bytes / 1024), answer("sector_size_kbyte"));
    EXPECT_EQ(expected.cut != nullptr ? std::vector<std::string>{expected.cut} : std::vector<std::string>{},
              times_cut(definition));
  }
}

// ---- small dumps built here, for what the real ones lack

struct Table {
  WORD id;  // FF00h basic, FF81h sector map, FF84h 4-byte address instructions
  BYTE major;
  BYTE minor;
  std::vector<DWORD> dwords;
};

// An SFDP 1.6 header, one parameter header per table, then the tables.
std::vector<BYTE> sfdp_dump(const std::vector<Table>& tables) {
  std::vector<BYTE> bytes = {'S', 'F', 'D', 'P', 6, 1, static_cast<BYTE>(tables.size() - 1), 0xFF};
  DWORD pointer = 8 + 8 * static_cast<DWORD>(tables.size());
  for (const Table& table : tables) {
    const BYTE header[] = {static_cast<BYTE>(table.id), table.minor, table.major, static_cast<BYTE>(table.dwords.size()),
                           static_cast<BYTE>(pointer), static_cast<BYTE>(pointer >> 8), static_cast<BYTE>(pointer >> 16),
                           static_cast<BYTE>(table.id >> 8)};
    bytes.insert(bytes.end(), std::begin(header), std::end(header));
    pointer += 4 * static_cast<DWORD>(table.dwords.size());
  }
  for (const Table& table : tables)
    for (const DWORD dword : table.dwords)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(dword >> (8 * i)));
  return bytes;
}

// A basic table of `count` DWORDs of a 16 MiB part: DW1 3-byte only; DW2
// 2^27 bits; DW8-9 4K/20h, 32K/52h, 64K/D8h. DW10: n 1 (x4), type 3 = 45h:
// 6 x 128 ms = 768 ms, maximum 3072 ms. DW11: n 2 (x6); page 2^8; program
// 25h: 6 x 64 = 384 us, maximum 2304 us; chip 23h: 4 x 256 ms = 1024 ms,
// maximum 6144 ms.
std::vector<DWORD> basic_dwords(DWORD count, DWORD density = 0x07FFFFFF) {
  std::vector<DWORD> dwords(count, 0xFFFFFFFF);
  dwords[0] = 0xFFF120E5;
  dwords[1] = density;
  dwords[7] = 0x520F200C;
  dwords[8] = 0xFF00D810;
  if (count > 10) {
    dwords[9] = DWORD(0x45) << 18 | DWORD(0x2A) << 11 | DWORD(0x10) << 4 | 1;
    dwords[10] = DWORD(0x23) << 24 | DWORD(0x25) << 8 | DWORD(8) << 4 | 2;
  }
  return dwords;
}

TEST(Sfdp, EachRevisionOfTheBasicTableAtItsOwnLength) {
  struct Case {
    BYTE minor;
    DWORD dwords;  // what the revision defines
  };
  // JESD216 9 DWORDs, A and B 16, C and D 20, F 23.
  const Case cases[] = {{0, 9}, {5, 16}, {6, 16}, {7, 20}, {8, 20}, {9, 23}};
  for (const Case& test : cases) {
    SCOPED_TRACE(int(test.minor));
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(sfdp_dump({{0xFF00, 1, test.minor, basic_dwords(test.dwords)}}), fields, refusal)) << refusal;
    EXPECT_EQ("1." + std::to_string(test.minor), fields.basic_table_revision);
    EXPECT_EQ(test.dwords, fields.basic_table_dwords);
    EXPECT_EQ(std::vector<std::string>{}, fields.notes);
    EXPECT_EQ(16u << 20, fields.size_bytes);
    EXPECT_EQ(65536u, fields.sector_bytes);
    const bool timed = test.dwords > 9;
    EXPECT_EQ(timed ? 256u : 0u, fields.page_bytes);
    EXPECT_EQ(timed ? 3072u : 0u, fields.sector_erase_max_ms);
    EXPECT_EQ(timed ? 2304u : 0u, fields.page_program_max_us);
    EXPECT_EQ(timed ? 6144u : 0u, fields.chip_erase_max_ms);
  }
}

TEST(Sfdp, DensityByExponentAndAPageLargerThanTheSector) {
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  // DW2 bit 31 set: 2^N bits, here 2^34 bits = 2 GiB.
  ASSERT_TRUE(parse(sfdp_dump({{0xFF00, 1, 6, basic_dwords(16, 0x80000022)}}), fields, refusal)) << refusal;
  EXPECT_EQ(QWORD(1) << 31, fields.size_bytes);
  EXPECT_TRUE(fields.byte4_addressing);
  // Only the 4K erase type (DW8 FF00200C, DW9 FF00FF00) and a page of 2^13
  // bytes (DW11 bits 7:4 = Dh).
  std::vector<DWORD> basic = basic_dwords(16);
  basic[7] = 0xFF00200C;
  basic[8] = 0xFF00FF00;
  basic[10] = (basic[10] & ~DWORD(0xF0)) | 0xD0;
  EXPECT_FALSE(parse(sfdp_dump({{0xFF00, 1, 6, basic}}), fields, refusal));
  EXPECT_EQ("the page (8192 bytes) is larger than the sector", refusal);
}

TEST(Sfdp, TimesOutsideTheRecordsRangesAreKeptToItsEnds) {
  // DW10: n 1 (x4); type 3 = 7Fh: 32 x 1 s = 32 s, maximum 128 s, above the
  // record's 60. DW11: n 0 (x2); page program 05h: 6 x 8 = 48 us, maximum
  // 96 us, below the record's 1000; chip erase 00h: 1 x 16 ms, maximum 32 ms,
  // one second rounded up.
  std::vector<DWORD> basic = basic_dwords(16);
  basic[9] = DWORD(0x7F) << 18 | DWORD(0x2A) << 11 | DWORD(0x10) << 4 | 1;
  basic[10] = DWORD(0x05) << 8 | DWORD(8) << 4;
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  ASSERT_TRUE(parse(sfdp_dump({{0xFF00, 1, 6, basic}}), fields, refusal)) << refusal;
  EXPECT_EQ(128000u, fields.sector_erase_max_ms);
  EXPECT_EQ(96u, fields.page_program_max_us);
  EXPECT_EQ(32u, fields.chip_erase_max_ms);
  const BYTE id[] = {0xEF, 0x40, 0x18};
  const ZORDEV_SFDP_DEFINITION definition = ZORDEV_SFDP::definition(fields, id, 3);
  const ZORDEV_FLASH_ANSWERS& answers = definition.answers;
  EXPECT_EQ("1", answers.at("bulk_erase_time"));
  EXPECT_EQ("60", answers.at("sec_erase_time"));
  EXPECT_EQ("1000", answers.at("program_utime"));
  EXPECT_EQ((std::vector<std::string>{
                "sec_erase_time = 60: the tables' maximum (128 s) lies outside what the record holds",
                "program_utime = 1000: the tables' maximum (96 us) lies outside what the record holds"}),
            times_cut(definition));
}

// The length the header states is what is read, within the 23 DWORDs the
// format defines, whatever revision the table claims: a real part labels its
// 20-DWORD table 1.0 and has valid times in DW10-11.
TEST(Sfdp, TheBasicTableIsReadToTheLengthItsHeaderStates) {
  struct Case {
    BYTE minor;
    DWORD dwords;   // as the header states
    DWORD defined;  // by the revision: JESD216 9, A and B 16, C and D 20, F 23
    DWORD read;
  };
  const Case cases[] = {{0, 11, 9, 11}, {0, 16, 9, 16},  {0, 20, 9, 20},  {5, 23, 16, 23}, {6, 20, 16, 20},
                        {7, 16, 20, 16}, {8, 16, 20, 16}, {9, 16, 23, 16}, {9, 20, 23, 20}, {9, 30, 23, 23}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.minor) + " " + std::to_string(test.dwords));
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(sfdp_dump({{0xFF00, 1, test.minor, basic_dwords(test.dwords)}}), fields, refusal)) << refusal;
    EXPECT_EQ("1." + std::to_string(test.minor), fields.basic_table_revision);
    EXPECT_EQ(test.dwords, fields.basic_table_dwords);
    EXPECT_EQ(std::vector<std::string>{"the basic flash parameter table of revision 1." + std::to_string(test.minor) +
                                       " states " + std::to_string(test.dwords) + " DWORDs where its revision defines " +
                                       std::to_string(test.defined) + ": " + std::to_string(test.read) + " are read"},
              fields.notes);
    EXPECT_EQ(256u, fields.page_bytes);
    EXPECT_EQ(3072u, fields.sector_erase_max_ms);
    EXPECT_EQ(2304u, fields.page_program_max_us);
    EXPECT_EQ(6144u, fields.chip_erase_max_ms);
    // The definition has its times from the table: 6144 ms -> 7 s, 3072 ms
    // -> 4 s, 2304 us.
    const BYTE id[] = {0xEF, 0x40, 0x18};
    const ZORDEV_FLASH_ANSWERS answers = ZORDEV_SFDP::definition(fields, id, 3).answers;
    std::vector<std::string> times;
    for (const char* field : {"bulk_erase_time", "sec_erase_time", "program_utime"})
      times.push_back(answers.count(field) ? answers.at(field) : "(none)");
    EXPECT_EQ((std::vector<std::string>{"7", "4", "2304"}), times);
  }
  // Shorter than the first revision's nine DWORDs, the table cannot hold
  // the erase types.
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  std::vector<DWORD> eight = basic_dwords(9);
  eight.pop_back();
  EXPECT_FALSE(parse(sfdp_dump({{0xFF00, 1, 0, eight}}), fields, refusal));
}

TEST(Sfdp, OfTwoBasicTableHeadersTheLaterRevisionIsRead) {
  // A first-revision table of an 8 MiB part (DW2 03FFFFFF) beside a 1.6 one
  // of 16 MiB, in either order.
  const Table old_table{0xFF00, 1, 0, basic_dwords(9, 0x03FFFFFF)};
  const Table new_table{0xFF00, 1, 6, basic_dwords(16)};
  for (const auto& tables : {std::vector<Table>{old_table, new_table}, std::vector<Table>{new_table, old_table}}) {
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(sfdp_dump(tables), fields, refusal)) << refusal;
    EXPECT_EQ("1.6", fields.basic_table_revision);
    EXPECT_EQ(16u << 20, fields.size_bytes);
    EXPECT_EQ(3072u, fields.sector_erase_max_ms);
  }
}

TEST(Sfdp, TheFourByteTableGivesDChOnlyToTheEraseTypesItMarksSupported) {
  // Erase types without D8h in the basic table: 4K/20h, 64K/5Ch, 256K/C4h
  // (DW8 5C10200C, DW9 FF00C412). The 4-byte table's DW2 gives 21h, DCh, DCh
  // for types 1 to 3; DW1 bits 9 to 12 say which types have their 4-byte
  // opcode.
  const auto fields_of = [](DWORD support) {
    std::vector<DWORD> basic = basic_dwords(16);
    basic[7] = 0x5C10200C;
    basic[8] = 0xFF00C412;
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    EXPECT_TRUE(parse(sfdp_dump({{0xFF00, 1, 6, basic}, {0xFF84, 1, 0, {support, 0xFFDCDC21}}}), fields, refusal))
        << refusal;
    return fields;
  };
  struct Case {
    DWORD support;
    DWORD sector;
    const char* basis;
  };
  const Case cases[] = {
      {0xFFFFE7FF, 65536, "the erase type of instruction D8h/DCh"},               // bits 9, 10: types 1, 2
      {0xFFFFEBFF, 262144, "the erase type of instruction D8h/DCh"},              // bits 9, 11: types 1, 3
      {0xFFFFFFFF, 262144, "the largest erase type of instruction D8h/DCh (uniform array)"},
      {0xFFFFE1FF, 262144, "no erase type carries D8h/DCh: the largest erase type"},  // none
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << test.support);
    const ZORDEV_SFDP_FIELDS fields = fields_of(test.support);
    EXPECT_TRUE(fields.four_byte_instruction_table);
    EXPECT_EQ(test.sector, fields.sector_bytes);
    EXPECT_EQ(test.basis, fields.sector_basis);
  }
}

TEST(Sfdp, TheSectorMapSkipsDetectionCommandsAndReadsTheFirstMap) {
  // Two configuration detection commands (bits 1:0 = 00: a command DWORD and
  // its address), then map 0 (FF010002: 2 regions) and map 1, the last
  // (FF000103: 1 region). Region DWORDs: bits 31:8 size/256 - 1, bits 3:0
  // the erase types. Map 0: 64 KiB of 4K only (0000FFF1), then the rest
  // (16 MiB - 64 KiB = FF00h x 256) of 32K and 64K/D8h (00FEFFF6). Map 1:
  // all 16 MiB of 32K only (00FFFFF2). The command's address 00800003 would
  // read as a map of 129 regions if it were taken for a descriptor.
  const std::vector<DWORD> map = {0x02C065FC, 0x00800003, 0x02C065FC, 0x00800004, 0xFF010002,
                                  0x0000FFF1, 0x00FEFFF6, 0xFF000103, 0x00FFFFF2};
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  ASSERT_TRUE(parse(sfdp_dump({{0xFF00, 1, 6, basic_dwords(16)}, {0xFF81, 1, 0, map}}), fields, refusal)) << refusal;
  EXPECT_TRUE(fields.sector_map_table);
  EXPECT_EQ(65536u, fields.sector_bytes);
  EXPECT_EQ("the D8h/DCh erase type of the main array in the sector map", fields.sector_basis);
  // A main array of 4K and 32K only (00FEFFF3): its largest erase type.
  std::vector<DWORD> no_d8 = map;
  no_d8[6] = 0x00FEFFF3;
  ASSERT_TRUE(parse(sfdp_dump({{0xFF00, 1, 6, basic_dwords(16)}, {0xFF81, 1, 0, no_d8}}), fields, refusal)) << refusal;
  EXPECT_EQ(32768u, fields.sector_bytes);
  EXPECT_EQ("the largest erase type of the main array in the sector map", fields.sector_basis);
  // Commands alone: no map.
  EXPECT_FALSE(parse(sfdp_dump({{0xFF00, 1, 6, basic_dwords(16)}, {0xFF81, 1, 0, {0x02C065FC, 0x00800003}}}), fields,
                     refusal));
  EXPECT_EQ("the sector map table holds no map", refusal);
}

// A copy of the 16-DWORD SiliconKaiser dump with one change.
std::vector<BYTE> damaged(const std::function<void(std::vector<BYTE>&)>& damage) {
  // Reads the file anew on each call, so each case carries only its own damage and none of the
  // changes add up.
  std::vector<BYTE> bytes = zordev_test::read_file(std::string(ZORDEV_FIXTURES_DIR) + "/sfdp/siliconkaiser-sk25lp128.bin");
  damage(bytes);
  return bytes;
}

constexpr size_t kBasic = 0x30;  // the basic table's offset in that dump

// Writes the value lowest byte first, as SFDP stores its DWORDs: 80000002h becomes 02 00 00 80.
// The caller must leave four bytes from at onwards, since the index is not checked.
void set_dword(std::vector<BYTE>& bytes, size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// Parameter tables may lie anywhere the 24-bit pointer reaches: here the
// basic table at 010010h, with zeros where a pointer cut to 16 bits (0010h)
// would look.
TEST(Sfdp, ATablePointerReachesPast64KiB) {
  std::vector<BYTE> bytes = sfdp_dump({{0xFF00, 1, 6, basic_dwords(16)}});
  const std::vector<BYTE> table(bytes.begin() + 16, bytes.end());
  std::fill(bytes.begin() + 16, bytes.end(), BYTE{0});
  bytes.resize(0x010010);
  bytes.insert(bytes.end(), table.begin(), table.end());
  bytes[14] = 0x01;  // the pointer's high byte: 010010h
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  ASSERT_TRUE(parse(bytes, fields, refusal)) << refusal;
  EXPECT_EQ(16u << 20, fields.size_bytes);
  EXPECT_EQ(65536u, fields.sector_bytes);
}

// The definition's answers and the defaults it says, for an ID of the third
// bank (7F 7F, then ISSI's 9Dh): the three bytes behind the continuation
// codes, and every field the tables do not give, in the order taken.
TEST(Sfdp, TheDefinitionTakesTheIdBehindContinuationCodesAndSaysEachDefault) {
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  ASSERT_TRUE(parse(damaged([](auto&) {}), fields, refusal)) << refusal;  // 16 MiB, 64K sectors
  const BYTE id[] = {0x7F, 0x7F, 0x9D, 0x60, 0x16};
  const ZORDEV_SFDP_DEFINITION definition = ZORDEV_SFDP::definition(fields, id, 5);
  const ZORDEV_FLASH_ANSWERS& answers = definition.answers;
  EXPECT_EQ("9D", answers.at("mfc_id"));
  EXPECT_EQ("0", answers.at("mfc_id_index"));
  EXPECT_EQ("60", answers.at("memory_type"));
  EXPECT_EQ("16", answers.at("memory_id"));
  EXPECT_EQ("2", answers.at("memory_id_index"));
  EXPECT_EQ("128", answers.at("memory_density_mbit"));
  EXPECT_EQ("64", answers.at("sector_size_kbyte"));
  EXPECT_EQ("N", answers.at("byte4_addressing"));
  const std::string flows = "SFDP does not state maker flows";
  const std::string protection = "SFDP does not state the protection layout: no protection bits are touched";
  const std::vector<std::vector<std::string>> expected = {
      {"manufacturer_name", "ISSI", "the flash maker of the first ID byte"},
      {"device_name", "SFDP_9D6016", "from the ID bytes"},
      {"extended_mode", "N", flows},
      {"micron_flow", "N", flows},
      {"spansion_flow", "N", flows},
      {"startup_protected", "N", flows},
      {"aai_mode", "N", flows},
      {"flag_status", "N", flows},
      {"sdm_support", "N", flows},
      {"die_count", "1", "SFDP describes the part as one array"},
      {"protection_mask", "0", protection},
      {"protection_value", "0", protection},
      {"unprotect_value", "0", protection},
      {"protection_division", "-1", "no protection divisor"},
      {"bottom_bit", "-1", "no bottom bit"},
  };
  std::vector<std::vector<std::string>> taken;
  for (const ZORDEV_SFDP_DEFAULT& each : definition.defaults) {
    taken.push_back({each.field, each.value, each.reason});
    EXPECT_EQ(each.value, answers.at(each.field)) << each.field;
  }
  EXPECT_EQ(expected, taken);
  EXPECT_TRUE(definition.unheld.empty());
}

// A size the record's unit cannot hold is left out of the answers (the
// definition is then refused as missing it) and said with its bytes.
TEST(Sfdp, ASizeNoWholeUnitHoldsIsLeftOutWithItsBytes) {
  struct Case {
    const char* what;
    DWORD density;
    DWORD erase_dword8;
    const char* field;
    QWORD bytes;
    QWORD unit_bytes;
    const char* kept;  // the other size's answer
  };
  const Case cases[] = {
      // DW2 80000013h: 2^19 bits = 64 KiB, half a megabit; DW8 FF00200Ch: 4K/20h alone.
      {"half a megabit", 0x80000013, 0xFF00200C, "memory_density_mbit", 65536, 131072, "4"},
      // DW8 FF00D809h: one erase type, 2^9 = 512 bytes with D8h, of a 16 MiB part.
      {"a 512-byte sector", 0x07FFFFFF, 0xFF00D809, "sector_size_kbyte", 512, 1024, "128"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<DWORD> basic = basic_dwords(16, test.density);
    basic[7] = test.erase_dword8;
    basic[8] = 0xFF00FF00;
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(sfdp_dump({{0xFF00, 1, 6, basic}}), fields, refusal)) << refusal;
    const BYTE id[] = {0xEF, 0x40, 0x18};
    const ZORDEV_SFDP_DEFINITION definition = ZORDEV_SFDP::definition(fields, id, 3);
    ASSERT_EQ(1u, definition.unheld.size());
    EXPECT_EQ(test.field, definition.unheld[0].field);
    EXPECT_EQ(test.bytes, definition.unheld[0].bytes);
    EXPECT_EQ(test.unit_bytes, definition.unheld[0].unit_bytes);
    EXPECT_EQ(0u, definition.answers.count(test.field));
    const char* other = std::string(test.field) == "sector_size_kbyte" ? "memory_density_mbit" : "sector_size_kbyte";
    EXPECT_EQ(test.kept, definition.answers.at(other));
    ZORDEV_FLASH_ANSWERS answers = definition.answers;
    answers["asc_voltage"] = "3.3V";
    std::vector<std::string> refusals;
    EXPECT_EQ("", flash_test::unloaded().gen_flash_ini_from_answers({answers}, refusals));
    EXPECT_EQ(std::vector<std::string>{std::string(test.field) + ": missing"}, refusals);
  }
}

#ifndef _WIN32
// flash define says each default it takes, and none of a field an option gives.
TEST(Sfdp, FlashDefineSaysTheDefaultsNoOptionReplaced) {
  const zordev_test::CliRun run = zordev_test::run_tool(
      zordev_test::built_cli(), std::string("flash define --sfdp '") + ZORDEV_FIXTURES_DIR +
                                    "/sfdp/siliconkaiser-sk25lp128.bin' --id 25,70,18 --name ACME,PART "
                                    "--set die_count=2 --set asc_voltage=3.3V");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(1u, zordev_test::count_of(run.err, "zordev: default micron_flow = N: SFDP does not state maker flows\n"));
  EXPECT_EQ(1u, zordev_test::count_of(run.err, "zordev: default bottom_bit = -1: no bottom bit\n"));
  EXPECT_EQ(12u, zordev_test::count_of(run.err, "zordev: default "));  // 15 less the three given
  for (const char* given : {"die_count", "manufacturer_name", "device_name"})
    EXPECT_EQ(0u, zordev_test::count_of(run.err, std::string("zordev: default ") + given + " ")) << given;
}
#endif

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
    // Starts at 0, the empty input, and stops one byte short of the whole dump, which the geometry
    // test covers.
    for (size_t size = 0; size < dump.bytes.size(); ++size) {
      // A copy of exactly `size` bytes, so a read past it is caught by the
      // sanitizers.
      const std::vector<BYTE> prefix(dump.bytes.begin(), dump.bytes.begin() + static_cast<std::ptrdiff_t>(size));
      ZORDEV_SFDP_FIELDS fields;
      std::string refusal;
      // A prefix may still parse when the bytes cut off belong to nothing the parser needs, so
      // success is accepted and only a refusal is checked, for having a reason.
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
  // Mask 06h covers the two address bits in the third byte of the first DWORD: 00 is 3-byte only,
  // 10 (04h) is 4-byte only, and 11 is the reserved value refused above. The other bits of the
  // byte stay as dumped.
  bytes[kBasic + 2] &= static_cast<BYTE>(~0x06);
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  ASSERT_TRUE(parse(bytes, fields, refusal)) << refusal;
  EXPECT_EQ("3-byte only", fields.addressing);
  // The size decides here: 64 MiB lies above the 16 MiB that three address bytes reach, while the
  // addressing text still reports what the table said.
  EXPECT_TRUE(fields.byte4_addressing);
  // Compares the whole list, so overriding the table must leave exactly this one note.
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
  // Region sizes are stored as a count of 256-byte units less one, so 32 KiB is 7Fh and 00h is a
  // single unit. The sum then falls to 8388608 - 32768 + 256 = 8356096, the figure in the expected
  // refusal.
  bytes[0x105] = 0x00;  // the first region: 256 bytes in place of 32 KiB
  ZORDEV_SFDP_FIELDS fields;
  std::string refusal;
  EXPECT_FALSE(parse(bytes, fields, refusal));
  EXPECT_EQ("the sector map covers 8356096 bytes, not the size (8388608)", refusal);
}

// What the definition of a dump needs beyond SFDP: the voltage, and the times
// where the table's revision has none.
ZORDEV_FLASH_ANSWERS definition_answers(const Dump& dump, const ZORDEV_SFDP_FIELDS& fields) {
  ZORDEV_FLASH_ANSWERS answers =
      ZORDEV_SFDP::definition(fields, dump.id.data(), static_cast<DWORD>(dump.id.size())).answers;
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
    // An empty result means the answers were refused, and refusals then holds the reasons, which
    // the assertion prints.
    const std::string ini =
        flash_test::unloaded().gen_flash_ini_from_answers({definition_answers(dump, fields)}, refusals);
    ASSERT_FALSE(ini.empty()) << ::testing::PrintToString(refusals);

    // Set before the manager is built, so that the definition is there when it loads, and undone
    // at the end of each pass, so that no dump sees the definition of the one before.
    const ScopedSetting definition(kDefinitionSetting, ini);
    ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
    // The database record has another ID, so a match can come only from the definition. Asserted,
    // because the lookups below ask for flash 0, which this call maps.
    ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, dump.id.data(), 3));
    EXPECT_EQ(0u, manager.get_flash_mapping_index(0, false));
    // The manager counts in bits and SFDP fields in bytes: 64 MiB, or 67108864 bytes, must read as
    // 536870912.
    EXPECT_EQ(fields.size_bytes * 8, manager.sfl_get_device_bit_size(0));
    EXPECT_EQ(fields.sector_bytes, manager.sfl_get_device_sector_byte(0));
    EXPECT_EQ(fields.byte4_addressing, manager.sfl_get_byte4_addressing(0));
    // Only a lower bound, unlike the exact checks above, because the program time differs from
    // dump to dump and some take the value supplied by hand.
    EXPECT_GE(manager.sfl_get_program_utime(0), 1000u);
  }
}

// The shipped record of every dumped part (every gate on) erases and
// programs no faster than the part's own table says it may take at most:
// a record's times are whole seconds and microseconds, the dump's
// milliseconds and microseconds.
TEST(Sfdp, TheShippedRecordOfEveryDumpedPartIsNoFasterThanItsDump) {
  const ScopedSetting low_voltage("ZOR_ALLOW_SFL_1V8", "1");
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  size_t compared = 0;
  for (const Dump& dump : dumps()) {
    SCOPED_TRACE(dump.name);
    ZORDEV_SFDP_FIELDS fields;
    std::string refusal;
    ASSERT_TRUE(parse(dump.bytes, fields, refusal)) << refusal;
    std::vector<BYTE> id = dump.id;
    if (!manager.flash_id_database_mapping(false, 0, id.data(), static_cast<DWORD>(id.size()))) continue;
    ++compared;
    EXPECT_GE(QWORD{manager.sfl_get_sec_erase_time(0)} * 1000, fields.sector_erase_max_ms);
    EXPECT_GE(QWORD{manager.sfl_get_bulk_erase_time(0)} * 1000, fields.chip_erase_max_ms);
    EXPECT_GE(manager.sfl_get_program_utime(0), fields.page_program_max_us);
  }
  // SK25LP128 alone has no shipped record: its voltage is unknown.
  EXPECT_EQ(12u, compared);
}

}  // namespace
