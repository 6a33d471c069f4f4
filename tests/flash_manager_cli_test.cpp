// zordev flash: the CLI contract on the shipped flash database.
// The runs go through a POSIX shell.
#if !defined(_WIN32)
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

using zordev_test::CliRun;
using zordev_test::count_of;
using zordev_test::TempDir;

// Runs the built CLI through the shell with `environment` in front of it.
CliRun run_cli(const std::string& arguments, const std::string& environment = "", const std::string& input = "") {
  // `env` first unsets the three variables and then applies `environment`, so a setting in the
  // caller's shell cannot change a result, while a test that passes `ZOR_ALLOW_SFL_1V8=1` still
  // gets it. `arguments` is shell text: a value with blanks, or a path that may hold them, has to
  // bring its own quotes.
  return zordev_test::run_tool(
      zordev_test::built_cli(), arguments,
      "env -u ZOR_DEVICE_DB_DIR -u ZOR_ALLOW_SFL_1V8 -u ZOR_USER_FLASH_DEFINITION " + environment, input);
}

// The exit status is part of the contract: 0 for a match, 1 for a well-formed ID that no record
// has, 64 for arguments that cannot be read.
TEST(FlashCli, MatchPrintsTheRecordOrSaysNotFound) {
  const CliRun found = run_cli("flash match 20,BA,19");
  EXPECT_EQ(0, found.status) << found.err;
  // `find` returning 0 means the output starts with this text, so the order of the first two
  // members is held as well as their values.
  EXPECT_EQ(0u, found.out.find("manufacturer_name = MICRON\ndevice_name = N25Q256A\n"));
  // The 33 members, then why they matched.
  EXPECT_EQ(34u, count_of(found.out, "\n"));
  // The leading newline ties the text to the start of a line and the final one to its end, so a
  // longer line that merely contains these words does not pass.
  EXPECT_NE(std::string::npos,
            found.out.find("\nmatch = MICRON N25Q256A matches byte 1 = 20 (manufacturer), byte 2 = BA (memory type) "
                           "and byte 3 = 19 (capacity)\n"));
  // ID bytes and masks in hex, sizes also in human units.
  for (const char* line : {"\nmfc_id = 0x20\n", "\nmemory_type = 0xBA\n", "\nmemory_id = 0x19\n",
                           "\nprotection_mask = 0x", "\ndevice_bit_size = 268435456 (32 MiB)\n",
                           "\ndevice_sector_byte = 65536 (64 KiB)\n", "\nmfc_id_index = 0\n"})
    EXPECT_NE(std::string::npos, found.out.find(line)) << line;

  // The silicon ID is typed in hex but comes back as a JSON number: 0x14 is the 20 expected for
  // `memory_id` below. The text form would show the same member in hex.
  const CliRun json = run_cli("flash match --silicon 0x14 --json");
  ASSERT_EQ(0, json.status) << json.err;
  const auto document = nlohmann::json::parse(json.out);
  EXPECT_EQ("M25P16", document.at("device_name"));
  EXPECT_EQ(true, document.at("silicon_id"));
  EXPECT_EQ(20, document.at("memory_id"));

  // `7F` is a valid byte that no record pairs with `20,BA`, hence 1. `BAD` has three hex digits
  // and fits no byte, hence 64, as does leaving the ID out altogether.
  EXPECT_EQ(1, run_cli("flash match 20,BA,7F").status);
  EXPECT_EQ(64, run_cli("flash match 20,BAD,19").status);
  EXPECT_EQ(64, run_cli("flash match").status);
}

TEST(FlashCli, EveryCommandReadsIdBytesInEveryForm) {
  // Without inner quotes the shell splits `20 BA 19` into three arguments; with them the CLI gets
  // one argument holding blanks. Both have to be read as the same three bytes.
  for (const char* form : {"20,BA,19", "20 BA 19", "'20 BA 19'", "20BA19", "0x20BA19", "20:ba:19", "20-BA-19"}) {
    const CliRun found = run_cli(std::string("flash match ") + form);
    EXPECT_EQ(0, found.status) << form << ": " << found.err;
    EXPECT_EQ(0u, found.out.find("manufacturer_name = MICRON\ndevice_name = N25Q256A\n")) << form;
  }
  // The quotes keep the shell from ending the command at the semicolon, so the CLI itself has to
  // refuse the separator. The error then has to show the accepted spellings.
  const CliRun refused = run_cli("flash match '20,BA;19'");
  EXPECT_EQ(64, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find("EF,40,18, 'EF 40 18', EF4018, 0xEF4018, ef:40:18 or EF-40-18"));
  const auto listed = nlohmann::json::parse(run_cli("flash list --id '20 BA 19' --json").out);
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ("N25Q256A", listed.at(0).at("device_name"));
  // Here `--id` has to take three separate arguments and still leave `--json` to be read as an
  // option. If it swallowed the option, the output would not be JSON and the parse would throw.
  EXPECT_EQ(listed.size(), nlohmann::json::parse(run_cli("flash list --id 20 BA 19 --json").out).size());
  EXPECT_EQ(64, run_cli("flash list --id 20,BAD").status);
  // The variants of a part and the record kept for answers that tell none.
  const auto s25 = nlohmann::json::parse(run_cli("flash list --id 01,20,18 --json").out);
  // Three bytes cannot choose between the variants, so the filter returns all the records that
  // share them instead of settling on one as `flash match` does.
  ASSERT_EQ(3u, s25.size());
  for (const auto& record : s25) EXPECT_EQ("S25FL128S", record.at("device_name"));
  EXPECT_EQ(1u, nlohmann::json::parse(run_cli("flash list --id 7F,9D,46 --json").out).size());
}

