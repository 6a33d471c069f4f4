// The Flash Info CSV check and the generation of the compiled flash database.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "fixtures/packed_data.h"
#include "test_support.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using flash_test::csv_header;
using flash_test::csv_row;
using flash_test::FlashProbe;
using flash_test::make_record;
using zordev_test::TempDir;

constexpr const char* kTokenCount = "DWORD(svec.size()) == TOTAL_DATABASE_MEMBER";

// Splits a text into lines without their newlines. The text must end in a newline, since each
// newline gives both the end of one line and the start of the next. Blank lines are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Reverses lines_of: every line gets its newline back, the last one too, so a table can be split,
// changed in one line and put together again.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::string one_record_table() { return csv_header() + csv_row(make_record("N25Q128A", 0x20, 0xBA, 0x18)) + "\n"; }

// gtest builds a new fixture for each test, so no table or target file is carried over. Both
// helpers write the table to the same path, which lets a test call them repeatedly.
class FlashGenerate : public testing::Test {
 protected:
  // Checks the table, returning the data-section size and the record count.
  std::pair<DWORD, DWORD> check(const std::string& table) {
    zordev_test::write_text(m_dir.file("table.csv"), table);
    DWORD count = 0;
    const DWORD size = m_probe.check_flash_file(FIO_PATH(m_dir.file("table.csv")), count);
    return {size, count};
  }
  void generate(const std::string& table) {
    zordev_test::write_text(m_dir.file("table.csv"), table);
    m_probe.generate_flash_database(FIO_PATH(m_dir.file("table.csv")), FIO_PATH(target()));
  }
  std::string target() const { return m_dir.file("zor_flash.pcf"); }

  TempDir m_dir;
  FlashProbe m_probe = flash_test::unloaded();
};

struct TableCase {
  const char* what;
  // Index from 0 into lines_of(): 0 is the kind row, 1 the name row, 8 the record.
  int line;                 // the non-empty line to change
  std::string replacement;  // its new text
  const char* report;       // nullptr: the table passes
};

TEST_F(FlashGenerate, ChecksTheTokenCountOfEachLineRole) {
  // a to z and A to F make 32 tokens, and G and H bring them to 34: one below and one above the 33
  // of a complete line.
  const std::string tokens32 = "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,A,B,C,D,E,F";
  const std::string tokens34 = tokens32 + ",G,H";
  const TableCase cases[] = {
      {"kind row of 32", 0, "STL_STRING " + tokens32.substr(2), kTokenCount},
      {"name row of 34", 1, tokens34, kTokenCount},
      {"line 2 of any length", 2, "x", nullptr},
      {"line 3 of any length", 3, tokens34 + ",more", nullptr},
      {"line 4 of 34", 4, tokens34, kTokenCount},
      {"line 5 of 34", 5, tokens34, kTokenCount},
      {"line 6 of 32", 6, tokens32, kTokenCount},
      {"line 7 of any length", 7, "one", nullptr},
      {"record of 32", 8, tokens32, kTokenCount},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = lines_of(one_record_table());
    lines[c.line] = c.replacement;
    if (c.report)
      EXPECT_REPORT(check(joined(lines)), c.report);
    else
      EXPECT_EQ(1u, check(joined(lines)).second);
  }
}

TEST_F(FlashGenerate, ChecksTheKindAndNameRows) {
  const std::string header = csv_header();
  const std::vector<std::string> lines = lines_of(header);
  const std::string record = csv_row(make_record("N25Q128A", 0x20, 0xBA, 0x18)) + "\n";
  struct KindCase {
    const char* from;
    const char* to;
    const char* report;
  };
  // The first occurrence of each kind in the kind row.
  const KindCase kinds[] = {
      {"STL_STRING", "STRING", "svec.at(i) == \"STL_STRING\""},
      {"bool", "BOOL", "svec.at(i) == \"bool\""},
      {"BYTE", "byte", "svec.at(i) == \"BYTE\""},
      {"DWORD", "Dword", "svec.at(i) == \"DWORD\""},
  };
  for (const KindCase& c : kinds) {
    SCOPED_TRACE(c.from);
    std::vector<std::string> changed = lines;
    // Kinds are compared with their letter case. find() has to hit, because replace() at npos
    // throws std::out_of_range. The row keeps its 33 tokens, so the token count is not what gets
    // reported.
    changed[0].replace(changed[0].find(c.from), std::string(c.from).size(), c.to);
    EXPECT_REPORT(check(joined(changed) + record), c.report);
  }
  std::vector<std::string> upper = lines;
  // Names, unlike kinds, match in any letter case. toupper is undefined for most negative values,
  // hence the step through unsigned char.
  for (char& ch : upper[1]) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(1u, check(joined(upper) + record).second);
  std::vector<std::string> renamed = lines;
  renamed[1].replace(renamed[1].find("die_count"), 9, "dies");
  EXPECT_REPORT(check(joined(renamed) + record), "temp == m_name_list[i]");
}

