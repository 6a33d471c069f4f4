// zordev for people: a mistyped word is named with the nearest known ones,
// help is there as a command, lists say what they leave out and why, and
// tables fit a terminal of 80 columns. The runs go through a POSIX shell.
#if !defined(_WIN32)
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

using zordev_test::CliRun;

// The environment text comes after the -u options because env takes its options before its
// assignments. A test can so set a variable again that was just cleared, as with
// ZOR_ALLOW_SFL_1V8=1. The text goes through the shell, so a value with special characters needs
// its own quotes.
CliRun run_cli(const std::string& arguments, const std::string& environment = "") {
  return zordev_test::run_tool(zordev_test::built_cli(), arguments,
                               "env -u ZOR_DEVICE_DB_DIR -u ZOR_SUITE_ROOT -u ZOR_USER_FLASH_DEFINITION "
                               "-u ZOR_ALLOW_SFL_1V8 " +
                                   environment);
}

// Appends --json itself, so callers pass the arguments without a format. A failed status is only
// recorded, since ASSERT needs a function that returns void; the parse then throws on output that
// is not one JSON document, which ends the calling test.
nlohmann::json json_of(const std::string& arguments, const std::string& environment = "") {
  const CliRun run = run_cli(arguments + " --json", environment);
  EXPECT_EQ(0, run.status) << arguments << ": " << run.err;
  return nlohmann::json::parse(run.out);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Slip {
  const char* arguments;
  const char* message;  // the whole of stderr
  int status;
};

// What is offered depends on what is near and how many choices there are. With no near word the
// choices are listed (--bogus); with a near one it is named, and a short list follows in
// parentheses (blok). The many commands and options are left out after a near match (flsh,
// --maekr).
TEST(CliUsage, AnUnknownWordIsNamedWithItsNearestChoices) {
  // Status 64 goes with a command line that is wrong in itself, status 1 with a well-formed lookup
  // that finds no entry, such as family 0 or a part name that lacks its last digit.
  const Slip kSlips[] = {
      {"flsh list", "zordev: unknown command 'flsh'; did you mean flash?\nRun 'zordev help' for its usage.\n", 64},
      {"help flsh", "zordev: unknown command 'flsh'; did you mean flash?\nRun 'zordev help' for its usage.\n", 64},
      {"flash list --maekr micron",
       "zordev flash list: unknown option '--maekr'; did you mean --maker?\n"
       "Run 'zordev help flash list' for its usage.\n",
       64},
      {"--bogus",
       "zordev: unknown option '--bogus'; choose --help, --version, --db-dir, --suite-root or --lock-timeout\n"
       "Run 'zordev help' for its usage.\n",
       64},
      {"ini read nosuch",
       "zordev ini read: SECTION: unknown section 'nosuch'; choose hps-nand, hps-spi or sfl\n"
       "Run 'zordev help ini read' for its usage.\n",
       64},
      {"hps spi ad",
       "zordev hps spi: unknown command 'ad'; did you mean add? (choose add)\n"
       "Run 'zordev help hps spi' for its usage.\n",
       64},
      {"enum name blok 1",
       "zordev enum name: KIND: unknown kind 'blok'; did you mean block? (choose block, flash-region, option-bit or "
       "setting)\nRun 'zordev help enum name' for its usage.\n",
       64},
      {"flash list --format jsn",
       "zordev flash list: --format: unknown format 'jsn'; did you mean json? (choose table, kv, json, csv or "
       "markdown)\nRun 'zordev help flash list' for its usage.\n",
       64},
      {"name progammer QZ7Y114",
       "zordev name: OP: unknown conversion 'progammer'; did you mean programmer?\n"
       "Run 'zordev help name' for its usage.\n",
       64},
      {"flash list --maker micorn", "zordev: unknown maker 'micorn'; did you mean MICRON?\n", 64},
      {"flash list --voltage 5V",
       "zordev flash list: --voltage: unknown voltage '5V'; choose 1.8V or 3.3V\n"
       "Run 'zordev help flash list' for its usage.\n",
       64},
      {"flash define --set asc_voltag=3.3V", "zordev: --set: unknown field 'asc_voltag'; did you mean asc_voltage?\n",
       64},
      {"hps nand add flash_byte=3",
       "zordev: unknown key 'flash_byte'; did you mean flash_byte_size? (choose manufacturer_id, device_id or "
       "flash_byte_size)\nThe keys of the HPS NAND record:\n  manufacturer_id: 1 to FE (hex)\n"
       "  device_id: 1 to FE (hex)\n  flash_byte_size: a power of two from 1 to 65536 (MByte)\n",
       64},
      {"catalogue family 0", "zordev: no family 0 in the catalogue: its numbers run from 1 to 72\n", 1},
      {"devinfo show --family QZSERIE", "zordev: no family 'QZSERIE' in the catalogue; did you mean QZSERIES", 1},
      {"catalogue part QZ7Y114R31C", "zordev: no part 'QZ7Y114R31C' in the catalogue; did you mean QZ7Y114R31C6", 1},
      {"enum value flash-region CFM", "zordev: no flash-region value for 'CFM'; did you mean CFM", 1},
  };
  for (const Slip& slip : kSlips) {
    SCOPED_TRACE(slip.arguments);
    const CliRun run = run_cli(slip.arguments);
    EXPECT_EQ(slip.status, run.status);
    // A message that ends in a line end is the whole of stderr, else its start.
    const std::string expected = slip.message;
    // back() needs a message that is not empty, so a row must carry at least the start of its
    // text.
    if (expected.back() == '\n')
      EXPECT_EQ(expected, run.err);
    else
      EXPECT_EQ(0u, run.err.find(expected)) << run.err;
    // Errors leave stdout empty, so a script that reads it does not take a message for data.
    EXPECT_EQ("", run.out);
  }
}

TEST(CliUsage, ADefinitionSaysWhatItRefusesBeforeTheDefaultsItWouldTake) {
  // The ID is given but no voltage, so the definition must be refused for asc_voltage.
  const CliRun run = run_cli(std::string("flash define --sfdp '") + ZORDEV_FIXTURES_DIR +
                             "/sfdp/winbond-w25q512nwm.bin' --id EF,60,20");
  EXPECT_EQ(1, run.status);
  const size_t refused = run.err.find("zordev: refused: asc_voltage: missing\n");
  ASSERT_NE(std::string::npos, refused) << run.err;
  // Both positions are those of the first match, so the refusal has to stand before the first line
  // about a default, where a reader sees it at once.
  EXPECT_LT(refused, run.err.find("zordev: default "));
  EXPECT_EQ("", run.out);
}

TEST(CliUsage, AMissingCommandListsTheCommands) {
  const CliRun flash = run_cli("flash");
  EXPECT_EQ(64, flash.status);
  // Only the start of the message is compared: commands added after the ones named here do not
  // disturb the test, but one sorted in between them does.
  EXPECT_EQ(0u, flash.err.find("zordev flash: a command is needed; choose generate, list, match, define"));
  const CliRun none = run_cli("");
  EXPECT_EQ(64, none.status);
  EXPECT_EQ(0u, none.err.find("zordev: a command is needed; choose catalogue, devinfo, enum, flash, hps, ini"));
  // Few choices and one near: both.
  const CliRun typo = run_cli("flash lst");
  EXPECT_EQ(0u, typo.err.find("zordev flash: unknown command 'lst'; did you mean list?"));
}

TEST(CliUsage, HelpIsACommand) {
  // The empty path stands for the root: its two runs are "help " and " --help". Both ways of
  // asking must print the same text, byte for byte.
  for (const char* path : {"", "flash", "flash list", "hps spi add"}) {
    SCOPED_TRACE(path);
    const CliRun help = run_cli(std::string("help ") + path);
    const CliRun option = run_cli(std::string(path) + " --help");
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(option.out, help.out);
    EXPECT_NE(std::string::npos, help.out.find(std::string("Usage: zordev ") + path));
  }
  EXPECT_NE(std::string::npos, run_cli("help --help").out.find("Example: zordev help flash list"));
  // A global option's value is no command.
  EXPECT_EQ(run_cli("flash --help").out, run_cli("--db-dir /tmp help flash").out);
  // The line end and the two spaces match an entry in the list of commands, not the word help
  // somewhere in a sentence.
  EXPECT_NE(std::string::npos, run_cli("--help").out.find("\n  help "));
}

// Every command path, found through the Subcommands lists of the help.
std::vector<std::string> command_paths() {
  // The list is both the result and the queue of a breadth-first search. It starts with the root
  // as the empty path; reading the root's help appends flash, and reading that of flash later
  // appends "flash list". A command without subcommands appends nothing, which ends the search.
  std::vector<std::string> paths = {""};
  // An index, not an iterator: push_back in the loop may move the elements and would leave an
  // iterator dangling.
  for (size_t next = 0; next < paths.size(); ++next) {
    bool listing = false;
    for (const std::string& line : lines_of(run_cli(paths[next] + " --help").out)) {
      if (line == "Subcommands:") {
        // From here on, a line with exactly two spaces in front is an entry. Deeper lines are
        // descriptions that wrapped, and they are passed over.
        listing = true;
      } else if (listing && line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') {
        // The name runs from column 2 to the next space. If none follows, because the description
        // stands on the next line, the length is still larger than the rest and substr stops at
        // the line's end.
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        paths.push_back(paths[next].empty() ? name : paths[next] + " " + name);
      } else if (listing && line.rfind("  ", 0) != 0) {
        // An empty line has no two spaces in front either, so it ends the list just as a new
        // heading does.
        listing = false;
      }
    }
  }
  return paths;
}

// A paragraph of help flows to the width: none is broken by hand where its
// next word would still have fitted.
TEST(CliUsage, HelpParagraphsFlowToTheWidth) {
  const std::vector<std::string> paths = command_paths();
  // Guards the search itself: if the layout of the help changed and command_paths() found only the
  // root, the loop below would pass with almost nothing checked.
  ASSERT_GT(paths.size(), 30u);
  for (const std::string& path : paths) {
    const std::vector<std::string> lines = lines_of(run_cli(path + " --help").out);
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number for an empty
    // list.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const std::string& line = lines[i];
      const std::string& next = lines[i + 1];
      // Paragraphs start at the margin; option and key lists are indented.
      if (line.empty() || next.empty() || line[0] == ' ' || next[0] == ' ') continue;
      // A line that ends a sentence or introduces a list may stop short, and the usage line starts
      // a block of its own.
      if (line.back() == '.' || line.back() == ':' || next.rfind("Usage:", 0) == 0) continue;
      const std::string word = next.substr(0, next.find(' '));
      // The first word of the next line, with one space before it, must not have fitted. A line of
      // 74 characters followed by "table" makes 74 + 1 + 5 = 80 and fails, since the word had
      // room; with 75 characters it makes 81 and passes.
      EXPECT_GT(line.size() + 1 + word.size(), 80u) << "zordev " << path << ": '" << line << "' / '" << word << "'";
    }
  }
}