// The shipped S25FL-S records: byte 5 names the sector size, three bytes
// reach the record kept for them, which says the answer is ambiguous.
TEST(FlashCli, MatchTellsTheVariantsOfAPartApartByByteFive) {
  // `id` is pasted into the shell command as it stands, `sector` is the expected size in decimal
  // text, and `ambiguous` says whether the bytes given leave the variant open.
  struct Case {
    const char* id;
    const char* sector;
    bool ambiguous;
  };
  // Byte 5 is 00 for the 262144-byte sector and 01 for the 65536-byte one. In `0120184D0280` it is
  // 02, which names neither variant, so the answer is the same as for three bytes: 262144, marked
  // ambiguous.
  for (const Case& c : {Case{"01 20 18 4D 00 80", "262144", false}, Case{"01,20,18,4D,01,80", "65536", false},
                        Case{"01 20 18", "262144", true}, Case{"0120184D0280", "262144", true},
                        Case{"01 02 19 4D 00 80", "262144", false}, Case{"01 02 19 4D 01 80", "65536", false},
                        Case{"01 02 19", "262144", true}}) {
    SCOPED_TRACE(c.id);
    const CliRun run = run_cli(std::string("flash match ") + c.id);
    ASSERT_EQ(0, run.status) << run.err;
    // The newline in front and the ` (` behind enclose the number, so a size that merely starts
    // with the same digits does not pass.
    EXPECT_NE(std::string::npos, run.out.find(std::string("\ndevice_sector_byte = ") + c.sector + " ("));
    // Comparing two booleans tests both directions: an ambiguous ID must give the sentence, and an
    // ID with a known byte 5 must not.
    EXPECT_EQ(c.ambiguous, run.out.find("the answer is ambiguous: byte 5 tells 2 variants apart") != std::string::npos)
        << run.out;
    // The option stands before the ID here because some of the IDs are several shell words.
    // `told_apart_by` has to agree with the flag, naming the byte for an ambiguous answer and
    // staying blank otherwise.
    const auto document = nlohmann::json::parse(run_cli(std::string("flash match --json ") + c.id).out);
    EXPECT_EQ(c.ambiguous, document.at("match").at("ambiguous"));
    EXPECT_EQ(c.ambiguous ? "byte 5" : "", document.at("match").at("told_apart_by"));
  }
  // Bank codes: PMC's answer with ISSI's code, and GigaDevice's with six.
  EXPECT_EQ(0u, run_cli("flash match 7F,9D,46").out.find("manufacturer_name = PMC\ndevice_name = PM25LQ032C\n"));
  // The six 7F bytes in front must not be taken for the manufacturer, type or capacity: the part
  // is still found by the C8, 40 and 18 that follow them.
  EXPECT_EQ(0u, run_cli("flash match 7F,7F,7F,7F,7F,7F,C8,40,18")
                    .out.find("manufacturer_name = GIGADEVICE\ndevice_name = GD25Q128C\n"));
}

// A part whose status register has a complement bit gets a line saying so:
// the record cannot carry it. W25Q128JV has CMP at bit 6 of status register
// 2; MX25L12835F has none.
TEST(FlashCli, MatchMentionsAComplementBit) {
  const CliRun winbond = run_cli("flash match EF,40,18");
  ASSERT_EQ(0, winbond.status) << winbond.err;
  EXPECT_EQ(35u, count_of(winbond.out, "\n"));  // the 33 members, the match, the bit
  EXPECT_EQ(1u, count_of(winbond.out, "status_complement = status register complement bit CMP at SR2:6: "));
  // The text form wraps the position in a sentence, while JSON carries the bare `SR2:6` that a
  // program can use.
  EXPECT_EQ("SR2:6", nlohmann::json::parse(run_cli("flash match EF,40,18 --json").out).at("status_complement"));
  const CliRun macronix = run_cli("flash match C2,20,18");
  ASSERT_EQ(0, macronix.status) << macronix.err;
  // The member's name itself must be missing, so a part without the bit gets no line for it, not
  // even one with a blank value.
  EXPECT_EQ(0u, count_of(macronix.out, "status_complement"));
}

TEST(FlashCli, ListShowsGatedRecordsOnlyWithTheirSetting) {
  // The kv format puts each member on a line of its own, so counting `device_name = ` counts
  // records and counting `ini = SFL_1V8` counts the records behind that setting.
  const CliRun plain = run_cli("flash list --format kv");
  const CliRun gated = run_cli("flash list --format kv", "ZOR_ALLOW_SFL_1V8=1");
  ASSERT_EQ(0, plain.status) << plain.err;
  ASSERT_EQ(0, gated.status) << gated.err;
  EXPECT_EQ(0u, count_of(plain.out, "device_name = MX25U25635F\n"));
  EXPECT_EQ(1u, count_of(gated.out, "device_name = MX25U25635F\n"));
  EXPECT_EQ(0u, count_of(plain.out, "ini = SFL_1V8\n"));
  EXPECT_LT(0u, count_of(gated.out, "ini = SFL_1V8\n"));
  // The setting may add records but not hide or repeat others: the plain count plus the records
  // marked `SFL_1V8` has to make up the whole gated count.
  EXPECT_EQ(count_of(plain.out, "device_name = ") + count_of(gated.out, "ini = SFL_1V8\n"),
            count_of(gated.out, "device_name = "));
  const auto document = nlohmann::json::parse(run_cli("flash list --json").out);
  // JSON has to leave out the same records as kv when no setting is given, or a script would see
  // another database than a reader of the text.
  EXPECT_EQ(count_of(plain.out, "device_name = "), document.size());
}

// Splits at `\n` only. A final newline adds no empty element and blank lines inside the text are
// kept, so an index equals the row number in the file, counted from 0. A `\r` stays at the end of
// its line, which the CSV test relies on.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FlashCli, ListIsATableOfOneLinePerRecord) {
  const CliRun table = run_cli("flash list");
  ASSERT_EQ(0, table.status) << table.err;
  const std::vector<std::string> lines = lines_of(table.out);
  const auto document = nlohmann::json::parse(run_cli("flash list --json").out);
  // The extra line is the header. This check comes first because the loops and `lines[0]` below
  // mean nothing if the table is not one line per record.
  ASSERT_EQ(document.size() + 1, lines.size());
  // Ten columns two blanks apart are wider than 80: one blank apart.
  EXPECT_EQ("slot maker ", lines[0].substr(0, 11));
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(' ', line.back()) << line;
  }
  // Columns line up under the header.
  const size_t id_column = lines[0].find("id ");
  for (const std::string& line : lines) EXPECT_EQ(' ', line[id_column - 1]) << line;
  EXPECT_NE(std::string::npos, table.out.find(" N25Q256A  "));
  // The ID column in a form that flash match takes back, whatever its width.
  const size_t row = table.out.find(" N25Q256A  ");
  const std::string n25q256a = table.out.substr(row, table.out.find('\n', row) - row);
  // `at` is where the previous cell was found, so the cells have to come in this order. Searching
  // from its start and not its end matters, because the blank that closes one cell may be the one
  // that opens the next. After a miss `at` is `npos` and the later searches miss too.
  size_t at = 0;
  for (const char* cell : {" 20 BA 19 ", " 32 MiB ", " 64 KiB ", " yes "}) {
    at = n25q256a.find(cell, at);
    EXPECT_NE(std::string::npos, at) << cell << " in " << n25q256a;
  }
  EXPECT_NE(std::string::npos, table.out.find(" RES 14 "));

  // markdown: a GitHub table of the same rows; csv: every member, quoted as needed.
  const std::vector<std::string> markdown = lines_of(run_cli("flash list --format markdown").out);
  // Markdown has one line more than the plain table: the separator row under the header, checked
  // next with its ten columns.
  ASSERT_EQ(lines.size() + 1, markdown.size());
  EXPECT_EQ("|---|---|---|---|---|---|---|---|---|---|", markdown[1]);
  const std::vector<std::string> csv = lines_of(run_cli("flash list --format csv").out);
  ASSERT_EQ(lines.size(), csv.size());
  EXPECT_EQ(0u, csv[0].find("manufacturer_name,device_name,silicon_id,memory_id,"));
  // The CSV rows end in CR LF, and `lines_of` removes only the LF, so the CR is still the last
  // character.
  EXPECT_EQ('\r', csv[0].back());
  // The members and the slot.
  EXPECT_EQ(33u, count_of(csv[1], ","));
}

