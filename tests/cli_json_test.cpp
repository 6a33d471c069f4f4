// The CLI as a whole: every command's help is complete and gives an example,
// and every query command's --json output is one valid JSON document, also
// when the data holds text that is not UTF-8 and the library prints
// messages of its own. The runs go through a
// POSIX shell; the Windows build checks its tool's output against the Linux
// tool's instead (the cross-platform data test).
#if !defined(_WIN32)
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/ini/ini_fixture.h"
#include "test_support.h"
#include "zordev/zordev_hps_mgr.h"

namespace {

using zordev_test::CliRun;

// The built CLI on its own shipped data: the settings that move it are cleared.
CliRun run_cli(const std::string& arguments) {
  return zordev_test::run_tool(zordev_test::built_cli(), arguments,
                               "env -u ZOR_DEVICE_DB_DIR -u ZOR_SUITE_ROOT -u ZOR_USER_FLASH_DEFINITION");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A help entry ("  NAME   description") has its description on its own line
// or, when the name is long, on the next line, indented further.
bool has_description(const std::vector<std::string>& lines, size_t at) {
  const std::string& line = lines[at];
  const size_t name_end = line.find("  ", line.find_first_not_of(' '));
  if (name_end != std::string::npos && line.find_first_not_of(' ', name_end) != std::string::npos) return true;
  return at + 1 < lines.size() && starts_with(lines[at + 1], "          ") &&
         lines[at + 1].find_first_not_of(' ') != std::string::npos;
}

struct Help {
  std::vector<std::string> subcommands;
  std::vector<std::string> undescribed;  // entries without a description
  bool offers_json = false;
};

// Reads CLI11's help layout: a description line, "Usage:", then sections
// ("Positionals:", "Options:", "Subcommands:") of entries indented by two.
Help read_help(const std::string& text) {
  Help help;
  const std::vector<std::string> lines = lines_of(text);
  std::string section;
  for (size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (!line.empty() && line[0] != ' ') {
      section = line;
      continue;
    }
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || indent > 4) continue;
    const std::string name = line.substr(indent, line.find(' ', indent) - indent);
    if (name.find("--json") != std::string::npos) help.offers_json = true;
    const bool entry = section == "Subcommands:" || section == "Positionals:" || name[0] == '-';
    if (!entry) continue;
    if (!has_description(lines, at)) help.undescribed.push_back(line);
    if (section == "Subcommands:") help.subcommands.push_back(name);
  }
  return help;
}

// Every command path below the root, depth first, with its help.
void walk(const std::string& path, std::vector<std::pair<std::string, Help>>& commands) {
  const CliRun run = run_cli(path + (path.empty() ? "" : " ") + "--help");
  ASSERT_EQ(0, run.status) << path << ": " << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 2u) << path;
  // Not a terminal: wrapped to 80 columns.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << path << ": " << line;
  EXPECT_FALSE(lines[0].empty() || starts_with(lines[0], "Usage:")) << "'" << path << "' has no description";
  EXPECT_NE(std::string::npos, run.out.find("Usage:")) << path;
  const Help help = read_help(run.out);
  for (const std::string& line : help.undescribed) ADD_FAILURE() << "'" << path << "': no description for " << line;
  // A command that runs (no group of commands) shows how.
  if (!path.empty() && help.subcommands.empty()) {
    EXPECT_NE(std::string::npos, run.out.find("Example: zordev ")) << "'" << path << "' gives no example";
  }
  commands.emplace_back(path, help);
  for (const std::string& sub : help.subcommands) walk(path.empty() ? sub : path + " " + sub, commands);
}

TEST(CliHelp, EveryCommandAndArgumentIsDescribed) {
  std::vector<std::pair<std::string, Help>> commands;
  walk("", commands);
  // The groups of the CLI contract, each with its own help.
  std::set<std::string> paths;
  for (const auto& [path, help] : commands) paths.insert(path);
  for (const char* group : {"devinfo", "flash", "name", "opn", "enum", "ini", "hps", "catalogue"})
    EXPECT_EQ(1u, paths.count(group)) << group;
  // The root's help names the exit statuses and the settings.
  const std::string root = run_cli("--help").out;
  for (const char* text : {"64", "ZOR_DEVICE_DB_DIR", "ZOR_SUITE_ROOT"})
    EXPECT_NE(std::string::npos, root.find(text)) << text;
}