// A positional of several words reads as such in the usage line.
TEST(CliUsage, AUsageLineShowsAPositionalOfSeveralWordsAsARun) {
  // The dots mark a run of words, and brackets around them mark that it may be left out. The line
  // end in the expected text makes sure that nothing follows, so SECTION FILE below is shown to
  // take one word each.
  EXPECT_NE(std::string::npos, run_cli("flash match --help").out.find("Usage: zordev flash match [OPTIONS] ID_BYTES...\n"));
  EXPECT_NE(std::string::npos,
            run_cli("flash identify --help").out.find("Usage: zordev flash identify [OPTIONS] [ID_BYTES...]\n"));
  EXPECT_NE(std::string::npos, run_cli("ini write --help").out.find("Usage: zordev ini write [OPTIONS] SECTION FILE\n"));
}

// Counts the records on stdout only; the note about gated records goes to stderr and does not
// disturb the count.
size_t listed(const std::string& arguments, const std::string& environment = "") {
  return json_of("flash list " + arguments, environment).size();
}

// The count of "N more records are gated" on stderr, 0 when it says none.
size_t gated_count(const std::string& err) {
  std::smatch match;
  // The pattern takes both the singular and the plural form, and its first group is the number.
  // The match points into err, so err must outlive it; a temporary passed by the caller lives
  // until the call's full expression ends.
  if (!std::regex_search(err, match, std::regex("zordev: ([0-9]+) more records? (are|is) gated"))) return 0;
  return std::stoul(match[1]);
}

