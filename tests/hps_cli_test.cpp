// zordev ini and zordev hps: the CLI on a settings file of its own. The tool
// and its libraries are copied into a temporary tree, so zor_flash.ini (which
// lives beside the library) is the test's and not the build tree's.
#if !defined(_WIN32)
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/ini/ini_fixture.h"
#include "test_support.h"
#include "zordev/host/host_fio.h"
#include "zordev/zordev_hps_mgr.h"

namespace {

using zordev_ini_test::bytes_of;
using zordev_ini_test::operator+;
using zordev_ini_test::spi_image;
using zordev_test::CliRun;

// Drives the command-line tool as a separate process and checks its exit status, both output
// streams and the bytes of the settings file. The tests mostly build a section file in the scratch
// directory, load it with `ini write` or grow it with `hps ... add`, then read the result back
// through `list`, a text format or the raw file. User-defined records come before the built-in
// ones, so low indexes address what a test stored. Expected statuses are 0 for success, 1 for
// refused or absent data, 2 for a file or lock failure and 64 for a bad command line or input that
// ends early.
class HpsCliTest : public testing::Test {
 protected:
  HpsCliTest() : m_tool(zordev_test::copy_tool_tree(m_tree.path())) {}

  std::string tool() const { return (m_tree.path() / "bin" / "zordev").string(); }

  // Runs the copied CLI with `input` on its standard input.
  CliRun run(const std::string& arguments, const std::string& input = "") const {
    // The third argument is shell text placed before the command. It stays empty here, and tests
    // that need a time limit, a variable or a ulimit call run_tool directly.
    return zordev_test::run_tool(tool(), arguments, "", input);
  }

  // Goes through the CLI's own JSON output, so a record counts as stored only when a new process
  // can read it back. The status check is an EXPECT because gtest's ASSERT macros need a function
  // returning void. If the output is not JSON, parse throws and gtest reports the test as failed.
  nlohmann::json list(const std::string& kind) const {
    const CliRun listed = run("hps " + kind + " --json");
    EXPECT_EQ(0, listed.status) << listed.err;
    return nlohmann::json::parse(listed.out);
  }

  // The lock file is this path with ".lock" appended, so it lies in the same lib directory of the
  // copied tree.
  std::string ini_path() const { return (m_tree.path() / "lib" / "zor_flash.ini").string(); }
  // Scratch files lie outside the copied tree, so they do not show up when a test lists the lib
  // directory.
  std::string scratch(const std::string& name) const { return m_io.file(name); }

