// zordev devinfo: the CLI contract on the shipped database and on sources
// made in the test. The runs go through a POSIX shell.
#if !defined(_WIN32)
#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/devinfo/dev_info_fixture.h"
#include "test_support.h"
#include "zordev/zordev_dev_info_manager_internal.h"

namespace {

using devinfo_test::DevInfoCsv;
using devinfo_test::family_name;
using zordev_test::CliRun;
using zordev_test::count_of;
using zordev_test::TempDir;

// Runs the built CLI with the device-database settings cleared, so that it
// finds the shipped database beside itself unless told otherwise.
CliRun run_cli(const std::string& arguments, const std::string& environment = "") {
  // env applies its -u options before the assignments that follow them, so a setting passed in
  // environment still reaches the tool even when the same variable has just been cleared. A test
  // sets ZOR_NOTIFY_DIR this way.
  return zordev_test::run_tool(zordev_test::built_cli(), arguments,
                               "env -u ZOR_DEVICE_DB_DIR -u ZOR_SUITE_ROOT -u ZOR_NOTIFY_DIR " + environment);
}

// Three ways into the lookup are compared: by part, by device and by family. The part and the
// device resolve to the same pcf record, so their whole outputs must be equal; the pcf itself is
// never given on the command line.
TEST(DevInfoCli, ShowPrintsTheRecordAPartResolvesTo) {
  const CliRun part = run_cli("devinfo show --part QZ7Y114R31C6");
  ASSERT_EQ(0, part.status) << part.err;
  // A find result of 0 means the output starts with this text, which pins the order of the four
  // keys as well as their values. The record is keyed by pcf, so its family, device and part print
  // as 0.
  EXPECT_EQ(0u, part.out.find("family = 0\npcf = QZ7Y_P1\ndevice = 0\npart = 0\n"));
  // One " = " stands for one member line: the 4 keys and 82 values of a record make 86, the member
  // count the compiled database carries too.
  EXPECT_EQ(86u, count_of(part.out, " = "));

  // Names ignore case; numbers work too.
  const CliRun device = run_cli("devinfo show --device qz7y_d1");
  EXPECT_EQ(0, device.status) << device.err;
  EXPECT_EQ(part.out, device.out);
  const CliRun family = run_cli("devinfo show --family 72 --json");
  ASSERT_EQ(0, family.status) << family.err;
  // ordered_json keeps the members in the order they were printed. The plain json type sorts its
  // keys, so the check below that family comes first would say nothing about the tool's output.
  const auto document = nlohmann::ordered_json::parse(family.out);
  EXPECT_EQ(86u, document.size());
  EXPECT_EQ(72, document.at("family"));
  EXPECT_EQ("", document.at("pcf"));
  EXPECT_TRUE(document.at("support_cpf").is_boolean());
  EXPECT_EQ(0xFFFFFFFFu, document.at("ekp_alg_family").get<DWORD>());
  EXPECT_EQ(document.begin().key(), "family");

  const CliRun generic = run_cli("devinfo show --part GENERIC");
  EXPECT_EQ(0, generic.status) << generic.err;
  // The newline in front ties the match to a line start, so a longer member name that ends in
  // "part" cannot satisfy it; the one behind stops a longer number from matching by its first
  // digits.
  EXPECT_NE(std::string::npos, generic.out.find("\npart = " + std::to_string(DEV_PART_GENERIC) + "\n"));
}

TEST(DevInfoCli, LookupAndUsageErrors) {
  // Two kinds of failure are kept apart by exit status. A well-formed question without an answer
  // gives 1, with stdout left empty so that a script reads no half record; a command line that is
  // itself wrong gives 64.
  const CliRun unknown = run_cli("devinfo show --part NOSUCHPART");
  EXPECT_EQ(1, unknown.status);
  EXPECT_EQ("", unknown.out);
  EXPECT_NE(std::string::npos, unknown.err.find("NOSUCHPART"));
  // Families run from 1 to 72, so 73 is the first number past the end. Device 0 is the value for
  // no device. Both are numbers the parser accepts, so they count as failed lookups (1) and not as
  // usage errors (64).
  EXPECT_EQ(1, run_cli("devinfo show --family 73").status);
  EXPECT_EQ(1, run_cli("devinfo show --device 0").status);
  EXPECT_EQ(64, run_cli("devinfo show").status);
  EXPECT_EQ(64, run_cli("devinfo show --family 1 --part 2").status);
  // The report modes are 1 to 4. The library prints nothing for mode 5, so the refusal has to come
  // from the command line handling.
  EXPECT_EQ(64, run_cli("devinfo report 5").status);
  EXPECT_EQ(64, run_cli("devinfo generate only_one_argument").status);
}

// The report: each family (mode 2) with the record it resolves to, the same
// record the lookup gives; every record by its place in mode 1.
TEST(DevInfoCli, ReportLabelsEveryEntryAndItsRecord) {
  const CliRun table = run_cli("devinfo report 2");
  ASSERT_EQ(0, table.status) << table.err;
  // 72 families and the heading line make 73 newlines.
  EXPECT_EQ(73u, count_of(table.out, "\n"));
  EXPECT_EQ(0u, table.out.find("family     record  key\nQZSERIES   0       family QZSERIES\n"));
  const auto families = nlohmann::json::parse(run_cli("devinfo report 2 --json").out);
  ASSERT_EQ(72u, families.size());
  for (const auto& entry : families) {
    const std::string name = entry.at("entry");
    // The report and the lookup reach the record along separate paths, so running show for the
    // same family name checks one against the other. This starts the tool once per family, 72
    // times in this loop.
    auto shown = nlohmann::json::parse(run_cli("devinfo show --family " + name + " --json").out);
    // The report adds three labels of its own to the record. With them erased from a copy, what
    // remains has to equal the output of show, member for member; a member missing on either side
    // fails the comparison too.
    nlohmann::json members = entry;
    for (const char* label : {"entry", "record", "key"}) members.erase(label);
    EXPECT_EQ(shown, members) << name;
  }
  EXPECT_EQ("GENERIC", families.back().at("entry"));
  const auto records = nlohmann::json::parse(run_cli("devinfo report 1 --json").out);
  ASSERT_EQ(78u, records.size());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(i, records[i].at("record"));
  EXPECT_EQ("family QZSERIES", records[0].at("key"));
}

TEST(DevInfoCli, AMissingFamilyIsNotifiedOnceAndResolvesToGeneric) {
  const TempDir dir;
  // The database is written to db/programmer/zor_dev_info.pcf because that is where --db-dir looks
  // below the directory it is given. The later lookups in this test depend on that layout.
  std::filesystem::create_directories(dir.path() / "db" / "programmer");
  std::filesystem::create_directories(dir.path() / "notes");
  // The shipped source with family 10's row keyed by a pcf name instead:
  // every source holds exactly 78 rows.
  std::string shipped = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv");
  // The newline in front makes the match start at the first column. The replacement moves the key
  // from the family column to the pcf column and keeps both commas, so the fields behind it stay
  // in their columns and the row count stays 78.
  const std::string row = "\n" + family_name(10) + ",,";
  ASSERT_NE(std::string::npos, shipped.find(row));
  shipped.replace(shipped.find(row), row.size(), "\n,spare_pcf,");
  zordev_test::write_text(dir.file("dev_info.csv"), shipped);

  const CliRun generate =
      run_cli("devinfo generate '" + dir.file("dev_info.csv") + "' '" + dir.file("db/programmer/zor_dev_info.pcf") +
                  "'",
              "ZOR_NOTIFY_DIR='" + dir.file("notes") + "'");
  ASSERT_EQ(0, generate.status) << generate.err;
  // The missing family is told twice over, once on stderr and once as a file in the notify
  // directory. Counting both guards against a notification for each part or device that belongs to
  // the family.
  EXPECT_EQ(1u, count_of(generate.err, "ZORDEV Dev Info Manager notification"));
  size_t messages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "notes")) {
    ++messages;
    EXPECT_NE(std::string::npos,
              zordev_test::read_text(entry.path().string()).find("Missing family " + family_name(10) + " (10)"));
  }
  EXPECT_EQ(1u, messages);

  // Generation succeeded although family 10 has no row, so its table entry must lead somewhere.
  // The output starts with family 72, GENERIC, and is the same as when GENERIC is asked for by
  // name: the entry shares that record and nothing in it is relabelled as family 10.
  const std::string db = "--db-dir '" + dir.file("db") + "' ";
  const CliRun missing = run_cli(db + "devinfo show --family 10");
  const CliRun generic = run_cli(db + "devinfo show --family GENERIC");
  ASSERT_EQ(0, missing.status) << missing.err;
  EXPECT_EQ(0u, missing.out.find("family = 72\n"));
  EXPECT_EQ(generic.out, missing.out);
}