TEST(FlashCli, ListFilters) {
  // Runs the listing with the given filters and returns the number of records. The status is
  // checked here as well, so a refused filter is reported with its own text and not just as a
  // wrong count.
  const auto count = [](const std::string& filters, const std::string& environment = "") {
    const CliRun run = run_cli("flash list --json " + filters, environment);
    EXPECT_EQ(0, run.status) << filters << ": " << run.err;
    return nlohmann::json::parse(run.out).size();
  };
  // `--all` also lists the gated records without their setting, so this document is the full set
  // from which the expected counts are worked out. They follow the shipped table when it grows.
  const auto document = nlohmann::json::parse(run_cli("flash list --all --json").out);
  // What each filter keeps, counted over every stored record.
  const auto kept = [&document](auto&& keep) {
    size_t n = 0;
    for (const auto& record : document) n += keep(record) ? 1 : 0;
    return n;
  };
  using Record = nlohmann::json;
  const size_t micron = kept([](const Record& r) { return r.at("manufacturer_name") == "MICRON"; });
  // Records found by silicon ID are left out because `--id` compares the manufacturer and type
  // bytes. With two bytes given the capacity is free, so parts of different sizes count.
  const size_t n25 = kept([](const Record& r) {
    return !r.at("silicon_id").get<bool>() && r.at("mfc_id") == 0x20 && r.at("memory_type") == 0xBA;
  });
  // Sizes are stored in bits: 256 << 20 is 268435456 bits, which is 256 Mbit or 32 MiB. The bound
  // is inclusive, so a part of exactly that size is kept.
  const size_t large = kept([](const Record& r) { return r.at("device_bit_size").get<DWORD>() >= (256u << 20); });
  // 16 << 20 is 16777216 bits, or 2 MiB. The matching filter below says `2MB`, so MB counts in
  // powers of two as well.
  const size_t small = kept([](const Record& r) { return r.at("device_bit_size").get<DWORD>() <= (16u << 20); });
  const size_t low_voltage = kept([](const Record& r) { return r.at("asc_voltage") == "1.8V"; });
  const size_t gated = kept([](const Record& r) { return r.at("ini") != "NONE"; });
  // With no such record in the table the comparisons below would be 0 against 0 and prove nothing,
  // so the test stops here in that case.
  ASSERT_GT(micron, 0u);
  ASSERT_GT(n25, 0u);
  ASSERT_GT(gated, 0u);
  EXPECT_EQ(micron, count("--all --maker micron"));
  EXPECT_EQ(n25, count("--all --id 20,BA"));
  EXPECT_EQ(large, count("--all --min-size 32MiB"));
  EXPECT_EQ(large, count("--all --min-size 256Mbit"));
  // b is a bit, B a byte, whatever the case of the scale.
  EXPECT_EQ(large, count("--all --min-size 256mb"));
  EXPECT_EQ(large, count("--all --min-size 32mB"));
  EXPECT_EQ(small, count("--all --max-size 2MB"));
  EXPECT_EQ(low_voltage, count("--all --voltage 1.8v"));
  EXPECT_EQ(gated, count("--all --gated"));
  EXPECT_EQ(document.size() - gated, count("--all --ungated"));
  // Without `--all` and without a setting, the listing has to equal `--all --ungated`.
  EXPECT_EQ(document.size() - gated, count(""));
  // `--gated` chooses among the records that are visible, so without `--all` it needs the setting
  // to show them.
  EXPECT_EQ(gated, count("--gated", "ZOR_ALLOW_SFL_1V8=1"));
  // The condition on `ini` is needed because the command below runs without `--all`, which hides
  // gated records. Its two filters have to hold together, not one or the other.
  const size_t n25q256 = kept([](const Record& r) {
    return !r.at("silicon_id").get<bool>() && r.at("mfc_id") == 0x20 && r.at("memory_type") == 0xBA &&
           r.at("memory_id") == 0x19 && r.at("ini") == "NONE";
  });
  EXPECT_EQ(n25q256, count("--id 20,BA,19 --maker MICRON"));

  // In order: no unit, too large, a scale without b or B, a unit without a number, an ID byte that
  // is not hex, an unknown voltage, and two options that exclude each other. 3000000000 GiB is
  // about 3.2e18 bytes and would still fit 64 bits, but the same size in bits, about 2.6e19, would
  // not.
  for (const char* bad : {"--min-size 32", "--min-size 3000000000GiB", "--min-size 32M", "--max-size MiB",
                          "--id 20,XY", "--voltage 5V", "--gated --ungated"})
    EXPECT_EQ(64, run_cli(std::string("flash list ") + bad).status) << bad;
}