 private:
  // Must stay declared before m_tool: members are initialized in declaration order, and the
  // initializer of m_tool uses the path of this directory.
  zordev_test::TempDir m_tree;
  zordev_test::TempDir m_io;
  std::string m_tool;
};

TEST_F(HpsCliTest, WrittenSpiSectionIsListedBeforeTheBuiltins) {
  const std::string image = scratch("section.bin");
  // A section is its tag followed directly by the record images, with no count or separator
  // between them.
  const std::vector<BYTE> section = bytes_of(ZORDEV_HPS_SPI_INI_TAG) + spi_image(zordev_ini_test::kFirstUserSpi) +
                                    spi_image(zordev_ini_test::kSecondUserSpi);
  zordev_test::write_file(image, section);
  const CliRun written = run("ini write hps-spi '" + image + "'");
  ASSERT_EQ(0, written.status) << written.err;

  const nlohmann::json records = list("spi");
  // 2 user-defined records plus 27 built-in ones. The same 27 are left at the end of the test,
  // once the section is removed.
  ASSERT_EQ(29u, records.size());
  EXPECT_EQ("QZF128", records[0].at("name"));
  EXPECT_EQ("QZF256D", records[1].at("name"));
  // Packed first byte lowest: 0x4019C2 stands for the answer C2 19 40.
  EXPECT_EQ(0x4019C2, records[1].at("siid"));
  EXPECT_EQ(false, records[1].at("speed_mode"));
  EXPECT_EQ(true, records[1].at("user_defined"));
  EXPECT_EQ("QSPI_64", records[2].at("name"));
  EXPECT_EQ(false, records[2].at("user_defined"));
  EXPECT_EQ("GIGADEVICE", records[28].at("manufacturer"));

  // The table: a header, then one line per record, user-defined ones marked.
  const CliRun table = run("hps spi");
  // Comparing find with 0 demands that the output starts with this text, not merely that it
  // contains it.
  EXPECT_EQ(0u, table.out.find("slot  maker"));
  // 1 header line and 29 records give 30 line ends.
  EXPECT_EQ(30u, zordev_test::count_of(table.out, "\n"));
  EXPECT_NE(std::string::npos, table.out.find(" QZF256D "));
  EXPECT_EQ(2u, zordev_test::count_of(table.out, " user\n"));
  // kv: one block per record, flags as 0 or 1, the silicon ID as the bytes
  // an answer gives (0x1840EF is EF 40 18), masks and opcodes in hex.
  const CliRun plain = run("hps spi --format kv");
  EXPECT_EQ(0u, plain.out.find("siid = EF 40 18\nmask = 0xFFFFFF\next_siid = 0x0\n"));
  // The blank line stands between blocks, so 29 records show 28 of these joints. The first block
  // has nothing before it and is covered by the check above.
  EXPECT_EQ(28u, zordev_test::count_of(plain.out, "\n\nsiid = "));
  EXPECT_NE(std::string::npos, plain.out.find("name = QZF256D\n"));
  EXPECT_NE(std::string::npos, plain.out.find("speed_mode = 1\n"));

  // The section reads back as written; the others are absent.
  const CliRun read = run("ini read hps-spi '" + scratch("out.bin") + "'");
  EXPECT_EQ(0, read.status) << read.err;
  EXPECT_EQ(section, zordev_test::read_file(scratch("out.bin")));
  // Without an output path the section is printed as a hex dump, and the section name is accepted
  // in capitals too.
  EXPECT_EQ(0u, run("ini read HPS-SPI").out.find("00000000  39 30 39 35"));
  // A section name that is known but has no data gives 1, while a name that is no section, such as
  // "flash", gives 64.
  const CliRun no_nand = run("ini read hps-nand");
  EXPECT_EQ(1, no_nand.status);
  EXPECT_NE(std::string::npos, no_nand.err.find("no HPS NAND section")) << no_nand.err;
  EXPECT_EQ(64, run("ini read flash").status);

  ASSERT_EQ(0, run("ini remove hps-spi").status);
  EXPECT_EQ(27u, list("spi").size());
}

TEST_F(HpsCliTest, AddFromArgumentsKeepsTheRecordsThere) {
  zordev_test::write_file(scratch("two.bin"), bytes_of(ZORDEV_HPS_SPI_INI_TAG) +
                                                  spi_image(zordev_ini_test::kFirstUserSpi) +
                                                  spi_image(zordev_ini_test::kSecondUserSpi));
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("two.bin") + "'").status);
  // A complete set of key=value arguments leaves nothing to ask, so no standard input is needed.
  // The inner quotes keep the space in "MAKER C" within one shell argument.
  const CliRun added = run(
      "hps spi add siid=C22019 mask=FFFFFF ext_siid=0 ext_mask=0 'manufacturer=MAKER C' name=QZF64 "
      "flash_bit_size=64 sector_byte_size=4 page_byte_size=256 bulk_erase_time=30 bulk_erase_interval_wait_time=2 "
      "sector_erase_time=1 page_program_time=1500 program_time=1 die_size=1 speed_mode=y byte4_se_opcode=DC "
      "byte4_pp_opcode=12 byte4_read_opcode=13");
  ASSERT_EQ(0, added.status) << added.err << added.out;

  const nlohmann::json records = list("spi");
  ASSERT_EQ(30u, records.size());
  EXPECT_EQ("QZF128", records[0].at("name"));
  EXPECT_EQ("QZF256D", records[1].at("name"));
  // Index 2 shows that the new record went behind the two already stored and still ahead of the
  // built-in ones, which now begin at index 3.
  const nlohmann::json& record = records[2];
  EXPECT_EQ(true, record.at("user_defined"));
  // The answer C2 20 19 as the HPS packs it, first byte lowest.
  EXPECT_EQ(0x1920C2, record.at("siid"));
  EXPECT_EQ("MAKER C", record.at("manufacturer"));
  // Sizes are entered in the unit of the question and stored in base units: 64 becomes 67108864
  // bits, and the sector size 4 becomes 4096 bytes.
  EXPECT_EQ(64ull << 20, record.at("flash_bit_size"));  // Mbit
  EXPECT_EQ(4 << 10, record.at("sector_byte_size"));    // Kbyte
  EXPECT_EQ(true, record.at("speed_mode"));
  EXPECT_EQ(0xDC, record.at("byte4_se_opcode"));
  EXPECT_EQ("QSPI_64", records[3].at("name"));
}