TEST(CliUsage, AListSaysHowManyRecordsItLeavesOutAndWhy) {
  // With --all the gated records are listed too, which gives the number that the runs below must
  // report as left out. It has to be above 1, as the expected message is in the plural.
  const size_t low_voltage = listed("--all --voltage 1.8V");
  ASSERT_GT(low_voltage, 1u);
  // The expected count is that of the whole 1.8V list, so without --all and without the setting
  // every one of these records is held back.
  const CliRun list = run_cli("flash list --voltage 1.8V");
  EXPECT_EQ(0, list.status);
  EXPECT_EQ(std::to_string(low_voltage) +
                " more records are gated: --all shows them, ZOR_ALLOW_SFL_1V8=1 loads them\n",
            list.err.substr(list.err.find(": ") + 2));
  // With --gated the note still gives the full number, as the flag alone does not show the
  // records.
  EXPECT_EQ(low_voltage, gated_count(run_cli("flash list --gated").err));
  // With the setting on nothing is left out, and nothing is said.
  EXPECT_EQ("", run_cli("flash list --voltage 1.8V", "ZOR_ALLOW_SFL_1V8=1").err);
  // The setting loads the same records that --all shows, so the two counts must agree.
  EXPECT_EQ(low_voltage, listed("--voltage 1.8V", "ZOR_ALLOW_SFL_1V8=1"));
  // One record: the singular.
  const CliRun one = run_cli("flash list --name MX25U25635F");
  // The verbs and pronouns follow the number as well: "is gated", "shows it" and "loads it".
  EXPECT_EQ("zordev: 1 more record is gated: --all shows it, ZOR_ALLOW_SFL_1V8=1 loads it\n", one.err);
}