TEST_F(FlashGenerate, BlankLinesDoNotCountAndAnyDelimiterSplits) {
  std::vector<std::string> lines = lines_of(one_record_table());
  // Tabs, spaces and commas mixed as separators.
  std::string record = lines[8];
  int commas = 0;
  // A record of 33 tokens has 32 commas: the first 10 become tabs, the next 10 spaces, and the
  // last 12 stay.
  for (char& c : record)
    if (c == ',') c = ++commas <= 10 ? '\t' : commas <= 20 ? ' ' : ',';
  // Lines of nothing but spaces, tabs or a carriage return are skipped before the roles are given
  // out, so lines[0] still is the kind row although two blank lines precede it. The explicit
  // length 17 keeps the NUL byte, at which a plain literal would end. The text behind the NUL adds
  // no tokens to the last record.
  const std::string table = "\n   \n" + lines[0] + "\n\t\n" + lines[1] + "\n" + lines[2] + "\n\n" + lines[3] + "\n" +
                            lines[4] + "\n" + lines[5] + "\n \r\n" + lines[6] + "\n" + lines[7] + "\n\n  " + record +
                            "  \n" + lines[8] + std::string("\0trailing garbage", 17) + "\n\n";
  EXPECT_EQ(2u, check(table).second);
}

TEST_F(FlashGenerate, RefusesATableWithoutRecordsOrFile) {
  EXPECT_REPORT(check(csv_header()), "status && device_count > 0");
  DWORD count = 0;
  EXPECT_REPORT(m_probe.check_flash_file(FIO_PATH(m_dir.file("missing.csv")), count), "status && device_count > 0");
}

TEST_F(FlashGenerate, WritesTheExactLayout) {
  ZORDEV_SFL_FLASH_INFO record = make_record("AB", 0x20, 0xBA, 0x18);
  record.manufacturer_name = "MICRON";  // 6
  record.ini = "NONE";                  // 4
  record.asc_voltage = "33";            // 2
  generate(csv_header() + csv_row(record) + "\n");
  const std::vector<BYTE> file = zordev_test::read_file(target());
  // 8 + 32 characters and a 4-byte length make 44 bytes, and two zero bytes close the file, so a
  // size above 46 means that there is a compressed stream in between.
  ASSERT_GT(file.size(), 46u);
  EXPECT_EQ("ZORIO_FM", std::string(file.begin(), file.begin() + 8));
  EXPECT_EQ("e58bc25311bf5303874d34bcafcaa4c1", std::string(file.begin() + 8, file.begin() + 40));
  // The length of the data section before compression, low byte first. 16 is the three leading
  // numbers (12) and the closing END2 (4). 85 is what a record takes besides its letters, END1
  // included. 14 is the letters: 6 + 4 + 2 and 2 for "AB".
  EXPECT_EQ(16u + 85u + 14u, zordev_packed::le32_at(file, 40));
  EXPECT_EQ(0, file[file.size() - 2]);
  EXPECT_EQ(0, file[file.size() - 1]);

  const std::vector<BYTE> section = zordev_packed::payload_of(file);
  ASSERT_EQ(115u, section.size());
  EXPECT_EQ(1u, zordev_packed::le32_at(section, 0));
  EXPECT_EQ(1u, zordev_packed::le32_at(section, 4));
  EXPECT_EQ(33u, zordev_packed::le32_at(section, 8));
  // The first value: text tag, length, bytes.
  EXPECT_EQ((std::vector<BYTE>{2, 6, 'M', 'I', 'C', 'R', 'O', 'N'}),
            std::vector<BYTE>(section.begin() + 12, section.begin() + 20));
  EXPECT_EQ("END1END2", std::string(section.end() - 8, section.end()));
}

// Records far from the end of the data section are read in one block, the
// last ones value by value: both ways give every member as it was stored.
TEST_F(FlashGenerate, StoresEveryMemberAsTheLoaderReadsIt) {
  std::vector<ZORDEV_SFL_FLASH_INFO> records;
  for (BYTE n = 0; n < 24; ++n) {
    ZORDEV_SFL_FLASH_INFO record = make_record("MT25QL02GCB" + std::string(1, char('A' + n)), 0x20, 0xBA, 0x22);
    // The values change from record to record with different periods, so one taken from a
    // neighbour or a wrong offset shows up. For n = 3: 200 times 'd', 0x7FFFFFFD, true, false,
    // 0x23, 0x7F and 1021.
    record.manufacturer_name = std::string(n % 3 == 0 ? 200 : 5, char('a' + n));
    record.device_bit_size = 0x80000000u - n;
    record.flag_status = n % 2 == 1;
    record.half_size = n % 3 == 1;
    record.bottom_value = static_cast<BYTE>(0x20 + n);
    record.protection_mask = static_cast<BYTE>(0x7C ^ n);
    record.program_utime = 1000u + 7u * n;
    record.asc_voltage = n % 4 == 0 ? "1.8" : "3.3";
    records.push_back(record);
  }
  const flash_test::FlashDatabaseDir dir(records);
  FlashProbe loaded(false, 1, false, false);
  ASSERT_EQ(records.size(), loaded.get_flash_count());
  for (size_t slot = 0; slot < records.size(); ++slot) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    flash_test::expect_same_members(records[slot], loaded.get_flash_database()[slot]);
  }
}