// A name with a control byte would split the lists that show it: refused as
// the generators refuse it, naming the key; the answer asked for instead is
// taken, and with no answer the run ends refused and writes nothing.
TEST_F(HpsCliTest, AddRefusesControlBytesInANameNamingTheKey) {
  const std::string others =
      " siid=C22019 mask=FFFFFF ext_siid=0 ext_mask=0 name=QZF64 flash_bit_size=64 sector_byte_size=4 "
      "page_byte_size=256 bulk_erase_time=30 bulk_erase_interval_wait_time=2 sector_erase_time=1 "
      "page_program_time=1500 program_time=1 die_size=1 speed_mode=y byte4_se_opcode=DC byte4_pp_opcode=12 "
      "byte4_read_opcode=13";
  // The shell is sh: printf makes the bytes.
  const std::string escape = "hps spi add \"$(printf 'manufacturer=MAKER\\033[2J')\"" + others;
  const CliRun refused = run(escape);
  EXPECT_EQ(1, refused.status);
  // The refusal appears on standard output as part of the dialogue and again on standard error as
  // the reason for ending. Both show the byte as the text \x1B, so the message itself sends no
  // control byte to a terminal.
  EXPECT_NE(std::string::npos,
            refused.out.find("Invalid input: manufacturer: 'MAKER\\x1B[2J' is not text without control characters, "
                             "not empty\n"))
      << refused.out;
  EXPECT_TRUE(refused.err.ends_with("zordev: refused: manufacturer: 'MAKER\\x1B[2J' is not text without control "
                                    "characters, not empty\n"))
      << refused.err;
  // No settings file existed before this run, so its absence proves that a refused add does not
  // even create an empty one.
  EXPECT_FALSE(std::filesystem::exists(ini_path()));
  // Carriage return, DEL (octal 177) and 0x01: the rule covers control bytes at both ends of the
  // ASCII range, not just ESC.
  for (const char* byte : {"\\r", "\\177", "\\001"}) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(1, run("hps spi add \"$(printf 'manufacturer=A" + std::string(byte) + "B')\"" + others).status);
  }
  EXPECT_FALSE(std::filesystem::exists(ini_path()));

  // The same refused argument, but now with a line on standard input. That line replaces only the
  // manufacturer, and the other arguments are kept.
  const CliRun answered = run(escape, "MAKER\n");
  ASSERT_EQ(0, answered.status) << answered.err;
  EXPECT_EQ("MAKER", list("spi")[0].at("manufacturer"));
}

TEST_F(HpsCliTest, AddAsksAgainUntilAnAnswerIsAccepted) {
  // Manufacturer 0 and FF, then a density that is no power of two.
  const CliRun added = run("hps nand add", "0\nFF\n2C\nDC\n3\n512\n");
  ASSERT_EQ(0, added.status) << added.err;
  EXPECT_NE(std::string::npos, added.out.find("Manufacturer ID (hex) [Cannot be all 0's or all 1's]: "));
  // Each refusal names the rule the answer broke.
  EXPECT_NE(std::string::npos, added.out.find("Invalid input: '0' is not 1 to FE (hex)\n"));
  EXPECT_NE(std::string::npos, added.out.find("Invalid input: 'FF' is not 1 to FE (hex)\n"));
  EXPECT_NE(std::string::npos, added.out.find("Memory Density [1 - 64k MByte]: "));
  EXPECT_NE(std::string::npos, added.out.find("Invalid input: '3' is not a power of two from 1 to 65536 (MByte)\n"));
  // The full path of the file it wrote.
  EXPECT_NE(std::string::npos, added.out.find("added the record to the HPS NAND section of " + ini_path() + "\n"));

  const nlohmann::json records = list("nand");
  // The new record plus 10 built-in NAND records.
  ASSERT_EQ(11u, records.size());
  EXPECT_EQ(0x2C, records[0].at("manufacturer_id"));
  EXPECT_EQ(0xDC, records[0].at("device_id"));
  // 512 MByte is stored as 536870912 bytes.
  EXPECT_EQ(512ull << 20, records[0].at("flash_byte_size"));
  EXPECT_EQ(true, records[0].at("user_defined"));

  // A rejected argument is asked for again.
  const CliRun asked = run("hps nand add manufacturer_id=98 device_id=ZZ flash_byte_size=1024", "D3\n");
  ASSERT_EQ(0, asked.status) << asked.err;
  EXPECT_NE(std::string::npos, asked.out.find("Invalid input: device_id: 'ZZ' is not 1 to FE (hex)\n"));
  const nlohmann::json again = list("nand");
  ASSERT_EQ(12u, again.size());
  EXPECT_EQ(0xD3, again[1].at("device_id"));
  EXPECT_EQ(1024ull << 20, again[1].at("flash_byte_size"));

  // The SPI record's questions likewise.
  const CliRun spi = run(
      "hps spi add siid=C22019 mask=FFFFFF ext_siid=0 ext_mask=0 manufacturer=MAKER name=QZF64 flash_bit_size=64 "
      "sector_byte_size=4 page_byte_size=256 bulk_erase_time=30 bulk_erase_interval_wait_time=2 sector_erase_time=1 "
      "page_program_time=1500 program_time=1 die_size=1 speed_mode=maybe byte4_se_opcode=DC byte4_pp_opcode=12 "
      "byte4_read_opcode=13",
      "y\n");
  ASSERT_EQ(0, spi.status) << spi.err;
  EXPECT_NE(std::string::npos, spi.out.find("Speed Mode [Y/N]: ")) << spi.out;
  // This is the first SPI record stored in this test, so it is at index 0, and the answer y has
  // replaced the refused "maybe".
  EXPECT_EQ(true, list("spi")[0].at("speed_mode"));
}