TEST(CliUsage, TheUserDefinedFlashIsListedFirstAndSaidMissingFromTheStoredOnes) {
  const CliRun defined =
      run_cli(std::string("flash define --from '") + ZORDEV_FIXTURES_DIR + "/flash/userflash-answers.json'");
  ASSERT_EQ(0, defined.status) << defined.err;
  // The definition is printed with a line end, which is cut off before the text goes between
  // single quotes into the shell's assignment.
  const std::string setting = "ZOR_USER_FLASH_DEFINITION='" + defined.out.substr(0, defined.out.size() - 1) + "'";
  const std::vector<std::string> table = lines_of(run_cli("flash list --maker acme", setting).out);
  // The heading and one record: the filter acme finds the maker ACME in spite of its case.
  ASSERT_EQ(2u, table.size());
  EXPECT_EQ(0u, table[1].find("user  ACME")) << table[1];
  // A flash that is not stored has no place in the database, so its slot is null in JSON, where
  // the table shows "user".
  EXPECT_EQ(nullptr, json_of("flash list --maker acme", setting).at(0).at("slot"));
  const CliRun all = run_cli("flash list --all --maker micron", setting);
  // The note appears although the filter asks for another maker: it depends on the setting and
  // --all, not on whether the flash would match.
  EXPECT_EQ("zordev: the user-defined flash is not stored: flash list without --all shows it\n", all.err);
}

TEST(CliUsage, MakersListAndTheStoredRecordsAgree) {
  const nlohmann::json makers = json_of("flash makers");
  // Keeps the loop from passing on an empty or nearly empty list.
  ASSERT_GT(makers.size(), 5u);
  for (const auto& maker : makers) {
    const std::string name = maker.at("maker");
    SCOPED_TRACE(name);
    const unsigned records = maker.at("records");
    const unsigned gated = maker.at("gated");
    // The three counts must fit together. For a maker with 10 records, 3 of them gated, --all
    // lists 10, --all --gated lists 3, the plain list shows 10 - 3 = 7 and its note says 3.
    EXPECT_EQ(records, listed("--all --maker " + name));
    EXPECT_EQ(gated, listed("--all --gated --maker " + name));
    // Uses run_cli and not json_of, because both the records on stdout and the note on stderr of
    // this one run are needed.
    const CliRun loaded = run_cli("flash list --json --maker " + name);
    EXPECT_EQ(records - gated, nlohmann::json::parse(loaded.out).size());
    EXPECT_EQ(gated, gated_count(loaded.err)) << loaded.err;
  }
}

TEST(CliUsage, ASlotIsTheRecordsPlaceInTheDatabaseInEveryList) {
  const nlohmann::json stored = json_of("flash list --all");
  const nlohmann::json loaded = json_of("flash list");
  // Some records must be left out, or a slot could not be told from a plain row number: behind a
  // gated record, the slots of the loaded list run ahead of the rows.
  ASSERT_LT(loaded.size(), stored.size());
  for (const auto& record : loaded) {
    const size_t slot = record.at("slot");
    // Checked before the slot is used as an index, since operator[] on a const JSON array does not
    // check its range.
    ASSERT_LT(slot, stored.size());
    EXPECT_EQ(stored[slot].at("device_name"), record.at("device_name"));
    EXPECT_EQ(stored[slot].at("memory_id"), record.at("memory_id"));
  }
  // The full list has no gaps, so there the slot equals the index.
  for (size_t slot = 0; slot < stored.size(); ++slot) EXPECT_EQ(slot, stored[slot].at("slot"));
  // The table shows the same number.
  const std::string table = run_cli("flash list --name N25Q256A").out;
  const auto first = std::find_if(loaded.begin(), loaded.end(),
                                  [](const nlohmann::json& r) { return r.at("device_name") == "N25Q256A"; });
  ASSERT_NE(loaded.end(), first);
  // Row 0 is the heading, so at(1) is the first record. The space after the number keeps slot 1
  // from matching a row that starts with 12.
  EXPECT_EQ(0u, lines_of(table).at(1).find(std::to_string(first->at("slot").get<size_t>()) + " "));
}