// One query with valid arguments per command that offers --json; `array`:
// the document is a list of records, else one object. In the arguments,
// @FLASH@ and @DEVINFO@ stand for the databases with non-UTF-8 text,
// @SHIPPED_FLASH@ and @SHIPPED_DEVINFO@ for the shipped ones.
struct JsonQuery {
  const char* command;  // the command path, as the help tree names it
  const char* arguments;
  bool array;
  int status;
};

constexpr JsonQuery kJsonQueries[] = {
    {"catalogue list", "", true, 0},
    {"catalogue list", "--family QZSERIES", true, 0},
    {"catalogue list", "--device QZ7Y_D1", true, 0},
    {"catalogue family", "QZSERIES", false, 0},
    {"devinfo report", "2", true, 0},
    {"devinfo report", "4", true, 0},
    {"name", "programmer QZ7Y114R31C6", false, 0},
    {"name", "use-full-name QZ7Y114", false, 0},
    {"catalogue device", "QZ7Y_D1", false, 0},
    {"catalogue part", "QZ7Y114R31C6", false, 0},
    {"devinfo show", "--part QZ7Y114R31C6", false, 0},
    {"devinfo show", "--device QZ7Y_D1", false, 0},
    {"devinfo show", "--family QZSERIES", false, 0},
    {"devinfo diff", "@SHIPPED_DEVINFO@ @DEVINFO@", true, 1},
    {"flash list", "", true, 0},
    {"flash list", "--all --maker M\xC4KER", true, 0},
    {"flash makers", "", true, 0},
    {"flash match", "20,BA,19", false, 0},
    {"flash match", "9D,4C,19", false, 0},
    {"flash match", "--silicon 0x14", false, 0},
    {"flash identify", "9D,4C,19", false, 0},
    {"flash identify", "EF,99,18", false, 1},
    {"flash check", "@FLASH_CSV@", true, 0},
    {"flash diff", "@SHIPPED_FLASH@ @FLASH@", true, 1},
    {"hps spi", "", true, 0},
    {"hps nand", "", true, 0},
    {"hps select", "0x4BA00477", false, 0},
};

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The tool in a tree of its own (so that zor_flash.ini beside its library is
// the test's), with databases and settings that hold Latin-1 text, a
// definition setting that does not decode and the library's traces on.
class HostileData : public testing::Test {
 protected:
  HostileData() : m_tool(zordev_test::copy_tool_tree(m_tree.path())) {
    std::filesystem::create_directories(m_tree.path() / "db" / "programmer");

    std::string flash = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv");
    flash += "M\xC4KER,L\xE4TIN1,FALSE,0x19,2,0x4C,1,0x9D,0,1,TRUE,NONE,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,1,"
             "0x10000000,0x10000,FALSE,TRUE,1,1,1,0,0,0,255,0,FALSE,3.3V\n";
    generate("flash", flash, "zor_flash.pcf");
    std::string devinfo = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv");
    const size_t row = devinfo.find("\n,QZ7Y_P1,");
    size_t field = row;
    for (int i = 0; i < 14; ++i) field = devinfo.find(',', field + 1);  // support_asc_ini
    devinfo.replace(field + 1, devinfo.find(',', field + 1) - field - 1, "ASC\xFF");
    generate("devinfo", devinfo, "zor_dev_info.pcf");

    zordev_ini_test::SpiValues spi = zordev_ini_test::kFirstUserSpi;
    spi.name = "QZ\xFF";
    spi.manufacturer = "M\xC4KER";
    using zordev_ini_test::operator+;
    zordev_test::write_file(m_io.file("spi.bin"),
                            zordev_ini_test::bytes_of(ZORDEV_HPS_SPI_INI_TAG) + zordev_ini_test::spi_image(spi));
    const CliRun written = run("ini write hps-spi '" + m_io.file("spi.bin") + "'");
    EXPECT_EQ(0, written.status) << written.err;
  }

  CliRun run(const std::string& arguments) const {
    const std::string places = "--db-dir '" + db() + "' --suite-root '" + zordev_test::built_share_dir() + "' ";
    return zordev_test::run_tool(m_tool, places + arguments,
                                 "env ZOR_USER_FLASH_DEFINITION='not+a+definition!' "
                                 "ZOR_USER_FLASH_DEFINITION_DEBUG=1 ZORDEV_ENABLE_GRAMMAR_DEBUG=1");
  }

  std::string arguments_of(const JsonQuery& query) const {
    std::string text = query.arguments;
    replace_all(text, "@SHIPPED_FLASH@", zordev_test::built_share_dir() + "/programmer/zor_flash.pcf");
    replace_all(text, "@SHIPPED_DEVINFO@", zordev_test::built_share_dir() + "/programmer/zor_dev_info.pcf");
    replace_all(text, "@FLASH@", db() + "/programmer/zor_flash.pcf");
    replace_all(text, "@FLASH_CSV@", m_io.file("zor_flash.pcf.csv"));
    replace_all(text, "@DEVINFO@", db() + "/programmer/zor_dev_info.pcf");
    return text;
  }

 private:
  std::string db() const { return (m_tree.path() / "db").string(); }

  void generate(const std::string& group, const std::string& source, const std::string& target) {
    zordev_test::write_text(m_io.file(target + ".csv"), source);
    const CliRun made = run(group + " generate '" + m_io.file(target + ".csv") + "' '" + db() + "/programmer/" +
                            target + "'");
    EXPECT_EQ(0, made.status) << made.err;
  }

  zordev_test::TempDir m_tree;
  zordev_test::TempDir m_io;
  std::string m_tool;
};

TEST_F(HostileData, EveryQueryCommandPrintsOneValidDocument) {
  for (const JsonQuery& query : kJsonQueries) {
    SCOPED_TRACE(std::string(query.command) + " " + query.arguments);
    const CliRun run = this->run(std::string(query.command) + " " + arguments_of(query) + " --json");
    ASSERT_EQ(query.status, run.status) << run.err;
    nlohmann::json document;
    ASSERT_NO_THROW(document = nlohmann::json::parse(run.out)) << run.out;
    EXPECT_EQ(query.array, document.is_array());
    EXPECT_EQ(!query.array, document.is_object());
    ASSERT_FALSE(document.empty());
    // Records carry their member names as keys.
    const nlohmann::json& record = query.array ? document.front() : document;
    ASSERT_TRUE(record.is_object());
    for (const auto& [key, value] : record.items()) EXPECT_FALSE(key.empty());
  }
}

TEST_F(HostileData, BytesThatAreNotUtf8ReadAsLatin1AndLibraryMessagesGoToStderr) {
  const CliRun flash = run("flash match 9D,4C,19 --json");
  ASSERT_EQ(0, flash.status) << flash.err;
  const auto record = nlohmann::json::parse(flash.out);
  EXPECT_EQ("M\u00C4KER", record.at("manufacturer_name"));
  EXPECT_EQ("L\u00E4TIN1", record.at("device_name"));
  EXPECT_NE(std::string::npos, flash.err.find("Invalid INI decoding"));
  // Text formats keep the bytes as they are.
  EXPECT_NE(std::string::npos, run("flash match 9D,4C,19").out.find("device_name = L\xE4TIN1\n"));

  const auto device = nlohmann::json::parse(run("devinfo show --part QZ7Y114R31C6 --json").out);
  EXPECT_EQ("ASC\u00FF", device.at("support_asc_ini"));
  const auto spi = nlohmann::json::parse(run("hps spi --json").out);
  EXPECT_EQ("QZ\u00FF", spi.at(0).at("name"));
  const auto diff = nlohmann::json::parse(
      run("flash diff " + arguments_of({"flash diff", "@SHIPPED_FLASH@ @FLASH@ --json", true, 1})).out);
  EXPECT_EQ("M\u00C4KER L\u00E4TIN1", diff.at(0).at("record"));
}

TEST(CliJson, TheQueriesCoverEveryCommandThatOffersJson) {
  std::vector<std::pair<std::string, Help>> commands;
  walk("", commands);
  std::set<std::string> covered;
  for (const JsonQuery& query : kJsonQueries) covered.insert(query.command);
  for (const auto& [path, help] : commands) {
    if (help.offers_json) {
      EXPECT_EQ(1u, covered.count(path)) << "'" << path << " --json' is not checked";
    }
  }
}

}  // namespace
#endif