// The silicon ID is the flash's answer in any form every command reads,
// packed first byte lowest; the list prints it back in one of them.
TEST_F(HpsCliTest, TheSiliconIdIsReadAsIdentificationBytes) {
  const std::string rest =
      " mask=FFFFFF ext_siid=0 ext_mask=0 manufacturer=MAKER name=QZF64 flash_bit_size=64 sector_byte_size=4 "
      "page_byte_size=256 bulk_erase_time=30 bulk_erase_interval_wait_time=2 sector_erase_time=1 "
      "page_program_time=1500 program_time=1 die_size=1 speed_mode=y byte4_se_opcode=DC byte4_pp_opcode=12 "
      "byte4_read_opcode=13";
  // The form with spaces carries its own single quotes so that the shell passes it as one
  // argument.
  const char* forms[] = {"EF,40,18", "'EF 40 18'", "EF4018", "0xEF4018", "ef:40:18", "EF-40-18"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    ASSERT_EQ(0, run(std::string("hps spi add siid=") + form + rest).status);
  }
  const nlohmann::json records = list("spi");
  // The six adds fill indexes 0 to 5 in order. Each must have packed to 0xEF + (0x40 << 8) + (0x18
  // << 16) = 0x1840EF, whatever separators were typed.
  for (size_t i = 0; i < std::size(forms); ++i) EXPECT_EQ(0x1840EF, records[i].at("siid"));
  const std::string table = run("hps spi").out;
  EXPECT_NE(std::string::npos, table.find(" EF 40 18 "));
  // The packed number must not leak into the table, where its reversed byte order would be misread
  // as the flash's answer.
  EXPECT_EQ(std::string::npos, table.find("1840EF"));
  // Refused, and no answer follows: the run ends refused.
  EXPECT_EQ(1, run("hps spi add siid=EF,40,18,00,00" + rest).status);
  // An ID of nothing but ones is refused, as is the five-byte one above.
  EXPECT_EQ(1, run("hps spi add siid=FF,FF,FF" + rest).status);
}

TEST_F(HpsCliTest, AddThatCannotFinishChangesNothing) {
  // Stores one valid record first, so that the comparisons below have a file to protect and do not
  // pass merely because none exists.
  ASSERT_EQ(0, run("hps nand add manufacturer_id=2C device_id=DA flash_byte_size=256").status);
  const std::vector<BYTE> before = zordev_test::read_file(ini_path());

  // F1 answers the device ID, then the density question finds no more input. The two values
  // already collected must not be stored as a partial record.
  EXPECT_EQ(64, run("hps nand add manufacturer_id=2C", "F1\n").status);  // input ends
  EXPECT_EQ(64, run("hps nand add vendor=2C").status);
  EXPECT_EQ(before, zordev_test::read_file(ini_path()));

  // A section that is not a list of whole records is not appended to.
  zordev_test::write_file(scratch("foreign.bin"), bytes_of(ZORDEV_HPS_NAND_INI_TAG) + bytes_of("xyz"));
  ASSERT_EQ(0, run("ini write hps-nand '" + scratch("foreign.bin") + "'").status);
  const std::vector<BYTE> foreign = zordev_test::read_file(ini_path());
  const CliRun refused = run("hps nand add manufacturer_id=2C device_id=DA flash_byte_size=256");
  EXPECT_EQ(2, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find("not changed"));
  EXPECT_EQ(foreign, zordev_test::read_file(ini_path()));
}