// Asks with --all, so gated parts count as well and the result depends on the name filter alone. A
// filter that finds nothing gives an empty list, not an error.
std::vector<std::string> names_listed(const std::string& name) {
  std::vector<std::string> names;
  for (const auto& record : json_of("flash list --all --name " + name)) names.push_back(record.at("device_name"));
  return names;
}

// The table's ID reads back: a variant's answer holds its default's memory
// type (20) and 00 where no S25FL128S record compares; PMC answers its code.
TEST(CliUsage, AListedIdIsAnAnswerThatSelectsTheRecord) {
  // The spaces around the bytes make the search match whole bytes with nothing but a space on
  // either side.
  const std::string variants = run_cli("flash list --name S25FL128S").out;
  EXPECT_NE(std::string::npos, variants.find(" 01 20 18 00 01 ")) << variants;
  // Gives the listed ID back as the answer; the sector size in the reply shows which record was
  // selected.
  EXPECT_NE(std::string::npos, run_cli("flash match 01 20 18 00 01").out.find("\ndevice_sector_byte = 65536 (64 KiB)\n"));
  EXPECT_NE(std::string::npos, run_cli("flash list --name PM25LQ032C").out.find(" 7F 9D 46 "));
}

TEST(CliUsage, APartNameFilterForgivesCaseTheMakersLettersAndAMarkingsSuffix) {
  using testing::Contains;
  using testing::Each;
  using testing::Not;
  using testing::StartsWith;
  // A shorter name: every part it begins.
  const std::vector<std::string> w25q128 = names_listed("W25Q128");
  EXPECT_THAT(w25q128, Contains("W25Q128JV"));
  EXPECT_THAT(w25q128, Contains("W25Q128JW"));
  // Each() also holds for an empty list, so the two Contains checks before it are what prove that
  // there are names.
  EXPECT_THAT(w25q128, Each(StartsWith("W25Q128")));
  EXPECT_EQ(w25q128, names_listed("w25q128"));
  // A marking: the part it begins with, when letters follow.
  EXPECT_THAT(names_listed("W25Q128JVSIQ"), Contains("W25Q128JV"));
  // The letters after the part name are a suffix, but JV must not widen to its neighbour JW.
  EXPECT_THAT(names_listed("W25Q128JVSIQ"), Not(Contains("W25Q128JW")));
  // Without the maker's letters in front.
  EXPECT_THAT(names_listed("25Q128JV"), Contains("W25Q128JV"));
  // A digit after a whole name is another part.
  EXPECT_THAT(names_listed("M25P160"), Not(Contains("M25P16")));
  // No such part: the nearest names.
  const CliRun none = run_cli("flash list --all --name W25Q1289");
  // Finding nothing is a valid answer to a list command, so the status stays 0 and the nearest
  // names go to stderr.
  EXPECT_EQ(0, none.status);
  EXPECT_EQ(0u, none.err.find("zordev: no part named 'W25Q1289'; did you mean ")) << none.err;
  EXPECT_NE(std::string::npos, none.err.find("W25Q128JV"));
}