// A Flash Info CSV of `count` records with random values of every member.
std::string random_flash_source(unsigned seed, int count) {
  // The fixed seed makes a failing table come back on the next run with the same standard library,
  // so a seed number is enough to reproduce a failure.
  std::mt19937 random(seed);
  // Both ends are included: `number(1)` is a coin toss and `number(255)` covers a whole byte. That
  // is why the letter index below stops at `size() - 1`.
  const auto number = [&random](unsigned long limit) {
    return std::uniform_int_distribution<unsigned long>(0, limit)(random);
  };
  // Gives 1 to 21 characters and never an empty text. The letters include no comma, quote, blank
  // or `#`, so a value can neither split its row nor turn it into a comment row.
  const auto word = [&]() {
    static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-/()";
    std::string text(1 + number(20), 'A');
    for (char& c : text) c = kLetters[number(kLetters.size() - 1)];
    return text;
  };
  const auto flag = [&]() { return std::string(number(1) ? "TRUE" : "FALSE"); };
  const std::vector<std::string> shipped =
      lines_of(zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv"));
  std::string text;
  for (size_t i = 0; i < 9; ++i) text += shipped[i] + "\n";  // rows 0 to 7 and a blank line
  // One letter for each of the 33 members in column order: s for text, f for a flag, b for a byte
  // and d for a 32-bit number. The order has to follow the kinds row of the header, or a value
  // would land in a column that cannot hold it.
  const char* const kinds[] = {"s", "s", "f", "b", "b", "b", "b", "b", "b", "b", "f", "s", "f", "f", "f", "f", "f",
                               "f", "b", "d", "d", "f", "f", "d", "d", "d", "b", "b", "b", "b", "b", "f", "s"};
  for (int record = 0; record < count; ++record) {
    std::string row;
    for (const char* kind : kinds) {
      std::string value;
      if (kind[0] == 's') value = word();
      if (kind[0] == 'f') value = flag();
      // Half of the bytes are written in hex, to have both spellings read. `std::to_string` writes
      // decimal, so the hex ones stop at 9, where one digit means the same in both bases.
      if (kind[0] == 'b') value = number(1) ? std::to_string(number(255)) : "0x" + std::to_string(number(9));
      if (kind[0] == 'd') value = std::to_string(number(0xFFFFFFFFul));
      // An empty `row` marks the first value, which gets no comma. This works because the first
      // member is a text and `word` never returns an empty one.
      row += (row.empty() ? "" : ",") + value;
    }
    text += row + "\n";
  }
  return text;
}

TEST(FlashCli, DumpRegeneratesTheSameDatabase) {
  const TempDir dir;
  // Dumps the database, compiles the dump again and expects the same database. It leaves its CSV
  // as `dump.csv` in `dir`, and the check after the first call reads that file.
  const auto round_trip = [&dir](const std::string& database) {
    zordev_test::expect_dump_regenerates([](const std::string& arguments) { return run_cli(arguments); }, "flash",
                                         database, dir);
  };
  round_trip(zordev_test::built_share_dir() + "/programmer/zor_flash.pcf");
  // With no PCF: the installed database; with no -o: on stdout.
  const CliRun installed = run_cli("flash dump");
  ASSERT_EQ(0, installed.status) << installed.err;
  // This has to come before the loop, whose round trips write `dump.csv` again from random
  // databases.
  EXPECT_EQ(zordev_test::read_text(dir.file("dump.csv")), installed.out);
  // The sizes go 10, 19, 28, 37, 1 and then repeat, since seed % 5 runs 1, 2, 3, 4, 0. Seeds 5 and
  // 10 therefore cover a database with a single record.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    zordev_test::write_text(dir.file("random.csv"), random_flash_source(seed, 1 + static_cast<int>(seed % 5) * 9));
    const CliRun made = run_cli("flash generate '" + dir.file("random.csv") + "' '" + dir.file("random.pcf") + "'");
    ASSERT_EQ(0, made.status) << made.err;
    round_trip(dir.file("random.pcf"));
  }
}

TEST(FlashCli, DumpNeverWritesOverADatabaseOrTheSettingsFile) {
  // A tree of its own: its databases and its settings file are the test's.
  const TempDir tree;
  // The copied tool looks for its installed databases inside the copied tree. If a refusal failed
  // to happen, the file overwritten would be the copy and not the one other tests read.
  const std::string tool = zordev_test::copy_tool_tree(tree.path());
  const std::filesystem::path programmer = tree.path() / "share" / "zordev" / "programmer";
  std::filesystem::create_directories(programmer);
  for (const char* name : {"zor_flash.pcf", "zor_dev_info.pcf"})
    std::filesystem::copy_file(zordev_test::built_share_dir() + "/programmer/" + name, programmer / name);
  const std::string flash_pcf = (programmer / "zor_flash.pcf").string();
  const std::string dev_info_pcf = (programmer / "zor_dev_info.pcf").string();
  const std::string settings = (tree.path() / "lib" / "zor_flash.ini").string();
  // A settings file with one 3-byte section.
  std::string image = "ZORDEV_FLASH_INI";
  // Writes seven 32-bit words with the low byte first, so 44 becomes 2C 00 00 00. The 16-character
  // tag and the 28 bytes of words make 44 bytes, which is where the three bytes `sfl` begin.
  for (const unsigned word : {3u, 44u, 3u, 0u, 0u, 0u, 0u})
    for (int shift = 0; shift < 32; shift += 8) image += static_cast<char>((word >> shift) & 0xFF);
  zordev_test::write_text(settings, image + "sfl");
  const TempDir io;
  // Two ways to reach a protected file under another name. The copies are different files with the
  // same content, so they can be recognised only by what they hold; the links lead to the very
  // same file, so comparing path texts would miss them.
  std::filesystem::copy_file(flash_pcf, io.file("copy.pcf"));
  std::filesystem::copy_file(settings, io.file("settings-copy.ini"));
  std::filesystem::create_symlink(flash_pcf, io.file("link.csv"));
  std::filesystem::create_symlink(settings, io.file("settings-link"));
  // Runs the copied tool and not the built one. Both variables are unset so that they cannot point
  // it at a database or a tree outside the test.
  const auto run = [&](const std::string& arguments) {
    return zordev_test::run_tool(tool, arguments, "env -u ZOR_DEVICE_DB_DIR -u ZOR_SUITE_ROOT");
  };
  const std::vector<std::string> kept = {flash_pcf, dev_info_pcf, settings, io.file("copy.pcf"),
                                         io.file("settings-copy.ini")};
  // The contents are taken before the first run and compared after the last dump that could have
  // touched them, so damage by any of the refused commands shows up there.
  std::vector<std::string> before;
  for (const std::string& file : kept) before.push_back(zordev_test::read_text(file));

  // `says` is the part of the message that gives the reason. The cases differ in how the target is
  // known: as the database being dumped, as an installed file, or by its content.
  const struct {
    std::string arguments;
    const char* says;
  } refused[] = {
      {"flash dump '" + flash_pcf + "' -o '" + flash_pcf + "'", "is the database it dumps"},
      {"flash dump -o '" + programmer.string() + "/../programmer/zor_flash.pcf'", "is the database it dumps"},
      {"flash dump --output '" + io.file("link.csv") + "'", "is the database it dumps"},
      {"flash dump '" + flash_pcf + "' -o '" + io.file("copy.pcf") + "'", "holds a compiled database"},
      {"flash dump '" + io.file("copy.pcf") + "' -o '" + dev_info_pcf + "'", "is the installed device database"},
      {"flash dump '" + io.file("copy.pcf") + "' -o '" + flash_pcf + "'", "is the installed flash database"},
      {"flash dump -o '" + settings + "'", "is the settings file zor_flash.ini"},
      {"flash dump -o '" + io.file("settings-link") + "'", "is the settings file zor_flash.ini"},
      {"flash dump -o '" + io.file("settings-copy.ini") + "'", "holds a settings file"},
      {"devinfo dump '" + dev_info_pcf + "' -o '" + dev_info_pcf + "'", "is the database it dumps"},
      {"devinfo dump -o '" + io.file("copy.pcf") + "'", "holds a compiled database"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments);
    const CliRun dump = run(c.arguments);
    // A refused target counts as a usage error. Standard output has to stay empty too, so the dump
    // is not diverted there when its file is refused.
    EXPECT_EQ(64, dump.status);
    EXPECT_NE(std::string::npos, dump.err.find(c.says)) << dump.err;
    EXPECT_NE(std::string::npos, dump.err.find("a dump never writes over it")) << dump.err;
    EXPECT_EQ("", dump.out);
  }
  // The old form, OUT as a second argument, is a usage error now.
  for (const char* group : {"flash", "devinfo"})
    EXPECT_EQ(64, run(std::string(group) + " dump '" + io.file("copy.pcf") + "' '" + io.file("copy.pcf") + "'").status);
  // One argument is the database to read: the CSV goes to stdout.
  const CliRun dump = run("flash dump '" + flash_pcf + "'");
  EXPECT_EQ(0, dump.status) << dump.err;
  EXPECT_EQ(0u, dump.out.find("STL_STRING,STL_STRING,bool,")) << dump.out.substr(0, 80);
  // The refusal messages alone do not prove that nothing was written, so the bytes of the five
  // files are compared as well.
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(before[i], zordev_test::read_text(kept[i])) << kept[i];
  // A CSV in the way is replaced.
  zordev_test::write_text(io.file("old.csv"), "an earlier dump\n");
  ASSERT_EQ(0, run("flash dump -o '" + io.file("old.csv") + "'").status);
  // The whole file has to equal the dump on stdout, so nothing of the earlier content may remain
  // before or after it.
  EXPECT_EQ(dump.out, zordev_test::read_text(io.file("old.csv")));
}