TEST_F(HpsCliTest, CsvAndMarkdownQuoteWhatTheirSyntaxUses) {
  zordev_ini_test::SpiValues spi = zordev_ini_test::kFirstUserSpi;
  // One name with a comma, double quotes and a pipe exercises the quoting rules of both formats.
  spi.name = "Q,\"Z\"|1";
  zordev_test::write_file(scratch("spi.bin"), bytes_of(ZORDEV_HPS_SPI_INI_TAG) + spi_image(spi));
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("spi.bin") + "'").status);

  const CliRun csv = run("hps spi --format csv");
  ASSERT_EQ(0, csv.status) << csv.err;
  EXPECT_EQ(0u, csv.out.find("siid,mask,ext_siid,ext_mask,manufacturer,name,"));
  // The comma and quotes force the field into quotes with the inner ones doubled, while the pipe
  // stays as it is. Numbers are plain decimal here: 1589487 is 0x1840EF, and 134217728 is 128 <<
  // 20 bits. Lines end in CR LF.
  EXPECT_NE(std::string::npos, csv.out.find("\r\n1589487,0xFFFFFF,0x0,0x0,MAKER A,\"Q,\"\"Z\"\"|1\",134217728,"));
  EXPECT_NE(std::string::npos, csv.out.find(",1\r\n"));  // user_defined, a flag as kv shows it
  const CliRun markdown = run("hps spi --format markdown");
  EXPECT_NE(std::string::npos,
            markdown.out.find("| 0 | MAKER A | Q,\"Z\"\\|1 | EF 40 18 | 16 MiB | 64 KiB | user |\n"));
}

TEST_F(HpsCliTest, SelectPrintsTheDescription) {
  const CliRun selected = run("hps select 0x4BA00477");
  ASSERT_EQ(0, selected.status) << selected.err;
  // The ID was given in hex and comes back in decimal: 0x4BA00477 is 1268778103.
  EXPECT_EQ(0u, selected.out.find("id = 1268778103\nrecord_version = 1\n"));
  EXPECT_NE(std::string::npos, selected.out.find("\nqspi_regs_base = 4285550592\n"));
  size_t lines = 0;
  for (const char c : selected.out) lines += c == '\n';
  // One line per word of the description, so a word left out or printed twice changes the count.
  EXPECT_EQ(ZORDEV_HPS_WORD_COUNT, lines);

  // The ID is accepted in decimal as well; 1268778104 is 0x4BA00478.
  const CliRun json = run("hps select 1268778104 --json");
  ASSERT_EQ(0, json.status) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(0x4BA00478, document.at("id"));
  // A word with all bits set must come out as unsigned 4294967295, not as -1.
  EXPECT_EQ(0xFFFFFFFFu, document.at("gpio0_base"));
  EXPECT_EQ(ZORDEV_HPS_WORD_COUNT, document.size());

  // 7 is a valid number that selects no description, hence 1. 0x1FFFFFFFF needs 33 bits and the
  // last call has no ID at all, so both count as bad command lines.
  EXPECT_EQ(1, run("hps select 7").status);
  EXPECT_EQ(64, run("hps select 0x1FFFFFFFF").status);
  EXPECT_EQ(64, run("hps select").status);
}

TEST_F(HpsCliTest, IniWriteTakesOnlyARegularFileThatReadsWhole) {
  const std::vector<BYTE> section = bytes_of(ZORDEV_HPS_SPI_INI_TAG) + spi_image(zordev_ini_test::kFirstUserSpi);
  zordev_test::write_file(scratch("section.bin"), section);
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("section.bin") + "'").status);
  const std::vector<BYTE> before = zordev_test::read_file(ini_path());

  zordev_test::write_file(scratch("empty.bin"), {});
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
  // tool has to recognize the file type instead of waiting on it.
  ASSERT_EQ(0, ::mkfifo(scratch("pipe").c_str(), 0666));
  // Larger than a section can hold, without a byte on the disk.
  zordev_test::write_file(scratch("huge.bin"), {});
  // Extending the file this way leaves a hole, so only its reported size is large.
  std::filesystem::resize_file(scratch("huge.bin"), 0xFFFFFFFFull - 43);
  // Each case pairs an input with its status and a fragment of the message. The empty file alone
  // gives 64, because the error points to `ini remove` as the command for clearing a section.
  const struct {
    std::string file;
    int status;
    const char* says;
  } cases[] = {
      {scratch("missing.bin"), 2, "cannot read"}, {scratch(""), 2, "Is a directory"},
      {"/dev/zero", 2, "not a regular file"},     {scratch("pipe"), 2, "not a regular file"},
      {scratch("huge.bin"), 2, "larger than"},    {scratch("empty.bin"), 64, "ini remove"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CliRun written = run("ini write hps-spi '" + c.file + "'");
    EXPECT_EQ(c.status, written.status);
    EXPECT_NE(std::string::npos, written.err.find(c.says)) << written.err;
    // Checked after every case, so the trace names the input that altered the file.
    EXPECT_EQ(before, zordev_test::read_file(ini_path()));
  }
  EXPECT_EQ(28u, list("spi").size());
}