// Every command whose default output is a table, and single records asked
// for as a table.
TEST(CliUsage, EveryTableFitsEightyColumns) {
  // Formats are given only where the table is not the default output.
  for (const char* arguments :
       {"flash list", "flash list --all", "flash makers", "flash check data/flash_info.csv --format table",
        "hps spi", "hps nand", "catalogue family QZSERIES --format table", "catalogue device QZ7Y_D1 --format table",
        "catalogue part QZ7Y114R31C6 --format table", "devinfo show --part QZ7Y114R31C6 --format table",
        "flash match 20,BA,19 --format table", "hps select 0x4BA00477 --format table"}) {
    SCOPED_TRACE(arguments);
    // Does not go through run_cli because one of the commands names data/flash_info.csv by a
    // relative path, so the shell must first change to the source directory.
    const CliRun run = zordev_test::run_tool(zordev_test::built_cli(), arguments,
                                             std::string("cd '") + ZORDEV_SOURCE_DIR +
                                                 "' && env -u ZOR_DEVICE_DB_DIR -u ZOR_USER_FLASH_DEFINITION");
    // Rules out only a mistyped command line, whose output would be no table; the result of the
    // query itself does not matter here.
    EXPECT_NE(64, run.status) << run.err;
    ASSERT_FALSE(run.out.empty());
    // size() counts bytes, which equals columns as long as the text is ASCII.
    for (const std::string& line : lines_of(run.out)) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(CliUsage, ATooWideColumnContinuesOnTheNextLines) {
  // A family's devices are one long cell: the value column wraps under itself.
  const std::vector<std::string> lines = lines_of(run_cli("catalogue family QZSERIES --format table").out);
  // The space after the word keeps the search on the row whose key is exactly "devices".
  const auto devices = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("devices ", 0) == 0; });
  ASSERT_NE(lines.end(), devices);
  // The search starts at 7, the length of "devices", so it finds where the value begins after the
  // padding.
  const size_t column = devices->find_first_not_of(' ', 7);
  ASSERT_NE(devices + 1, lines.end());
  // The next line must be blank up to that column and have text exactly in it; the two checks
  // together pin the alignment from both sides.
  EXPECT_EQ(std::string(column, ' '), (devices + 1)->substr(0, column));
  EXPECT_NE(' ', (devices + 1)->at(column));
}

// csv writes flags and ID bytes as kv shows them; sizes stay plain numbers.
TEST(CliUsage, CsvAndKvAgreeOnFlagsAndIdBytes) {
  const std::vector<std::string> csv = lines_of(run_cli("flash match 20,BA,19 --format csv").out);
  ASSERT_EQ(2u, csv.size());
  std::vector<std::string> names, cells;
  // Splits at each comma without regard to quotes, which is enough while no cell holds a comma.
  // The rows end in CR LF and lines_of cuts only at the LF, so the last name and the last cell
  // keep their CR: looking up the last column by its plain name gives "(none)".
  for (std::stringstream in(csv[0]); in.good();) names.emplace_back(), std::getline(in, names.back(), ',');
  for (std::stringstream in(csv[1]); in.good();) cells.emplace_back(), std::getline(in, cells.back(), ',');
  // Finds a cell through the position of its name in the heading row. A name that is not there
  // gives "(none)", which shows up in the failure message, and at() throws if the row is shorter
  // than the heading.
  const auto cell = [&](const std::string& name) {
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? std::string("(none)") : cells.at(static_cast<size_t>(at - names.begin()));
  };
  const std::string kv = run_cli("flash match 20,BA,19").out;
  // N25Q256A: ID 20 BA 19, 4-byte addressing, not a silicon-ID record.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"mfc_id", "0x20"}, {"memory_type", "0xBA"}, {"memory_id", "0x19"}, {"silicon_id", "0"},
           {"byte4_addressing", "1"}}) {
    // The line ends and " = " around the value in the kv text keep mfc_id from matching inside a
    // longer name or a longer value.
    EXPECT_EQ(value, cell(name)) << name;
    EXPECT_NE(std::string::npos, kv.find("\n" + name + " = " + value + "\n")) << name;
  }
  // The size is in bits: 268435456 / 8 = 33554432 bytes, which is 32 MiB. Only kv adds the size
  // for people, so that csv cells can be read as numbers.
  EXPECT_EQ("268435456", cell("device_bit_size"));
  EXPECT_NE(std::string::npos, kv.find("\ndevice_bit_size = 268435456 (32 MiB)\n"));
}

// Whatever writes a file says which, as devinfo generate does.
TEST(CliUsage, GenerateAndDumpSayWhatTheyWrote) {
  const zordev_test::TempDir dir;
  const std::string csv = dir.file("flash.csv"), pcf = dir.file("zor_flash.pcf");
  const CliRun dump = run_cli("flash dump -o '" + csv + "'");
  EXPECT_EQ(0, dump.status) << dump.err;
  EXPECT_EQ("wrote " + csv + "\n", dump.out);
  // Reads the file that the dump has just written, so the dump must come first; the run also shows
  // that a dumped database can be generated again.
  const CliRun made = run_cli("flash generate '" + csv + "' '" + pcf + "'");
  EXPECT_EQ(0, made.status) << made.err;
  EXPECT_EQ("wrote " + pcf + "\n", made.out);
  const std::string devinfo = dir.file("dev_info.csv");
  EXPECT_EQ("wrote " + devinfo + "\n", run_cli("devinfo dump -o '" + devinfo + "'").out);
}