// Cuts text at a separator and keeps empty fields, so that joining the parts again gives the same
// text. getline yields no last field when the text ends in the separator, and that field is added
// by hand: "a,," gives "a" and "" from the loop and one more "" after it, three fields in all. An
// empty text gives no fields.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// The shipped source with every value but the keys drawn at random, by its
// member's source type (empty where the type allows it).
std::string random_devinfo_source(unsigned seed) {
  // A fixed seed makes a failing source repeatable with the same standard library. The generator's
  // sequence is laid down by the C++ standard, but that of uniform_int_distribution is not, so
  // another library may draw other values for the same seed.
  std::mt19937 random(seed);
  // Both bounds are included: number(2) gives 0, 1 or 2 and can index a list of three, and a list
  // of n names needs n - 1 as its limit.
  const auto number = [&random](unsigned long limit) {
    return std::uniform_int_distribution<unsigned long>(0, limit)(random);
  };
  const std::vector<std::string> lines =
      split(zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv"), '\n');
  std::string text = lines[0] + "\n" + lines[1] + "\n";
  for (size_t line = 2; line < lines.size(); ++line) {
    // A source that ends in a newline splits into one empty line more, which must not become a
    // row.
    if (lines[line].empty()) continue;
    std::vector<std::string> fields = split(lines[line], ',');
    // Columns 0 to 3 are the keys family, pcf, device and part. Leaving them alone keeps the 78
    // records distinct and resolvable, while column i takes its type from entry i of kMemberSpecs,
    // so the two have to keep the same order.
    for (size_t i = 4; i < fields.size(); ++i) {
      const std::string type = devinfo_test::kMemberSpecs[i].type;
      if (type == "bool") fields[i] = std::vector<std::string>{"TRUE", "FALSE", ""}[number(2)];
      // About one text in four is empty. The others mix a letter, digits, an underscore and a dot,
      // and hold no comma or newline, since either would break the row apart for split.
      if (type == "STL_STRING") fields[i] = number(3) == 0 ? "" : "T" + std::to_string(number(1u << 30)) + "_x.y";
      if (type == "BYTE") fields[i] = std::to_string(number(255));
      // The digits are drawn as a decimal number but read as hexadecimal behind the 0x. The
      // largest, 0x9999, is 39321 and still fits a WORD.
      if (type == "WORD") fields[i] = "0x" + std::to_string(number(9999));
      if (type == "DWORD") fields[i] = number(5) == 0 ? "" : std::to_string(number(0xFFFFFFFFul));
      // The name may come from a different kind of enumeration than the member's own. The dump
      // must then still find a spelling that leads back to the same number.
      if (type == "ENUM")
        fields[i] = std::string(zordev::dev_info::kEnumNames[number(std::size(zordev::dev_info::kEnumNames) - 1)].name);
    }
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) row += (i == 0 ? "" : ",") + fields[i];
    text += row + "\n";
  }
  return text;
}