TEST(FlashCli, DumpSpellsEachColumnAsTheSourceDoes) {
  // The kinds and names rows; then, per record, flags as TRUE/FALSE, the ID
  // bytes, masks, bottom bit and sizes as 0x hex without leading zeros, the
  // positions, codes, counts, times and divisor in decimal, texts as stored.
  const TempDir dir;
  const std::vector<std::string> shipped =
      lines_of(zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv"));
  std::string source;
  for (size_t i = 0; i < 8; ++i) source += shipped[i] + "\n";  // the header rows
  // This record has spellings that the dump has to change or keep: 0x00 comes back as 0x0, while
  // 200 in `DROVAK_ID` and 255 in the index columns stay decimal.
  source += "ACME,SPELL,TRUE,0x14,0,0x20,255,0x20,255,200,TRUE,SFL_1V8,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,2,"
            "0x4000000,0x40000,TRUE,TRUE,300,3,5000,0x7C,0x5C,0x00,255,0x20,TRUE,1.8V\n";
  // Here the sizes are given in decimal and have to come back in hex: 16777216 as 0x1000000 and
  // 4096 as 0x1000. The zeros differ by column: the times stay 0, the masks and the bottom value
  // become 0x0.
  source += "ACME,PLAIN,FALSE,0x18,2,0xBA,1,0x9D,0,1,TRUE,NONE,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,1,16777216,4096,"
            "FALSE,FALSE,0,0,0,0,0,0,3,0,FALSE,3.3V\n";
  zordev_test::write_text(dir.file("spell.csv"), source);
  ASSERT_EQ(0, run_cli("flash generate '" + dir.file("spell.csv") + "' '" + dir.file("spell.pcf") + "'").status);
  zordev_test::expect_dump_regenerates([](const std::string& arguments) { return run_cli(arguments); }, "flash",
                                       dir.file("spell.pcf"), dir);
  const std::vector<std::string> dump = lines_of(zordev_test::read_text(dir.file("dump.csv")));
  // Eight header rows and two records. The fixed indices below depend on this, so a different
  // count ends the test.
  ASSERT_EQ(10u, dump.size());
  EXPECT_EQ("STL_STRING,STL_STRING,bool,BYTE,BYTE,BYTE,BYTE,BYTE,BYTE,BYTE,bool,STL_STRING,bool,bool,bool,bool,bool,"
            "bool,BYTE,DWORD,DWORD,bool,bool,DWORD,DWORD,DWORD,BYTE,BYTE,BYTE,BYTE,BYTE,bool,STL_STRING",
            dump[0]);
  EXPECT_EQ("MANUFACTURER_NAME,DEVICE_NAME,SILICON_ID,MEMORY_ID,MEMORY_ID_INDEX,MEMORY_TYPE,MEMORY_TYPE_INDEX,MFC_ID,"
            "MFC_ID_INDEX,DROVAK_ID,DEFAULT_DEV,INI,EXTENDED_MODE,MICRON_FLOW,SPANSION_FLOW,STARTUP_PROTECTED,AAI_MODE,"
            "FLAG_STATUS,DIE_COUNT,DEVICE_BIT_SIZE,DEVICE_SECTOR_BYTE,HALF_SIZE,BYTE4_ADDRESSING,BULK_ERASE_TIME,"
            "SEC_ERASE_TIME,PROGRAM_UTIME,PROTECTION_MASK,PROTECTION_VALUE,UNPROTECT_VALUE,PROTECTION_DIVISION,"
            "BOTTOM_VALUE,SDM_SUPPORT,ASC_VOLTAGE",
            dump[1]);
  // Of the six remaining header rows, the ones at 2, 3 and 7 begin with `#` and the others do not.
  // An empty row would be fine here, since index 0 of an empty string gives the null character.
  for (size_t row = 2; row < 8; ++row) EXPECT_EQ(row == 2 || row == 3 || row == 7, dump[row][0] == '#') << row;
  EXPECT_EQ("ACME,SPELL,TRUE,0x14,0,0x20,255,0x20,255,200,TRUE,SFL_1V8,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,2,0x4000000,"
            "0x40000,TRUE,TRUE,300,3,5000,0x7C,0x5C,0x0,255,0x20,TRUE,1.8V",
            dump[8]);
  EXPECT_EQ("ACME,PLAIN,FALSE,0x18,2,0xBA,1,0x9D,0,1,TRUE,NONE,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,1,0x1000000,0x1000,"
            "FALSE,FALSE,0,0,0,0x0,0x0,0x0,3,0x0,FALSE,3.3V",
            dump[9]);
}

TEST(FlashCli, DiffNamesExactlyTheEditedMember) {
  const TempDir dir;
  const std::string shipped = zordev_test::built_share_dir() + "/programmer/zor_flash.pcf";
  std::string source = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv");
  // Member 23 (bulk_erase_time) of the first N25Q256A record, edited.
  const size_t at = source.find("\nMICRON,N25Q256A,");
  ASSERT_NE(std::string::npos, at);
  const size_t line_end = source.find('\n', at + 1);
  std::vector<std::string> fields;
  std::istringstream row(source.substr(at + 1, line_end - at - 1));
  for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
  ASSERT_EQ(33u, fields.size());
  // Kept as the text of the source, because the expected diff line repeats it. That needs a
  // decimal in this column, as the diff prints the time in decimal.
  const std::string before = fields[23];
  fields[23] = "4321";
  std::string edited;
  for (const std::string& field : fields) edited += (edited.empty() ? "" : ",") + field;
  source.replace(at + 1, line_end - at - 1, edited);
  zordev_test::write_text(dir.file("edited.csv"), source);
  ASSERT_EQ(0, run_cli("flash generate '" + dir.file("edited.csv") + "' '" + dir.file("edited.pcf") + "'").status);

  const CliRun diff = run_cli("flash diff '" + shipped + "' '" + dir.file("edited.pcf") + "'");
  EXPECT_EQ(1, diff.status) << diff.err;
  // A number is added when several records share the maker and device name. The edit leaves both
  // names alone, so counting in the edited source gives the same number as in the shipped one.
  const std::string label = count_of(source, "\nMICRON,N25Q256A,") > 1 ? "MICRON N25Q256A #1" : "MICRON N25Q256A";
  EXPECT_EQ("changed " + label + ": bulk_erase_time " + before + " \u2192 4321\n", diff.out);
  const CliRun json = run_cli("flash diff '" + shipped + "' '" + dir.file("edited.pcf") + "' --json");
  EXPECT_EQ(1, json.status);
  const auto document = nlohmann::json::parse(json.out);
  ASSERT_EQ(1u, document.size());
  EXPECT_EQ("bulk_erase_time", document[0].at("member"));
  // Base 0 lets `stoul` take decimal or 0x text, since JSON holds a number and not the spelling of
  // the source.
  EXPECT_EQ(std::stoul(before, nullptr, 0), document[0].at("old"));
  EXPECT_EQ(4321, document[0].at("new"));

  // Equal: nothing and 0. Records added and removed, with their place among
  // the records of their name.
  const CliRun same = run_cli("flash diff '" + shipped + "' '" + shipped + "'");
  EXPECT_EQ(0, same.status);
  EXPECT_EQ("", same.out);
  // JSON output stays a valid document when nothing differs: an empty array, where the text form
  // prints nothing.
  EXPECT_EQ("[]\n", run_cli("flash diff '" + shipped + "' '" + shipped + "' --json").out);
  // Of two records of one name, the second removed; a record added.
  const std::string base = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv");
  // Builds a full row in which only the name and the memory ID vary, so two rows with the same
  // name still differ in one member. The rows are appended to the table as text, which needs the
  // table to end with a newline.
  const auto acme = [](const std::string& name, const std::string& memory_id) {
    return "ACME," + name + ",FALSE," + memory_id +
           ",2,0xBA,1,0x9D,0,1,TRUE,NONE,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,1," +
           "0x100000,0x10000,FALSE,FALSE,1,1,1,0,0,0,255,0,FALSE,3.3V\n";
  };
  // The first TWIN is the same in both files and pairs up, which leaves the second without a
  // partner: it is reported as `#2`. NEWFLASH is alone under its name and gets no number.
  zordev_test::write_text(dir.file("twins.csv"), base + acme("TWIN", "0x01") + acme("TWIN", "0x02"));
  zordev_test::write_text(dir.file("other.csv"), base + acme("TWIN", "0x01") + acme("NEWFLASH", "0x03"));
  for (const char* name : {"twins", "other"})
    ASSERT_EQ(0, run_cli("flash generate '" + dir.file(std::string(name) + ".csv") + "' '" +
                         dir.file(std::string(name) + ".pcf") + "'")
                     .status);
  const CliRun changed = run_cli("flash diff '" + dir.file("twins.pcf") + "' '" + dir.file("other.pcf") + "'");
  EXPECT_EQ(1, changed.status);
  EXPECT_EQ("removed ACME TWIN #2\nadded ACME NEWFLASH\n", changed.out);

  // A damaged file: 2.
  zordev_test::write_text(dir.file("damaged.pcf"), "not a database");
  // Status 2 keeps a file that cannot be read apart from the 1 that means the databases differ, so
  // a script does not take damage for a difference.
  EXPECT_EQ(2, run_cli("flash diff '" + shipped + "' '" + dir.file("damaged.pcf") + "'").status);
  EXPECT_EQ(2, run_cli("flash dump '" + dir.file("damaged.pcf") + "' -o '" + dir.file("out.csv") + "'").status);
}

TEST(FlashCli, CheckReadsOnlyRegularFiles) {
  const TempDir dir;
  // Nothing ever opens this pipe for writing, so a plain open for reading would wait without end.
  // The CLI has to look at the kind of file before it opens it.
  ASSERT_EQ(0, ::mkfifo(dir.file("pipe.csv").c_str(), 0666));
  // A reader that blocked or read for ever is ended, and kept small.
  const std::string bounds = zordev_test::memory_bound(4000) + "timeout 60 env -u ZOR_DEVICE_DB_DIR";
  const struct {
    std::string file;
    const char* says;
  } cases[] = {{".", "Is a directory"},
               {dir.path().string(), "Is a directory"},
               {dir.file("pipe.csv"), "not a regular file"},
               {"/dev/zero", "not a regular file"},
               {dir.file("missing.csv"), "No such file or directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CliRun checked = zordev_test::run_tool(zordev_test::built_cli(), "flash check '" + c.file + "'", bounds);
    EXPECT_EQ(2, checked.status);
    // The whole of stderr is compared, so the reason has to be the one line printed, with the path
    // spelled as the caller gave it.
    EXPECT_EQ("zordev: cannot read " + c.file + ": " + c.says + "\n", checked.err);
    EXPECT_EQ("", checked.out);
  }
  // The sources file beside a table is read by the same rule.
  const std::string table = std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv";
  // The table is copied as `t.csv` so that its companion, `t_sources.csv`, is a name in the test's
  // own directory that can be replaced by a special file.
  std::filesystem::copy_file(table, dir.file("t.csv"));
  for (const std::string& companion : {std::string("fifo"), std::string("/dev/zero")}) {
    SCOPED_TRACE(companion);
    // On the first pass there is nothing to remove, which `remove` reports without an error. Later
    // it takes away the pipe, since a link cannot be created under a name in use.
    std::filesystem::remove(dir.file("t_sources.csv"));
    if (companion == "fifo")
      ASSERT_EQ(0, ::mkfifo(dir.file("t_sources.csv").c_str(), 0666));
    else
      std::filesystem::create_symlink(companion, dir.file("t_sources.csv"));
    const CliRun checked = zordev_test::run_tool(zordev_test::built_cli(), "flash check '" + dir.file("t.csv") + "'", bounds);
    // The findings about the table are not the subject here, so 0 and 1 are both fine. A status of
    // 2 would mean that the odd companion stopped the check, where it should bring just a warning.
    EXPECT_TRUE(checked.status == 0 || checked.status == 1) << checked.status << checked.err;
    EXPECT_NE(std::string::npos, checked.out.find("warning: no sources file " + dir.file("t_sources.csv") +
                                                   ": not a regular file\n"))
        << checked.out;
  }
}

TEST(FlashCli, CheckReadsNoDumpFactsThatCannotBeAPartsFacts) {
  const TempDir dir;
  const std::string bounds = zordev_test::memory_bound(2000) + "timeout 60 env -u ZOR_DEVICE_DB_DIR";
  const std::string fixture = std::string(ZORDEV_SOURCE_DIR) + "/tests/fixtures/sfdp/macronix-mx25l12835f";
  const std::string table = "'" + std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv'";
  const std::string facts = dir.file("part.json");
  // Puts the dump in place and checks the directory. `part.bin` and `part.json` share their stem,
  // which is how the facts are tied to the dump; the tests below change only the facts.
  const auto check = [&] {
    std::filesystem::copy_file(fixture + ".bin", dir.file("part.bin"),
                               std::filesystem::copy_options::overwrite_existing);
    return zordev_test::run_tool(zordev_test::built_cli(), "flash check " + table + " --sfdp '" + dir.path().string() + "'",
                                 bounds);
  };
  // The part's own facts beside its dump are read.
  std::filesystem::copy_file(fixture + ".json", facts);
  EXPECT_EQ(0, check().status);

  // Facts of one part take a few hundred bytes: a file of 1 MiB and more is
  // another kind of file, not read (not a stray 3 GiB file either).
  for (const unsigned long long size : {(1ull << 20) + 1, 3ull << 30}) {
    SCOPED_TRACE(size);
    // The file starts with valid JSON and is then extended with zero bytes, so size alone is the
    // reason to refuse it. Writing first also cuts the file back from the size of the pass before.
    zordev_test::write_text(facts, "{\"jedec_id\": \"c22018\"}");
    std::filesystem::resize_file(facts, size);
    const CliRun checked = check();
    EXPECT_EQ(2, checked.status);
    EXPECT_EQ("zordev: " + facts + " is larger than the JSON of an SFDP dump can be (1048576 bytes at most); not read\n",
              checked.err);
  }
  // A FIFO would block the read, a device never end it.
  for (const std::string& special : {std::string("fifo"), std::string("/dev/zero")}) {
    SCOPED_TRACE(special);
    // The name has to be free again: both `mkfifo` and `create_symlink` fail on an existing one.
    std::filesystem::remove(facts);
    if (special == "fifo")
      ASSERT_EQ(0, ::mkfifo(facts.c_str(), 0666));
    else
      std::filesystem::create_symlink(special, facts);
    const CliRun checked = check();
    EXPECT_EQ(2, checked.status);
    EXPECT_EQ("zordev: cannot read " + facts + ": not a regular file\n", checked.err);
  }
}

TEST(FlashCli, DefineReadsNoMoreThanItsInputsCanNeed) {
  const TempDir dir;
  // A reader that read all is ended, and kept small.
  const std::string bounds = zordev_test::memory_bound(2000) + "timeout 60 env -u ZOR_USER_FLASH_DEFINITION";
  // Writes `head` and extends the file with zero bytes to `size`. On a file system with sparse
  // files the 3 GiB take almost no space, and the true head keeps the content from being the first
  // thing wrong.
  const auto sparse = [&](const std::string& name, unsigned long long size, const std::string& head) {
    zordev_test::write_text(dir.file(name), head);
    std::filesystem::resize_file(dir.file(name), size);
    return dir.file(name);
  };
  // 16777215 + 1020 = 16778235, the number in the message: the highest 24-bit table pointer plus
  // the 255 four-byte words that a table's length byte can state. One byte more has to be refused,
  // exactly this many has to be read.
  const unsigned long long kLargestDump = 0xFFFFFF + 255 * 4;
  const struct {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"define --sfdp '" + sparse("huge.sfdp", 3ull << 30, "SFDP") + "' --id EF,40,18",
       "huge.sfdp is larger than an SFDP dump can be (16778235 bytes at most); not read\n"},
      {"define --sfdp '" + sparse("long.sfdp", kLargestDump + 1, "SFDP") + "' --id EF,40,18",
       "long.sfdp is larger than an SFDP dump can be"},
      {"define --from '" + sparse("huge.json", 3ull << 30, "{") + "'",
       "huge.json is larger than a file of answers can be"},
      {"define --sfdp /dev/zero --id EF,40,18", "cannot read /dev/zero: not a regular file\n"},
      // identify reads its dump through the same bounds.
      {"identify EF,40,18 --sfdp '" + dir.file("huge.sfdp") + "'",
       "huge.sfdp is larger than an SFDP dump can be (16778235 bytes at most); not read\n"},
      {"identify EF,40,18 --sfdp /dev/zero", "cannot read /dev/zero: not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliRun defined = zordev_test::run_tool(zordev_test::built_cli(), "flash " + c.arguments, bounds);
    EXPECT_EQ(2, defined.status);
    EXPECT_NE(std::string::npos, defined.err.find(c.says)) << defined.err;
  }
  // As long as a dump can be, it is read: its signature is what is wrong.
  const CliRun longest = zordev_test::run_tool(
      zordev_test::built_cli(), "flash define --sfdp '" + sparse("longest.sfdp", kLargestDump, "SFDQ") + "' --id EF,40,18",
      bounds);
  // `SFDQ` differs from the signature in its last letter. Status 1, not the 2 of the refused
  // files, shows that the content was looked at.
  EXPECT_EQ(1, longest.status) << longest.err;
  EXPECT_EQ(std::string::npos, longest.err.find("larger than")) << longest.err;

  // The dialogue reads a line of at most 4096 bytes: a stream of zero bytes
  // on stdin ends it.
  zordev_test::write_text(dir.file("zeros.sh"),
                          bounds + " '" + zordev_test::built_cli() + "' flash define </dev/zero\n");
  // The command goes through a small script so that its input can be redirected from the device,
  // which never ends; a string passed as input would.
  const CliRun dialogue = zordev_test::run_tool("sh", "'" + dir.file("zeros.sh") + "'");
  EXPECT_EQ(64, dialogue.status);
  EXPECT_NE(std::string::npos, dialogue.err.find("zordev: an answer is longer than 4096 bytes; no more input is read\n"))
      << dialogue.err;
}

TEST(FlashCli, GenerateReportsBadDataWithStatusTwo) {
  const TempDir dir;
  zordev_test::write_text(dir.file("empty.csv"), "");
  const CliRun bad = run_cli("flash generate '" + dir.file("empty.csv") + "' '" + dir.file("out.pcf") + "'");
  EXPECT_EQ(2, bad.status);
  // The expected text stops at the colon after the source name, so what follows it may change
  // without breaking the test.
  const std::string expected = "zordev: internal error: status && device_count > 0 (zordev_flash_manager:";
  EXPECT_EQ(expected, bad.err.substr(0, expected.size()));
  // A failed run must not leave an output file behind, which a later step could take for a
  // finished database.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.pcf")));

  const CliRun good = run_cli("flash generate '" + std::string(ZORDEV_SOURCE_DIR) + "/data/flash_info.csv' '" +
                           dir.file("out.pcf") + "'");
  EXPECT_EQ(0, good.status) << good.err;
  // Compiling the shipped table again has to give the installed database byte for byte, so the two
  // cannot drift apart unnoticed.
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
  // Three address bytes reach 16 MiB, which is 134217728 bits. The parts up to that size therefore
  // expect 0 for `byte4_addressing`, and the two larger ones, with 268435456 and 1073741824 bits,
  // expect 1.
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
    // The count has to be exactly one, so an answer that listed a second record would fail as well
    // as a wrong name.
    EXPECT_EQ(1u, count_of(run.out, std::string("device_name = ") + part.name + "\n"));
    EXPECT_EQ(1u, count_of(run.out, std::string("device_bit_size = ") + part.bits + " ("));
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
  // Cuts the table at its first MICRON row, keeping the newline before it, so the record added
  // here is the only one and findings about shipped records cannot mix in.
  table = table.substr(0, table.find("\nMICRON,") + 1) +
          "WINBOND,W25Q128JV,FALSE,0x18,2,0x40,1,0xEF,0,26,TRUE,NONE,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,1,"
          "0x8000000,0x10000,FALSE,FALSE,200,2,3000,0x1C,0x3C,0x00,255,0x20,FALSE,3.3V\n";
  zordev_test::write_text(dir.file("bad.csv"), table);
  const CliRun bad = run_cli("flash check '" + dir.file("bad.csv") + "'");
  EXPECT_EQ(1, bad.status);
  // 0x3C without the bits of the mask 0x1C leaves 0x20, the bit named in the message. The finding
  // about the sources file belongs to no record, so its line is 0 and its device name is blank.
  EXPECT_EQ("0: : warning: no sources file " + dir.file("bad_sources.csv") + "\n9: W25Q128JV: error: " +
                "protection_value 0x3C or unprotect_value 0x00 sets bits 0x20 outside protection_mask 0x1C\n",
            bad.out);
  const CliRun json = run_cli("flash check --json '" + dir.file("bad.csv") + "'");
  EXPECT_EQ(1, json.status);
  const auto findings = nlohmann::json::parse(json.out);
  ASSERT_EQ(2u, findings.size());
  EXPECT_EQ("warning", findings.at(0).at("severity"));
  EXPECT_EQ("error", findings.at(1).at("severity"));
  EXPECT_EQ("protection_outside_mask", findings.at(1).at("rule"));
  EXPECT_EQ(9, findings.at(1).at("line"));

  // The same record within its mask: the missing sources file alone is a
  // warning, which leaves the status 0.
  std::string fixed = table;
  // The searched text is 16 characters long, commas included, and 16 has to change with it. With
  // 0x1C as the value no bit lies outside the mask 0x1C, so the error goes away.
  fixed.replace(fixed.find(",0x1C,0x3C,0x00,"), 16, ",0x1C,0x1C,0x00,");
  zordev_test::write_text(dir.file("warned.csv"), fixed);
  const CliRun warned = run_cli("flash check '" + dir.file("warned.csv") + "'");
  EXPECT_EQ(0, warned.status);
  EXPECT_EQ("0: : warning: no sources file " + dir.file("warned_sources.csv") + "\n", warned.out);
  // The summary goes to stderr and the findings to stdout, so the list can be piped on without it.
  EXPECT_EQ("zordev: " + dir.file("warned.csv") + ": 0 errors, 1 warnings\n", warned.err);

  // A table that cannot be read gives 2, apart from the 1 for errors found in one that can. Naming
  // no table is a usage error.
  EXPECT_EQ(2, run_cli("flash check '" + dir.file("absent.csv") + "'").status);
  EXPECT_EQ(64, run_cli("flash check").status);
}

}  // namespace
#endif
