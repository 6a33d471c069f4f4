// The CLI as a whole: every command's help is complete, and every query
// command's --json output is one valid JSON document. The runs go through a
// POSIX shell; the Windows build checks its tool's output against the Linux
// tool's instead (the cross-platform data test).
#if !defined(_WIN32)
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support.h"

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
  EXPECT_FALSE(lines[0].empty() || starts_with(lines[0], "Usage:")) << "'" << path << "' has no description";
  EXPECT_NE(std::string::npos, run.out.find("Usage:")) << path;
  const Help help = read_help(run.out);
  for (const std::string& line : help.undescribed) ADD_FAILURE() << "'" << path << "': no description for " << line;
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
// the document is a list of records, else one object.
struct JsonQuery {
  const char* command;  // the command path, as the help tree names it
  const char* arguments;
  bool array;
};

constexpr JsonQuery kJsonQueries[] = {
    {"catalogue family", "QZSERIES", false},
    {"catalogue device", "QZ7Y_D1", false},
    {"catalogue part", "QZ7Y114R31C6", false},
    {"devinfo show", "--part QZ7Y114R31C6", false},
    {"devinfo show", "--device QZ7Y_D1", false},
    {"devinfo show", "--family QZSERIES", false},
    {"flash list", "", true},
    {"flash match", "20,BA,19", false},
    {"flash match", "--silicon 0x14", false},
    {"flash check", "'" ZORDEV_SOURCE_DIR "/data/flash_info.csv'", false},
    {"hps spi", "", true},
    {"hps nand", "", true},
    {"hps select", "0x4BA00477", false},
};

TEST(CliJson, EveryQueryCommandPrintsOneValidDocument) {
  for (const JsonQuery& query : kJsonQueries) {
    SCOPED_TRACE(std::string(query.command) + " " + query.arguments);
    const CliRun run = run_cli(std::string(query.command) + " " + query.arguments + " --json");
    ASSERT_EQ(0, run.status) << run.err;
    nlohmann::json document;
    ASSERT_NO_THROW(document = nlohmann::json::parse(run.out)) << run.out;
    EXPECT_EQ(query.array, document.is_array());
    EXPECT_EQ(!query.array, document.is_object());
    EXPECT_FALSE(document.empty());
    // Records carry their member names as keys.
    const nlohmann::json& record = query.array ? document.front() : document;
    ASSERT_TRUE(record.is_object());
    for (const auto& [key, value] : record.items()) EXPECT_FALSE(key.empty());
  }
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