TEST(DevInfoCli, DumpRegeneratesTheSameDatabase) {
  const TempDir dir;
  // The helper has the tool dump a database and generate from that dump again, and leaves the text
  // behind as dump.csv in dir, where the checks below pick it up.
  const auto round_trip = [&dir](const std::string& database) {
    zordev_test::expect_dump_regenerates([](const std::string& arguments) { return run_cli(arguments); }, "devinfo",
                                         database, dir);
  };
  const std::string shipped = zordev_test::built_share_dir() + "/programmer/zor_dev_info.pcf";
  round_trip(shipped);
  // Without a path, dump reads the installed database. The comparison uses the dump.csv of the
  // shipped round trip, so it has to come before the loop, which runs the helper on other
  // databases in the same directory.
  const CliRun installed = run_cli("devinfo dump");
  ASSERT_EQ(0, installed.status) << installed.err;
  EXPECT_EQ(zordev_test::read_text(dir.file("dump.csv")), installed.out);
  // The shipped data exercises only the values it happens to hold. The random sources put other
  // flags, numbers, texts and enumeration names into the same 78 records, and each is compiled
  // first so that the round trip starts from a database file.
  for (unsigned seed = 1; seed <= 8; ++seed) {
    zordev_test::write_text(dir.file("random.csv"), random_devinfo_source(seed));
    const CliRun made = run_cli("devinfo generate '" + dir.file("random.csv") + "' '" + dir.file("random.pcf") + "'");
    ASSERT_EQ(0, made.status) << made.err;
    round_trip(dir.file("random.pcf"));
  }
}