TEST_F(FlashGenerate, ValueErrorsEndGenerationWithoutAFile) {
  struct ValueCase {
    const char* what;
    const char* from;
    std::string to;
    const char* report;
  };
  // 256 letters are one more than a length byte can express. 1B and AA would be numbers only with
  // a leading 0x.
  const ValueCase cases[] = {
      {"mixed-case bool", ",FALSE,", ",False,", "string == \"FALSE\" || string == \"TRUE\""},
      {"text beyond a length byte", "MICRON", std::string(256, 'M'), "string.size() <= 255"},
      // A number token that does not convert is refused, never stored as 0.
      {"BYTE that is no number", ",18,", ",1B,", "converted"},
      {"DWORD in hex without 0x", ",170,", ",AA,", "converted"},
      {"negative DWORD", ",170,", ",-1,", "converted"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string table = one_record_table();
    table.replace(table.rfind(c.from), std::string(c.from).size(), c.to);
    // The check counts the record and passes these tables; the errors come out when generation
    // turns the tokens into values.
    EXPECT_EQ(1u, check(table).second);
    EXPECT_REPORT(generate(table), c.report);
    EXPECT_FALSE(std::filesystem::exists(target()));
  }
}

// The one-record table with the record's member `name` set to `value`, and
// the number of the record's line.
std::pair<std::string, size_t> with_member(const std::string& name, const std::string& value) {
  std::vector<std::string> lines = lines_of(one_record_table());
  const size_t record = lines.size() - 1;
  // Splits at commas and keeps empty fields. At the last field comma is npos, and substr cuts the
  // oversized length down to the rest of the line.
  const auto fields_of = [](const std::string& line) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t comma = line.find(',', start);
      fields.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) return fields;
      start = comma + 1;
    }
  };
  const std::vector<std::string> names = fields_of(lines[1]);
  std::vector<std::string> fields = fields_of(lines[record]);
  // The name row and the record list the members in the same order, so the index serves both. An
  // unknown name gives names.size().
  const size_t member = static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  EXPECT_LT(member, fields.size()) << name;
  if (member >= fields.size()) return {"", 0};
  fields[member] = value;
  std::string line;
  // A still empty line marks the first field, which gets no comma before it; that field must
  // therefore not be empty.
  for (const std::string& field : fields) line += (line.empty() ? "" : ",") + field;
  lines[record] = line;
  return {joined(lines), record + 1};
}

TEST_F(FlashGenerate, NumbersTooLargeAndControlBytesAreRefusedWithTheirLineAndMember) {
  struct Case {
    const char* member;
    std::string value;
    const char* report;  // null: accepted
  };
  // 0x115 is 277 and 257 is just past 255; cut to one byte they would turn into 0x15 and 1. A hex
  // escape takes in all hex digits that follow it; R, [ and N end it here.
  const Case cases[] = {
      {"memory_id", "0x115", "value <= width_maximum"},
      {"die_count", "257", "value <= width_maximum"},
      {"die_count", "4294967295", "value <= width_maximum"},
      {"ini", std::string("NONE\x01"), "is_printable(string)"},
      {"manufacturer_name", std::string("MIC\x7FRON"), "is_printable(string)"},
      {"device_name", std::string("N25Q\x1B[0m"), "is_printable(string)"},
      // The largest values that fit, and text in another script, are taken.
      {"memory_id", "0xFF", nullptr},
      {"die_count", "255", nullptr},
      {"manufacturer_name", "MICR\xC3\x93N", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " " + c.value);
    const auto [table, line] = with_member(c.member, c.value);
    if (!c.report) {
      EXPECT_EQ(1u, check(table).second);
      continue;
    }
    // The accepted cases have left the loop body by now, so each capture started is also fetched;
    // gtest allows one capture of stderr at a time.
    testing::internal::CaptureStderr();
    EXPECT_REPORT(check(table), c.report);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("line " + std::to_string(line) + ", member " + c.member + ":")) << said;
    EXPECT_REPORT(generate(table), c.report);
    EXPECT_FALSE(std::filesystem::exists(target()));
  }
}