// The catalogue listed: families, a family's devices, a device's parts, as
// the single lookups give them.
TEST(CliCatalogueList, ListsFamiliesDevicesAndPartsAsTheLookupsDo) {
  const nlohmann::json families = json_of("catalogue list");
  // The same 72 stands in the message expected for "catalogue family 0" above, so a change of the
  // catalogue has to be made in both places.
  ASSERT_EQ(72u, families.size());
  EXPECT_EQ(1, families.front().at("number"));
  EXPECT_EQ("QZSERIES", families.front().at("family"));
  EXPECT_EQ("GENERIC", families.back().at("family"));
  const nlohmann::json family = json_of("catalogue family QZSERIES");
  // The list gives the number of devices where the single lookup gives their names.
  EXPECT_EQ(family.at("devices").size(), families.front().at("devices"));
  std::vector<std::string> devices;
  size_t parts = 0;
  // The family is written in lower case here, so this also checks that the filter ignores case.
  for (const auto& device : json_of("catalogue list --family qzseries")) {
    devices.push_back(device.at("device"));
    parts += device.at("parts").get<size_t>();
  }
  // Compared as arrays, so the order of the devices must agree as well as their names.
  EXPECT_EQ(family.at("devices"), nlohmann::json(devices));
  // The parts summed over the devices must give the family's own count.
  EXPECT_EQ(parts, families.front().at("parts"));
  std::vector<std::string> names;
  for (const auto& part : json_of("catalogue list --device QZ7Y_D1")) names.push_back(part.at("part"));
  EXPECT_EQ(json_of("catalogue device QZ7Y_D1").at("parts"), nlohmann::json(names));
  // Position 0 pins the heading and the first two rows; further parts may follow.
  EXPECT_EQ(0u, run_cli("catalogue list --device QZ7Y_D1").out.find("number  part\n1       QZ7Y114R31C6\n"
                                                                    "2       QZ7Y114R31I7\n"));
  const CliRun unknown = run_cli("catalogue list --family QZSERIE");
  EXPECT_EQ(1, unknown.status);
  EXPECT_EQ("zordev: no family 'QZSERIE' in the catalogue; did you mean QZSERIES, QZSERIES2 or QZSERIESL?\n",
            unknown.err);
}

TEST(CliName, FormatGivesTheConversionAsARecord) {
  EXPECT_EQ("QZ7Y114\n", run_cli("name programmer QZ7Y114R31C6").out);
  EXPECT_EQ("conversion = programmer\nname = QZ7Y114R31C6\nresult = QZ7Y114\n",
            run_cli("name programmer QZ7Y114R31C6 --format kv").out);
  // The result is a JSON boolean, not text, and a false answer is still a success: json_of expects
  // status 0.
  EXPECT_EQ(false, json_of("name use-full-name QZ7Y114").at("result"));
  // A name that is not found ends with status 1 and prints no document, not even an empty one.
  const CliRun none = run_cli("name programmer NOPE --json");
  EXPECT_EQ(1, none.status);
  EXPECT_EQ("", none.out);
}