TEST_F(HpsCliTest, IniWriteNeverTakesTheSettingsFileForASection) {
  zordev_test::write_file(scratch("section.bin"), bytes_of(ZORDEV_HPS_SPI_INI_TAG) + spi_image(zordev_ini_test::kFirstUserSpi));
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("section.bin") + "'").status);
  const std::vector<BYTE> settings = zordev_test::read_file(ini_path());
  // The link has another name and directory but leads to the same file, so comparing path strings
  // would not catch it.
  std::filesystem::create_symlink(ini_path(), scratch("settings-link"));
  for (const std::string& file : {ini_path(), scratch("settings-link")}) {
    SCOPED_TRACE(file);
    const CliRun written = run("ini write hps-spi '" + file + "'");
    EXPECT_EQ(64, written.status);
    EXPECT_NE(std::string::npos, written.err.find("is the settings file")) << written.err;
    EXPECT_EQ(settings, zordev_test::read_file(ini_path()));
  }
  EXPECT_EQ(28u, list("spi").size());
}

TEST_F(HpsCliTest, RemovingTheLastSectionLeavesNothingThatALaterWriteCallsDamaged) {
  zordev_test::write_file(scratch("section.bin"), bytes_of(ZORDEV_HPS_SPI_INI_TAG) + spi_image(zordev_ini_test::kFirstUserSpi));
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("section.bin") + "'").status);
  ASSERT_EQ(0, run("ini remove hps-spi").status);
  // The content still carries the SPI tag; `ini write` takes it for the NAND section all the same,
  // and this test needs only some bytes to store.
  const CliRun written = run("ini write hps-nand '" + scratch("section.bin") + "'");
  EXPECT_EQ(0, written.status);
  // An empty error stream means no damage warning: what the removal left behind must pass the
  // check made by the next write.
  EXPECT_EQ("", written.err);
  std::vector<std::string> settings_files;
  // Filtering by prefix also catches kept copies such as zor_flash.ini.damaged-*, so the exact
  // list below proves that none was made.
  for (const std::string& name : zordev_test::directory_entries(std::filesystem::path(ini_path()).parent_path()))
    if (name.starts_with("zor_flash.ini")) settings_files.push_back(name);
  EXPECT_EQ((std::vector<std::string>{"zor_flash.ini", "zor_flash.ini.lock"}), settings_files);
}

TEST_F(HpsCliTest, AWriterWaitsABoundedTimeForTheLockAndSaysSo) {
  zordev_test::write_file(scratch("section.bin"), bytes_of(ZORDEV_HPS_SPI_INI_TAG) + spi_image(zordev_ini_test::kFirstUserSpi));
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("section.bin") + "'").status);
  const std::vector<BYTE> settings = zordev_test::read_file(ini_path());
  const std::string lock_file = ini_path() + ".lock";
  // `timeout` ends a writer that would wait for ever.
  const auto write = [&](const std::string& options, const std::string& environment = "") {
    return zordev_test::run_tool(tool(), options + " ini write hps-nand '" + scratch("section.bin") + "'",
                                 environment + " timeout 60");
  };
  const std::string add = "hps spi add siid=C22019 mask=FFFFFF ext_siid=0 ext_mask=0 manufacturer=MAKER name=HELD "
                          "flash_bit_size=64 sector_byte_size=4 page_byte_size=256 bulk_erase_time=30 "
                          "bulk_erase_interval_wait_time=2 sector_erase_time=1 page_program_time=1500 program_time=1 "
                          "die_size=1 speed_mode=y byte4_se_opcode=DC byte4_pp_opcode=12 byte4_read_opcode=13";
  {
    // The test process itself holds the lock, so the child is a real competitor. The enclosing
    // braces end the hold before the checks that follow.
    const FIO_FILE_LOCK held(ini_path().c_str());
    ASSERT_TRUE(held.held());
    const std::string timed_out = "timed out after 1.5 s waiting for the lock file " + lock_file;
    const CliRun waited = write("--lock-timeout 1.5");
    EXPECT_EQ(2, waited.status);
    EXPECT_NE(std::string::npos, waited.err.find("zordev: waiting for the lock file " + lock_file)) << waited.err;
    EXPECT_NE(std::string::npos, waited.err.find(timed_out)) << waited.err;
    // The setting gives the bound too; below a second nothing is said of
    // the wait.
    const CliRun short_wait = write("", "ZOR_LOCK_TIMEOUT=0.3");
    EXPECT_EQ(2, short_wait.status);
    EXPECT_EQ(std::string::npos, short_wait.err.find("zordev: waiting")) << short_wait.err;
    EXPECT_NE(std::string::npos, short_wait.err.find("timed out after 0.3 s")) << short_wait.err;
    // `hps spi add` changes the same file and must obey the same bound. Its arguments are
    // complete, so it cannot stop at a question instead.
    const CliRun added = zordev_test::run_tool(tool(), "--lock-timeout 0.3 " + add, "timeout 60");
    EXPECT_EQ(2, added.status);
    EXPECT_NE(std::string::npos, added.err.find("timed out after 0.3 s")) << added.err;
    EXPECT_EQ(settings, zordev_test::read_file(ini_path()));
  }
  // The lock is free again, so 64 comes from the malformed option value and not from a wait.
  EXPECT_EQ(64, write("--lock-timeout soon").status);
  EXPECT_EQ(64, write("--lock-timeout -1").status);

  // A lock file that cannot be opened is never replaced by a lock on the
  // settings file, which every write replaces: exit 2, naming it and why.
  std::filesystem::remove(lock_file);
  // The link leads to a name that does not exist. Following it would create a lock file elsewhere,
  // and two writers could then hold different locks.
  std::filesystem::create_symlink(scratch("nowhere"), lock_file);
  for (const std::string& command : {"ini write hps-nand '" + scratch("section.bin") + "'", add}) {
    SCOPED_TRACE(command);
    const CliRun refused = run(command);
    EXPECT_EQ(2, refused.status);
    EXPECT_NE(std::string::npos,
              refused.err.find("cannot open the lock file " + lock_file + ": it is a symbolic link"))
        << refused.err;
    EXPECT_EQ(settings, zordev_test::read_file(ini_path()));
  }
}