TEST_F(FlashGenerate, AFailedGenerationLeavesTheOldFile) {
  generate(one_record_table());
  const std::vector<BYTE> before = zordev_test::read_file(target());
  std::string table = one_record_table();
  table.replace(table.rfind(",TRUE,"), 6, ",yes,");
  EXPECT_REPORT(generate(table), "string == \"FALSE\" || string == \"TRUE\"");
  EXPECT_EQ(before, zordev_test::read_file(target()));
}

TEST_F(FlashGenerate, ReportsATargetThatCannotBeWritten) {
  zordev_test::write_text(m_dir.file("table.csv"), one_record_table());
  EXPECT_REPORT(m_probe.generate_flash_database(FIO_PATH(m_dir.file("table.csv")),
                                                FIO_PATH(m_dir.file("no/such/dir/zor_flash.pcf"))),
                "fio_replace_file(target, data, size)");
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "no"));
}

TEST_F(FlashGenerate, StreamKeepsTheFlashRules) {
  std::vector<BYTE> buffer(16);
  BYTE* data = buffer.data();
  const FlashProbe::STREAM_SCOPE scope(m_probe, buffer.data(), DWORD(buffer.size()));
  DWORD index = 0;
  // The refused empty values leave data where it was: the first byte written afterwards lands at
  // the start of the buffer.
  EXPECT_REPORT(m_probe.dump_bool_to_database(&data, index, ""), "string == \"FALSE\" || string == \"TRUE\"");
  EXPECT_REPORT(m_probe.dump_string_to_database(&data, index, ""), "string.size() > 0");
  EXPECT_REPORT(m_probe.dump_value_to_database(&data, index, "", 1), "string.size() > 0");
  // Width 1 takes the low byte, so 511 (0x1FF) is stored as 0xFF behind tag 4 without a report.
  // The four bytes of the next value follow tag 6, lowest first.
  m_probe.dump_value_to_database(&data, index, "511", 1);
  m_probe.dump_value_to_database(&data, index, "0x12345678", 4);
  EXPECT_EQ((std::vector<BYTE>{4, 0xFF, 6, 0x78, 0x56, 0x34, 0x12}), std::vector<BYTE>(buffer.begin(), buffer.begin() + 7));

  // Three starting points in one stream: at 0 a tag that is not DWORD, at 5 one that is not text,
  // at 7 a text of length 0, which has to replace "old" and move the index to 9.
  std::vector<BYTE> stream = {7, 1, 0, 0, 0, 1, 0, 2, 0};
  const FlashProbe::STREAM_SCOPE inner(m_probe, stream.data(), DWORD(stream.size()));
  DWORD read_index = 0;
  DWORD value = 0;
  EXPECT_REPORT(m_probe.get_dword_data(stream.data(), read_index, &value), "type == ZORDEV_MANAGER_DWORD");
  read_index = 5;
  std::string text = "old";
  EXPECT_REPORT(m_probe.get_string_data(stream.data(), read_index, &text), "type == ZORDEV_MANAGER_STRING");
  read_index = 7;
  m_probe.get_string_data(stream.data(), read_index, &text);
  EXPECT_EQ("", text);
  EXPECT_EQ(9u, read_index);
}

// A value the generator would split or refuse makes no CSV at all; the first
// such value is named by its record and member.
TEST(FlashSourceText, RefusesValuesNoRowCanHold) {
  using Text = std::string ZORDEV_SFL_FLASH_INFO::*;
  struct Case {
    Text member;
    std::string text;
    const char* says;
  } cases[] = {
      {&ZORDEV_SFL_FLASH_INFO::device_name, "W25Q 128", "record 1: device_name holds a separator or a control byte"},
      {&ZORDEV_SFL_FLASH_INFO::device_name, "W25Q,128", "record 1: device_name holds a separator or a control byte"},
      {&ZORDEV_SFL_FLASH_INFO::ini, "SFL\tX", "record 1: ini holds a separator or a control byte"},
      {&ZORDEV_SFL_FLASH_INFO::manufacturer_name, "", "record 1: manufacturer_name is empty"},
      {&ZORDEV_SFL_FLASH_INFO::asc_voltage, std::string(256, '3'), "record 1: asc_voltage is longer than 255 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<ZORDEV_SFL_FLASH_INFO> records = {make_record("N25Q064A", 0x20, 0xBA, 0x17),
                                                  make_record("N25Q128A", 0x20, 0xBA, 0x18)};
    records[1].*c.member = c.text;
    std::string error;
    EXPECT_EQ("", ZORDEV_FLASH_MANAGER::source_text(records, error));
    EXPECT_EQ(c.says, error);
    records[0].device_name = "N25Q 064A";
    error.clear();
    EXPECT_EQ("", ZORDEV_FLASH_MANAGER::source_text(records, error));
    EXPECT_EQ("record 0: device_name holds a separator or a control byte", error);
  }
}

}  // namespace
