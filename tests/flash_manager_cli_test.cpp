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

}  // namespace
#endif