// zordev(1) as man shows it: every heading whole on its line (a heading
// written over two source lines shows cut off), the commands all there.
TEST(ManPage, RendersEveryHeadingWholeAndEveryCommand) {
  const std::string page = std::string(ZORDEV_SOURCE_DIR) + "/docs/zordev.1";
  // groff only checks the page here: -z suppresses the formatted output and -ww turns on all
  // warnings, so an empty stderr means that it found nothing to report.
  const CliRun warnings = zordev_test::run_tool("groff", "-man -ww -z '" + page + "'");
  ASSERT_EQ(0, warnings.status);
  EXPECT_EQ("", warnings.err);
  // The width of 200 leaves long headings on one line. With MAN_KEEP_FORMATTING empty, man drops
  // the codes for bold and underline when it does not write to a terminal, so the plain text can
  // be compared.
  const CliRun rendered = zordev_test::run_tool("man", "-l '" + page + "'", "MANWIDTH=200 MAN_KEEP_FORMATTING= LC_ALL=C.UTF-8");
  ASSERT_EQ(0, rendered.status) << rendered.err;
  std::vector<std::string> headings;
  for (const std::string& line : lines_of(rendered.out))
    if (line.rfind("       ", 0) == 0 && line.size() > 7 && line[7] != ' ') headings.push_back(line.substr(7));
  // Gives the first heading with this start, or an empty string, which the callers take as
  // missing.
  const auto heading = [&headings](const std::string& start) {
    for (const std::string& line : headings)
      if (line.rfind(start, 0) == 0) return line;
    return std::string();
  };
  for (const char* start : {"devinfo show", "devinfo report", "devinfo diff", "flash list", "flash makers", "flash diff",
                            "flash match", "flash check", "name OP", "catalogue (family", "catalogue list",
                            "hps (spi | nand) [", "hps select"}) {
    SCOPED_TRACE(start);
    const std::string line = heading(start);
    ASSERT_FALSE(line.empty());
    // The option stands behind the arguments, so finding it on the same line shows that the
    // heading was not cut off.
    EXPECT_NE(std::string::npos, line.find("[--format F]")) << line;
  }
  for (const char* start : {"help [COMMAND...]", "completion (bash | zsh | fish)", "hps (spi | nand) add [KEY=VALUE",
                            "flash match [--silicon] ID_BYTES", "flash define [--from FILE"})
    EXPECT_FALSE(heading(start).empty()) << start;
}

// Bash completes the words of a command line with the built script: what
// `complete -F` would offer after the last word.
std::string bash_completes(const std::string& script, const std::string& line) {
  const zordev_test::TempDir dir;
  // The driver does what bash does before it calls a completion function: it fills COMP_WORDS and
  // COMP_CWORD. read drops a space at the end, so an empty last word is added by hand: "zordev
  // completion " gives three words and COMP_CWORD 2, and all choices are offered.
  zordev_test::write_text(dir.file("drive.sh"),
                          "source '" + script +
                              "'\n"
                              "read -ra COMP_WORDS <<<\"$1\"\n"
                              "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                              "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                              "_zordev\n"
                              "echo \"${COMPREPLY[*]}\"\n");
  // The line is quoted for the shell, which keeps it one argument and saves its last space.
  const CliRun run = zordev_test::run_tool("bash", "'" + dir.file("drive.sh") + "' '" + line + "'");
  EXPECT_EQ(0, run.status) << run.err;
  // Cuts off the line end that echo adds. The check for empty output keeps size() - 1 from
  // wrapping around.
  return run.out.substr(0, run.out.size() - (run.out.empty() ? 0 : 1));
}

TEST(CliCompletion, BashCompletesCommandsOptionsChoicesAndShippedNames) {
  const zordev_test::TempDir dir;
  const CliRun script = run_cli("completion bash");
  ASSERT_EQ(0, script.status) << script.err;
  zordev_test::write_text(dir.file("zordev"), script.out);
  // The build makes the script the package installs.
  EXPECT_EQ(script.out, zordev_test::read_text(std::string(ZORDEV_BINARY_DIR) + "/share/completions/zordev"));
  // The candidates are joined by spaces in the order the script offers them, so the order counts:
  // MICRON comes before MICROCHIP. The line with --db-dir shows that an option's value is not
  // taken for a command.
  const char* const kLines[][2] = {
      {"zordev fl", "flash"},
      {"zordev flash l", "list"},
      {"zordev --db-dir /tmp fl", "flash"},
      {"zordev flash list --ma", "--maker --max-size"},
      {"zordev flash list --format j", "json"},
      {"zordev flash list --maker MICR", "MICRON MICROCHIP"},
      {"zordev flash list --name W25Q128JV", "W25Q128JV W25Q128JV-IM"},
      {"zordev ini read h", "hps-nand hps-spi"},
      {"zordev enum value fl", "flash-region"},
      {"zordev catalogue part QZ7Y114R31C", "QZ7Y114R31C6"},
      {"zordev devinfo show --family QZSERIESL", "QZSERIESL"},
      {"zordev help flash l", "list"},
      {"zordev hps spi a", "add"},
      {"zordev completion ", "bash zsh fish"},
  };
  for (const auto& [line, expected] : kLines) EXPECT_EQ(expected, bash_completes(dir.file("zordev"), line)) << line;
}

}  // namespace
#endif