TEST(DevInfoCli, DumpSpellsEachValueAsTheGeneratorReadsIt) {
  // Keys by their catalogue names, enumerations by the name of the member's
  // own kind where two kinds share a value (NPCF_BLOCK_CB_HEADER2 and
  // DEV_FAMILY_XKCONFIG are both 6, ZORIO_AVST_X8 and DEV_FAMILY_ZTCELL both
  // 20), numbers in decimal, flags TRUE/FALSE, empty texts empty.
  const TempDir dir;
  zordev_test::expect_dump_regenerates([](const std::string& arguments) { return run_cli(arguments); }, "devinfo",
                                       zordev_test::built_share_dir() + "/programmer/zor_dev_info.pcf", dir);
  const std::vector<std::string> dump = split(zordev_test::read_text(dir.file("dump.csv")), '\n');
  const std::vector<std::string> source =
      split(zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv"), '\n');
  // Two headings and 78 records make 80 lines. Stopping here keeps the indexing below inside the
  // vector.
  ASSERT_GE(dump.size(), 80u);
  EXPECT_EQ(source[0], dump[0]);
  EXPECT_EQ(source[1], dump[1]);
  EXPECT_EQ(
      "QZSERIES,,,,FALSE,FALSE,TRUE,FALSE,TRUE,TRUE,FALSE,TRUE,TRUE,TRUE,ASC_QZSE_X4,TRUE,FALSE,TRUE,FALSE,FALSE,FALSE,"
      "TRUE,TRUE,5000,64,2048,256,416,256,256,32,96,DEV_FAMILY_QZSERIES,4,4,8,8,NPCF_BLOCK_CB_HEADER2,"
      "NPCF_BLOCK_POSTAMBLE,32,FALSE,TRUE,FALSE,FALSE,0,TRUE,FALSE,TRUE,FALSE,16777216,1,4,8,8,8,6,10,4,256,FALSE,,0,"
      "4096,0,0,0,,NPCF_BLOCK_CRAM,FALSE,TRUE,FALSE,FALSE,TRUE,8,ZORIO_AVST_X8,0,1.8V,TRUE,TRUE,TRUE,TRUE,,0,0,0,FALSE",
      dump[2]);
  // rfind with position 0 tries a match at the start of the row and nowhere else, so it works as a
  // prefix test.
  const auto row_starting = [&dump](const std::string& start) {
    return std::count_if(dump.begin(), dump.end(), [&](const std::string& row) { return row.rfind(start, 0) == 0; });
  };
  // The place of the name tells its kind: the third column is the device, the fourth the part and
  // the second the pcf. The generic device and the generic part share a spelling, so the commas
  // are what tells the two rows apart.
  EXPECT_EQ(1, row_starting(",,GENERIC,,"));
  EXPECT_EQ(1, row_starting(",,,GENERIC,"));
  EXPECT_EQ(1, row_starting(",QZ7Y_P1,,,"));
}

TEST(DevInfoCli, DiffNamesEditedMembersAndEntriesThatResolveElsewhere) {
  const TempDir dir;
  const std::string shipped = zordev_test::built_share_dir() + "/programmer/zor_dev_info.pcf";
  std::string source = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv");
  // The pcf record that part QZ7Y114R31C6 resolves to, keyed by a name no
  // part has: its parts fall back to their family's record.
  const size_t at = source.find("\n,QZ7Y_P1,");
  ASSERT_NE(std::string::npos, at);
  // The search text is 10 characters long, counting the newline and both commas, and the
  // replacement has the same length.
  source.replace(at, 10, "\n,QZ7Y_PX,");
  zordev_test::write_text(dir.file("edited.csv"), source);
  ASSERT_EQ(0, run_cli("devinfo generate '" + dir.file("edited.csv") + "' '" + dir.file("edited.pcf") + "'").status);

  // The exit status follows the usual diff convention: 0 for equal databases, 1 for differences
  // and 2 when a file cannot be used. The first file is the old side, the second the new one.
  const CliRun diff = run_cli("devinfo diff '" + shipped + "' '" + dir.file("edited.pcf") + "'");
  EXPECT_EQ(1, diff.status) << diff.err;
  EXPECT_NE(std::string::npos, diff.out.find("removed pcf QZ7Y_P1\n"));
  EXPECT_NE(std::string::npos, diff.out.find("added pcf QZ7Y_PX\n"));
  EXPECT_NE(std::string::npos, diff.out.find("resolves part QZ7Y114R31C6 pcf QZ7Y_P1 \u2192 family "));
  const auto document =
      nlohmann::json::parse(run_cli("devinfo diff '" + shipped + "' '" + dir.file("edited.pcf") + "' --json").out);
  ASSERT_TRUE(document.is_array());
  // Renaming a key takes one record away and adds another, and entries that used it now resolve
  // elsewhere. No record present on both sides has a member edited, so a "changed" row would be
  // wrong here.
  for (const auto& row : document) {
    const std::string change = row.at("change");
    EXPECT_TRUE(change == "added" || change == "removed" || change == "resolves") << row;
  }

  // One member of one record, named exactly.
  source = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv");
  std::vector<std::string> lines = split(source, '\n');
  // lines[2] is the first record, behind the two headings. Its field 23 is
  // jtag_program_initialize_microsec, counting the family key as field 0.
  std::vector<std::string> fields = split(lines[2], ',');
  const std::string before = fields[23];
  fields[23] = "98765";
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i == 0 ? "" : ",") + fields[i];
  source.replace(source.find(lines[2]), lines[2].size(), row);
  zordev_test::write_text(dir.file("member.csv"), source);
  ASSERT_EQ(0, run_cli("devinfo generate '" + dir.file("member.csv") + "' '" + dir.file("member.pcf") + "'").status);
  const CliRun member = run_cli("devinfo diff '" + shipped + "' '" + dir.file("member.pcf") + "'");
  EXPECT_EQ(1, member.status);
  // The output is compared as a whole. An edited record keeps its key and its place, so the table
  // entries that lead to it must not turn up as "resolves" lines.
  EXPECT_EQ("changed family " + fields[0] + ": jtag_program_initialize_microsec " + before + " \u2192 98765\n",
            member.out);

  // A second record of one key: the first is still the record it was, under
  // its new label, and what resolved to it still does.
  source = zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv");
  const std::string other = "\n,xk12_pcf,";
  const size_t other_at = source.find(other);
  ASSERT_NE(std::string::npos, other_at);
  // Two pcf records now carry one name, which the generator accepts. Labels have to be numbered to
  // tell them apart, and this renamed record becomes "#2".
  source.replace(other_at, other.size(), "\n,QZ7Y_P1,");
  zordev_test::write_text(dir.file("twice.csv"), source);
  ASSERT_EQ(0, run_cli("devinfo generate '" + dir.file("twice.csv") + "' '" + dir.file("twice.pcf") + "'").status);
  const CliRun twice = run_cli("devinfo diff '" + shipped + "' '" + dir.file("twice.pcf") + "'");
  EXPECT_EQ(1, twice.status);
  EXPECT_NE(std::string::npos, twice.out.find("removed pcf xk12_pcf\n")) << twice.out;
  EXPECT_NE(std::string::npos, twice.out.find("added pcf QZ7Y_P1 #2\n")) << twice.out;
  // The first QZ7Y_P1 record exists on both sides, so the diff must pair it with itself although
  // its label differs on the new side. Otherwise it would show as removed, or the entries
  // resolving to it as moved.
  EXPECT_EQ(std::string::npos, twice.out.find("removed pcf QZ7Y_P1")) << twice.out;
  EXPECT_EQ(std::string::npos, twice.out.find("\u2192 pcf QZ7Y_P1 #1")) << twice.out;

  EXPECT_EQ(0, run_cli("devinfo diff '" + shipped + "' '" + shipped + "'").status);
  zordev_test::write_text(dir.file("damaged.pcf"), std::string(46, 'Z'));
  EXPECT_EQ(2, run_cli("devinfo diff '" + shipped + "' '" + dir.file("damaged.pcf") + "'").status);
}