TEST_F(HpsCliTest, AddReadsALineOfBoundedLength) {
  // A stream of zero bytes on stdin: no line end ever comes.
  zordev_test::write_text(scratch("zeros.sh"),
                          zordev_test::memory_bound(2000) + "timeout 60 '" + tool() + "' hps spi add </dev/zero\n");
  // Run from a script because the endless input needs a redirection, which the fixed input string
  // of `run` cannot express. `timeout` ends a tool that would go on reading.
  const CliRun added = zordev_test::run_tool("sh", "'" + scratch("zeros.sh") + "'");
  EXPECT_EQ(64, added.status);
  EXPECT_NE(std::string::npos, added.err.find("zordev: an answer is longer than 4096 bytes; no more input is read\n"))
      << added.err;
  EXPECT_FALSE(std::filesystem::exists(ini_path()));
  // An answer of 4096 bytes is read (and refused: no name is that long), the
  // next line answers again.
  const CliRun long_answer = run("hps spi add siid=C22019", std::string(4096, 'A') + "\n");
  EXPECT_EQ(64, long_answer.status);
  EXPECT_EQ(std::string::npos, long_answer.err.find("longer than")) << long_answer.err;
}

TEST_F(HpsCliTest, IniReadNeverWritesTheSettingsFileAndLeavesAFailedOutAsItWas) {
  // Larger than the 1 KiB that the failing write below may write.
  std::vector<BYTE> section = bytes_of(ZORDEV_HPS_SPI_INI_TAG);
  while (section.size() < 4096) section = section + spi_image(zordev_ini_test::kFirstUserSpi);
  zordev_test::write_file(scratch("section.bin"), section);
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("section.bin") + "'").status);
  const std::vector<BYTE> settings = zordev_test::read_file(ini_path());

  std::filesystem::create_symlink(ini_path(), scratch("settings-link"));
  for (const std::string& out : {ini_path(), scratch("settings-link")}) {
    SCOPED_TRACE(out);
    const CliRun read = run("ini read hps-spi '" + out + "'");
    EXPECT_EQ(64, read.status);
    EXPECT_NE(std::string::npos, read.err.find("is the settings file")) << read.err;
    EXPECT_EQ(settings, zordev_test::read_file(ini_path()));
  }

  // A write that fails half-way (no file may grow past 1 KiB, as on a full
  // disk) leaves OUT as it was.
  zordev_test::write_text(scratch("out.bin"), "earlier");
  // Ignoring SIGXFSZ makes the oversized write fail with an error the tool can report; by default
  // the signal would end the process. The ignored state is inherited by the tool the shell starts.
  const CliRun failed = zordev_test::run_tool(tool(), "ini read hps-spi '" + scratch("out.bin") + "'",
                                              "trap '' XFSZ; ulimit -f 1;");
  EXPECT_EQ(2, failed.status);
  EXPECT_NE(std::string::npos, failed.err.find("cannot write")) << failed.err;
  EXPECT_EQ("earlier", zordev_test::read_text(scratch("out.bin")));

  // The same command without the limit succeeds, so the failure above came from the limit and left
  // nothing that blocks a later write.
  const CliRun read = run("ini read hps-spi '" + scratch("out.bin") + "'");
  EXPECT_EQ(0, read.status) << read.err;
  EXPECT_EQ(section, zordev_test::read_file(scratch("out.bin")));
}

