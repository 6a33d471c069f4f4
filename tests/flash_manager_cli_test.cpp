// zordev flash: the CLI contract on the shipped flash database.
// The runs go through a POSIX shell.
#if !defined(_WIN32)
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

using zordev_test::CliRun;
using zordev_test::count_of;
using zordev_test::TempDir;

// Runs the built CLI through the shell with `environment` in front of it.
CliRun run_cli(const std::string& arguments, const std::string& environment = "", const std::string& input = "") {
  return zordev_test::run_tool(zordev_test::built_cli(), arguments,
                               "env -u ZOR_DEVICE_DB_DIR -u ZOR_ALLOW_SFL_1V8 " + environment, input);
}

TEST(FlashCli, MatchPrintsTheRecordOrSaysNotFound) {
  const CliRun found = run_cli("flash match 20,BA,19");
  EXPECT_EQ(0, found.status) << found.err;
  EXPECT_EQ(0u, found.out.find("manufacturer_name = MICRON\ndevice_name = N25Q256A\n"));
  EXPECT_EQ(33u, count_of(found.out, " = "));

  const CliRun json = run_cli("flash match --silicon 0x14 --json");
  ASSERT_EQ(0, json.status) << json.err;
  const auto document = nlohmann::json::parse(json.out);
  EXPECT_EQ("M25P16", document.at("device_name"));
  EXPECT_EQ(true, document.at("silicon_id"));
  EXPECT_EQ(20, document.at("memory_id"));

  EXPECT_EQ(1, run_cli("flash match 20,BA,7F").status);
  EXPECT_EQ(64, run_cli("flash match 20,BAD,19").status);
  EXPECT_EQ(64, run_cli("flash match").status);
}

TEST(FlashCli, ListShowsGatedRecordsOnlyWithTheirSetting) {
  const CliRun plain = run_cli("flash list");
  const CliRun gated = run_cli("flash list", "ZOR_ALLOW_SFL_1V8=1");
  ASSERT_EQ(0, plain.status) << plain.err;
  ASSERT_EQ(0, gated.status) << gated.err;
  EXPECT_EQ(0u, count_of(plain.out, "device_name = MX25U25635F\n"));
  EXPECT_EQ(1u, count_of(gated.out, "device_name = MX25U25635F\n"));
  EXPECT_EQ(0u, count_of(plain.out, "ini = SFL_1V8\n"));
  EXPECT_LT(0u, count_of(gated.out, "ini = SFL_1V8\n"));
  EXPECT_EQ(count_of(plain.out, "device_name = ") + count_of(gated.out, "ini = SFL_1V8\n"),
            count_of(gated.out, "device_name = "));
  const auto document = nlohmann::json::parse(run_cli("flash list --json").out);
  EXPECT_EQ(count_of(plain.out, "device_name = "), document.size());
}

TEST(FlashCli, GenerateReportsBadDataWithStatusTwo) {
  const TempDir dir;
  zordev_test::write_text(dir.file("empty.csv"), "");
  const CliRun bad = run_cli("flash generate '" + dir.file("empty.csv") + "' '" + dir.file("out.pcf") + "'");
  EXPECT_EQ(2, bad.status);
  const std::string expected = "zordev: internal error: status && device_count > 0 (zordev_flash_manager:";
  EXPECT_EQ(expected, bad.err.substr(0, expected.size()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.pcf")));

  const CliRun good = run_cli("flash generate '" + std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv' '" +
                           dir.file("out.pcf") + "'");
  EXPECT_EQ(0, good.status) << good.err;
  EXPECT_EQ(zordev_test::read_file(zordev_test::built_share_dir() + "/programmer/zor_flash.pcf"),
            zordev_test::read_file(dir.file("out.pcf")));
}

// The configuration flashes most boards carry: found with their size and
// addressing, no setting needed.
TEST(FlashCli, MatchFindsTheCommonConfigurationFlashes) {
  struct Expected {
    const char* id;
    const char* name;
    const char* bits;
    const char* four_byte;
  };
  const Expected parts[] = {
      {"EF,40,18", "W25Q128JV", "134217728", "0"},   {"9D,60,18", "IS25LP128F", "134217728", "0"},
      {"C2,20,19", "MX25L25645G", "268435456", "1"}, {"20,BA,21", "MT25QL01GBBB", "1073741824", "1"},
      {"01,60,18", "S25FL128L", "134217728", "0"},   {"1F,89,01", "AT25SF128A", "134217728", "0"},
      {"BF,26,43", "SST26VF064B", "67108864", "0"},
  };
  for (const Expected& part : parts) {
    SCOPED_TRACE(part.id);
    const CliRun run = run_cli(std::string("flash match ") + part.id);
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(1u, count_of(run.out, std::string("device_name = ") + part.name + "\n"));
    EXPECT_EQ(1u, count_of(run.out, std::string("device_bit_size = ") + part.bits + "\n"));
    EXPECT_EQ(1u, count_of(run.out, std::string("byte4_addressing = ") + part.four_byte + "\n"));
  }
}

TEST(FlashCli, CheckListsFindingsAndExitsByTheirSeverity) {
  const std::string shipped = "'" + std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv'";
  const CliRun clean = run_cli("flash check " + shipped);
  EXPECT_EQ(0, clean.status) << clean.out << clean.err;
  EXPECT_EQ(0u, count_of(clean.out, ": error: "));

  // The shipped header with a record whose protect-all pattern leaves the mask.
  const TempDir dir;
  std::string table = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv");
  table = table.substr(0, table.find("\nMICRON,") + 1) +
          "WINBOND,W25Q128JV,FALSE,0x18,2,0x40,1,0xEF,0,26,TRUE,NONE,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,1,"
          "0x8000000,0x10000,FALSE,FALSE,200,2,3000,0x1C,0x3C,0x00,255,0x20,FALSE,3.3V\n";
  zordev_test::write_text(dir.file("bad.csv"), table);
  const CliRun bad = run_cli("flash check '" + dir.file("bad.csv") + "'");
  EXPECT_EQ(1, bad.status);
  EXPECT_EQ("0: : warning: no sources file " + dir.file("bad_sources.csv") + "\n9: W25Q128JV: error: " +
                "protection_value 0x3C or unprotect_value 0x00 sets bits 0x20 outside protection_mask 0x1C\n",
            bad.out);
  const CliRun json = run_cli("flash check --json '" + dir.file("bad.csv") + "'");
  EXPECT_EQ(1, json.status);
  const auto document = nlohmann::json::parse(json.out);
  EXPECT_EQ(1, document.at("errors"));
  EXPECT_EQ(1, document.at("warnings"));
  EXPECT_EQ("protection_outside_mask", document.at("findings").at(1).at("rule"));
  EXPECT_EQ(9, document.at("findings").at(1).at("line"));

  EXPECT_EQ(2, run_cli("flash check '" + dir.file("absent.csv") + "'").status);
  EXPECT_EQ(64, run_cli("flash check").status);
}

}  // namespace
#endif