TEST(DevInfoCli, DiffSaysWhenAnEntryResolvesToNoRecordOnOneSide) {
  // Family 0 (no family) resolves to the first record keyed by no family:
  // in the shipped database the generic device's. With every record keyed
  // by a family (the other keys made second QZSERIES records) it resolves to
  // none.
  const TempDir dir;
  const std::string shipped = zordev_test::built_share_dir() + "/programmer/zor_dev_info.pcf";
  const std::vector<std::string> lines =
      split(zordev_test::read_text(std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv"), '\n');
  std::string source;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> fields = split(lines[i], ',');
    // The index skips the headings and the size test skips the empty line at the end. A row
    // without a family has one of the other keys; it gets a family and loses those keys, so the
    // row count stays 78.
    if (i >= 2 && fields.size() > 4 && fields[0].empty()) {
      fields[0] = "QZSERIES";
      fields[1] = fields[2] = fields[3] = "";
    }
    std::string row;
    for (size_t f = 0; f < fields.size(); ++f) row += (f == 0 ? "" : ",") + fields[f];
    // The last piece gets no newline. For a source that ends in one, that piece is empty and the
    // newline before it has already been written, so the ending comes out unchanged.
    source += row + (i + 1 < lines.size() ? "\n" : "");
  }
  zordev_test::write_text(dir.file("families.csv"), source);
  ASSERT_EQ(0, run_cli("devinfo generate '" + dir.file("families.csv") + "' '" + dir.file("families.pcf") + "'").status);

  const CliRun forward = run_cli("devinfo diff '" + shipped + "' '" + dir.file("families.pcf") + "'");
  EXPECT_EQ(1, forward.status) << forward.err;
  // The side without a record is written as the word none. Swapping the two files must swap the
  // sides of the arrow, which the run below checks.
  EXPECT_NE(std::string::npos, forward.out.find("\nresolves family 0 device GENERIC \u2192 none\n")) << forward.out;
  const CliRun back = run_cli("devinfo diff '" + dir.file("families.pcf") + "' '" + shipped + "'");
  EXPECT_NE(std::string::npos, back.out.find("\nresolves family 0 none \u2192 device GENERIC\n")) << back.out;
  const auto document =
      nlohmann::json::parse(run_cli("devinfo diff '" + shipped + "' '" + dir.file("families.pcf") + "' --json").out);
  const auto row = std::find_if(document.begin(), document.end(), [](const nlohmann::json& each) {
    return each.at("change") == "resolves" && each.at("record") == "family 0";
  });
  ASSERT_NE(document.end(), row);
  EXPECT_EQ("device GENERIC", row->at("old"));
  EXPECT_EQ("none", row->at("new"));
}

TEST(DevInfoCli, ABadSourceEndsWithTheReportAndNoTarget) {
  const TempDir dir;
  DevInfoCsv csv = DevInfoCsv::standard();
  // A source must hold exactly 78 rows. Taking one away leaves 77, and the failed count check ends
  // the run with status 2 before a target file appears.
  csv.rows.pop_back();
  zordev_test::write_text(dir.file("dev_info.csv"), csv.text());
  const CliRun run = run_cli("devinfo generate '" + dir.file("dev_info.csv") + "' '" + dir.file("out.pcf") + "'");
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(0u, run.err.find("zordev: internal error: device_count == TOTAL_DATABASE_DEVICE (zordev_dev_info_manager:"))
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.pcf")));

  // A damaged compiled file, through show: its header is right, its payload
  // does not inflate.
  std::filesystem::create_directories(dir.path() / "db" / "programmer");
  // The length is given because the text holds zero bytes, at the first of which a plain C string
  // would end: 40 characters, 4 bytes that start with 0x10, 7 of "garbage" and 2 zeros make 53.
  zordev_test::write_text(dir.file("db/programmer/zor_dev_info.pcf"),
                          std::string("ZORIO_DM6d91639bb2165ce50a6e050711c1137f\x10\0\0\0garbage\0\0", 53));
  const CliRun show = run_cli("--db-dir '" + dir.file("db") + "' devinfo show --family 1");
  EXPECT_EQ(2, show.status);
  // The condition named is the one on the inflate call, which shows that the checks on the header
  // passed first and that the payload was what failed.
  EXPECT_EQ(0u, show.err.find("zordev: internal error: zlib_uncompress(decompressed_data, &new_dcmp_size, data, "
                              "decompressed_count) == ZLIB_OK (zordev_dev_info_manager:"))
      << show.err;
}

// An empty key is refused with status 64 like a missing option, not looked up and answered with 1
// like an unknown name. The quotes in the command keep the empty argument alive through the shell.
TEST(DevInfoCli, AnEmptyKeyIsAUsageError) {
  for (const char* option : {"--part", "--family", "--device"}) {
    SCOPED_TRACE(option);
    const CliRun run = run_cli(std::string("devinfo show ") + option + " ''");
    EXPECT_EQ(64, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("empty")) << run.err;
  }
}

// Both generate commands check their paths before the library runs.
TEST(GenerateCli, RefusesASourceThatIsTheTargetOrCannotBeRead) {
  // The same checks run for both command groups, each on a copy of its shipped source in a fresh
  // directory, so the files of one group cannot influence the other.
  const struct {
    const char* group;
    const char* shipped;
  } commands[] = {{"devinfo", "dev_info.csv"}, {"flash", "flash_info.csv"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.group);
    const TempDir dir;
    const std::string source = dir.file("source.csv");
    std::filesystem::copy_file(std::string(ZORDEV_SOURCE_DIR) + "/data/" + command.shipped, source);
    const std::vector<BYTE> original = zordev_test::read_file(source);
    // The link's target is relative and is resolved from the directory that holds the link, so it
    // points at the copy in the same directory whatever the working directory is.
    std::filesystem::create_symlink("source.csv", dir.file("link.csv"));
    const auto generate = [&](const std::string& from, const std::string& to) {
      return run_cli(std::string(command.group) + " generate '" + from + "' '" + to + "'");
    };
    // The four pairs name one file in different ways: the same path twice, the same path spelled
    // with "./", a link as the target and a link as the source. Comparing the path strings would
    // catch just the first.
    for (const auto& [from, to] : {std::pair{source, source}, std::pair{source, dir.file("./source.csv")},
                                   std::pair{source, dir.file("link.csv")}, std::pair{dir.file("link.csv"), source}}) {
      SCOPED_TRACE(from + " -> " + to);
      const CliRun same = generate(from, to);
      EXPECT_EQ(64, same.status);
      EXPECT_NE(std::string::npos, same.err.find("is the source")) << same.err;
      // Besides the refusal, the source must keep its bytes and the link must still be a link:
      // opening the target for writing would empty the source, and replacing it could turn the
      // link into a plain file.
      EXPECT_EQ(original, zordev_test::read_file(source));
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.csv")));
    }
    // Each case fails in its own way: a path that does not exist, a directory, and a device.
    // /dev/zero can be opened and read but has no end, so it has to be turned away by its file
    // type before reading starts.
    const struct {
      std::string source;
      const char* reason;
    } unreadable[] = {{dir.file("missing.csv"), "No such file or directory"},
                      {dir.path().string(), "Is a directory"},
                      {"/dev/zero", "not a regular file"}};
    for (const auto& c : unreadable) {
      SCOPED_TRACE(c.source);
      const CliRun run = generate(c.source, dir.file("out.pcf"));
      EXPECT_EQ(2, run.status);
      // The message is compared in full, so nothing else may be written to stderr. An unreadable
      // source gives status 2, unlike the 64 for a source that is also the target.
      EXPECT_EQ("zordev: cannot read " + c.source + ": " + c.reason + "\n", run.err);
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.pcf")));
    }
  }
}

TEST(DevInfoCli, GenerateWithoutThePartsListWarnsAndNamesIt) {
  const TempDir dir;
  // The suite directory exists but is empty, so the suite root is accepted and the parts list
  // below it is what cannot be read.
  std::filesystem::create_directories(dir.path() / "suite");
  const std::string source = std::string(ZORDEV_SOURCE_DIR) + "/data/dev_info.csv";
  const CliRun without = run_cli("--suite-root '" + dir.file("suite") + "' devinfo generate '" + source + "' '" +
                                 dir.file("out.pcf") + "'");
  EXPECT_EQ(0, without.status) << without.err;
  EXPECT_NE(std::string::npos,
            without.err.find("zordev: warning: no parts list (cannot read " + dir.file("suite") +
                             "/h/zor_parts.txt: No such file or directory)"))
      << without.err;
  // The same source without --suite-root is the counterpart: the parts list is found and no
  // warning appears. It shows that the warning above comes from the suite directory and not from
  // the source.
  const CliRun with = run_cli("devinfo generate '" + source + "' '" + dir.file("out.pcf") + "'");
  EXPECT_EQ(0, with.status) << with.err;
  EXPECT_EQ(std::string::npos, with.err.find("warning")) << with.err;
}

}  // namespace

#endif  // !_WIN32