TEST_F(HpsCliTest, ADamagedSettingsFileIsKeptAndADamagedSectionIsTold) {
  // A section that holds the tag and then something else than records.
  zordev_test::write_file(scratch("damaged.bin"), bytes_of(ZORDEV_HPS_SPI_INI_TAG) + bytes_of("\x07garbage"));
  ASSERT_EQ(0, run("ini write hps-spi '" + scratch("damaged.bin") + "'").status);
  const CliRun listed = run("hps spi");
  // Damage in a section is only a warning: the listing still succeeds, and the NAND listing stays
  // silent because its own section is not affected.
  EXPECT_EQ(0, listed.status);
  EXPECT_NE(std::string::npos, listed.err.find("zordev: warning: the HPS SPI section of zor_flash.ini is damaged"))
      << listed.err;
  EXPECT_EQ(std::string::npos, run("hps nand").err.find("warning"));

  // One stray byte makes the whole file fail its check: a write keeps it.
  std::vector<BYTE> settings = zordev_test::read_file(ini_path());
  settings.push_back('x');
  zordev_test::write_file(ini_path(), settings);
  zordev_test::write_file(scratch("sfl.bin"), bytes_of("sfl"));
  const CliRun written = run("ini write sfl '" + scratch("sfl.bin") + "'");
  // The write itself succeeds; the failed file is set aside under a new name instead of being
  // overwritten or blocking the command.
  EXPECT_EQ(0, written.status) << written.err;
  EXPECT_NE(std::string::npos, written.err.find("zordev: warning: zor_flash.ini failed its check; kept as "))
      << written.err;
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ini_path()).parent_path()))
    if (entry.path().filename().string().starts_with("zor_flash.ini.damaged-")) {
      ++kept;
      // The copy has to match byte for byte, including the stray x, so that nothing is lost for a
      // later recovery.
      EXPECT_EQ(settings, zordev_test::read_file(entry.path().string()));
    }
  EXPECT_EQ(1u, kept);
}

TEST_F(HpsCliTest, ConcurrentAddsAllStay) {
  // 8 processes, each adding 10 records one after the other.
  constexpr int kWriters = 8;
  constexpr int kRounds = 10;
  // Each writer is a background subshell, and `wait` without arguments returns 0 whatever the
  // subshells did. A failing add therefore prints "failed", and the check for empty output detects
  // it.
  std::string script = "set -u\nfor writer in $(seq 1 " + std::to_string(kWriters) + "); do\n  (for round in $(seq 1 " +
                       std::to_string(kRounds) + "); do\n    '" + tool() +
                       "' hps spi add siid=C22019 mask=FFFFFF ext_siid=0 ext_mask=0 manufacturer=MAKER "
                       "name=W${writer}R${round} flash_bit_size=64 sector_byte_size=4 page_byte_size=256 "
                       "bulk_erase_time=30 bulk_erase_interval_wait_time=2 sector_erase_time=1 page_program_time=1500 "
                       "program_time=1 die_size=1 speed_mode=y byte4_se_opcode=DC byte4_pp_opcode=12 "
                       "byte4_read_opcode=13 >/dev/null || echo failed\n  done) &\ndone\nwait\n";
  zordev_test::write_text(scratch("adds.sh"), script);
  const CliRun adds = zordev_test::run_tool("bash", "'" + scratch("adds.sh") + "'");
  EXPECT_EQ(0, adds.status) << adds.err;
  EXPECT_EQ("", adds.out);
  const nlohmann::json records = list("spi");
  size_t added = 0;
  for (const auto& record : records) added += record.at("user_defined").get<bool>() ? 1 : 0;
  // 8 * 10 = 80 records. Had two processes read the same old section and each written it back with
  // its own record, the later write would have dropped the other's and the count would fall short.
  EXPECT_EQ(size_t{kWriters * kRounds}, added);
  for (int writer = 1; writer <= kWriters; ++writer)
    for (int round = 1; round <= kRounds; ++round) {
      const std::string name = "W" + std::to_string(writer) + "R" + std::to_string(round);
      const auto named = [&](const nlohmann::json& record) { return record.at("name") == name; };
      // Each name must occur exactly once. Together with the total, this rules out a lost record
      // hidden by a duplicate.
      EXPECT_EQ(1, std::count_if(records.begin(), records.end(), named)) << name;
    }
}

}  // namespace

#endif  // !_WIN32
