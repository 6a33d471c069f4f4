// Loading of the compiled flash database: header and stream checks, the
// enabling settings, the default rule, the print mode and the shipped data.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "fixtures/packed_data.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::make_record;
using Bytes = std::vector<BYTE>;

using zordev_packed::kLengthOffset;
using zordev_packed::le32_at;
using zordev_packed::put_le32;

// Loading runs in the constructor, so a temporary is enough to draw its report, and no manager
// stays behind for the next case.
void load() { ZORDEV_FLASH_MANAGER(false, 1, false, false); }

// The names in slot order, which is the order of the file with the disabled records left out.
std::vector<std::string> loaded_names() {
  const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  std::vector<std::string> names;
  for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot)
    names.push_back(manager.get_flash_database()[slot].device_name);
  return names;
}

// Keeps the bytes of a sound file with two records. Each damage works on a copy of them and
// write() puts the result in place of the file, so the cases do not build on each other.
class FlashLoad : public testing::Test {
 protected:
  FlashLoad()
      : m_dir({make_record("N25Q128A", 0x20, 0xBA, 0x18), make_record("MX25L25645G", 0xC2, 0x20, 0x19)}),
        m_file(zordev_test::read_file(m_dir.pcf())) {}
  void write(const Bytes& file) { zordev_test::write_file(m_dir.pcf(), file); }

  // m_file is read from the directory that m_dir sets up, and members are initialised in the order
  // of their declaration, so m_dir has to come first.
  FlashDatabaseDir m_dir;
  Bytes m_file;
};

struct DamageCase {
  const char* what;
  std::function<Bytes(Bytes)> damage;
  const char* report;
};

// Each length check refuses its own damage; CompiledDatabaseSweep sweeps
// every prefix, header byte and trailer byte of the shipped file.
TEST_F(FlashLoad, RefusesADamagedHeader) {
  const auto section_length = [](DWORD delta) {
    return [delta](Bytes file) {
      put_le32(file, kLengthOffset, le32_at(file, kLengthOffset) + delta);
      return file;
    };
  };
  const DamageCase cases[] = {
      {"47 bytes: a one-byte stream",
       [](Bytes file) {
         Bytes head(file.begin(), file.begin() + 47);
         put_le32(head, kLengthOffset, 100);
         return head;
       },
       "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK"},
      {"section length 0", [](Bytes file) { put_le32(file, kLengthOffset, 0); return file; },
       "file_size <= 8 + 32 + 4 + compress_bound(memory_size) + 2"},
      {"a stream longer than any of its section's length",
       [](Bytes file) {
         // 65 bytes: what zlib's bound gives for one byte, and one more.
         put_le32(file, kLengthOffset, 1);
         file.resize(std::max<size_t>(file.size(), 44 + 66 + 2));
         return file;
       },
       "file_size <= 8 + 32 + 4 + compress_bound(memory_size) + 2"},
      {"one byte: the stream as long as zlib's bound allows",
       [](Bytes file) {
         put_le32(file, kLengthOffset, 1);
         file.resize(44 + 65 + 2);
         return file;
       },
       "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK"},
      {"section longer than its stream", section_length(1), "new_dcmp_size == original_count"},
      {"section shorter than its stream", section_length(DWORD(-1)),
       "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.damage(m_file));
    EXPECT_REPORT(load(), c.report);
  }
  std::filesystem::remove(m_dir.pcf());
  EXPECT_REPORT(load(),
                "FIO_FILE_SYSTEM::exists(flash_file.fullpath().c_str()) && "
                "FIO_FILE_SYSTEM::status(flash_file.fullpath().c_str(), &stat_info)");
}

TEST_F(FlashLoad, RefusesADamagedDataSection) {
  const auto head = [](size_t offset, DWORD value) {
    return [offset, value](Bytes section) {
      put_le32(section, offset, value);
      return section;
    };
  };
  // Offsets 0, 4 and 8 hold the version, the record count and the member count. With the record
  // count lowered to 1, the reader looks for END2 after the first record but meets the tag of the
  // second, hence the report about 'E'. Byte 12 is the tag of the first value, a text.
  const DamageCase cases[] = {
      {"version 2", head(0, 2), "Mismatch version between flash file and reader"},
      {"no records", head(4, 0), "m_flash_count > 0 && m_type_count > 0"},
      {"no members", head(8, 0), "m_flash_count > 0 && m_type_count > 0"},
      {"32 members", head(8, 32), "m_type_count == TOTAL_DATABASE_MEMBER"},
      {"more records than the section holds", head(4, 0xFFFFFFFF), "m_flash_count <= (size - 12) / 85"},
      {"fewer records than stored", head(4, 1), "data[index++] == 'E'"},
      {"database end END3",
       [](Bytes section) {
         section.back() = '3';
         return section;
       },
       "data[index++] == '2'"},
      {"a byte tag where a text is",
       [](Bytes section) {
         section[12] = 4;
         return section;
       },
       "type == ZORDEV_MANAGER_STRING"},
  };
  const Bytes section = zordev_packed::payload_of(m_file);
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The damaged section is packed again into a file whose header fits it, so the report comes
    // from the checks of the section.
    write(zordev_packed::with_payload(m_file, c.damage(section)));
    EXPECT_REPORT(load(), c.report);
  }
}

// A record far from the end of the section is read in one block, the last
// ones value by value: a wrong tag in any member, or a bool that is neither
// 0 nor 1, is reported the same either way.
TEST(FlashLoadRecords, RefuseADamagedValueWhereverTheirRecordLies) {
  std::vector<ZORDEV_SFL_FLASH_INFO> records;
  for (char n = 'A'; n <= 'X'; ++n) records.push_back(make_record(std::string("MX25L256") + n, 0xC2, 0x20, 0x19));
  const FlashDatabaseDir dir(records);
  const Bytes file = zordev_test::read_file(dir.pcf());
  const Bytes section = zordev_packed::payload_of(file);
  // Where each value of a record starts, and its tag and payload size.
  struct Value {
    size_t at;
    BYTE tag;
  };
  // Walks one record by the kinds of its members, as text lengths vary. A text takes a tag, a
  // length byte and its letters, a word 3 bytes, a dword 5, the others 2. A text of 6 letters at
  // 12 puts the next value at 20.
  const auto values_from = [&section](size_t at) {
    std::vector<Value> values;
    for (const zordev::flash::MemberKind kind : zordev::flash::kMemberKinds) {
      values.push_back({at, section.at(at)});
      at += kind == zordev::flash::MemberKind::Text    ? 2 + section.at(at + 1)
            : kind == zordev::flash::MemberKind::Word  ? 3
            : kind == zordev::flash::MemberKind::Dword ? 5
                                                       : 2;
    }
    return values;
  };
  // The records are alike but for their names' last letter: all are as long
  // as the first, whose last value is a text and which ends with "END1".
  const size_t kFirstRecord = 12;
  const Value last_value = values_from(kFirstRecord).back();
  // The last value ends after its tag, length byte and letters, and 4 bytes of END1 follow. The
  // last record starts one such size before the 4 bytes of END2 that close the section.
  const size_t record_size = last_value.at + 2 + section.at(last_value.at + 1) + 4 - kFirstRecord;
  const size_t last_record = section.size() - 4 - record_size;
  // Word has no entry: at() would throw for a record that held one.
  const std::map<BYTE, const char*> tag_reports = {
      {ZORDEV_MANAGER_STRING, "type == ZORDEV_MANAGER_STRING"},
      {ZORDEV_MANAGER_BOOL, "type == ZORDEV_MANAGER_BOOL"},
      {ZORDEV_MANAGER_BYTE, "type == ZORDEV_MANAGER_BYTE"},
      {ZORDEV_MANAGER_DWORD, "type == ZORDEV_MANAGER_DWORD"},
  };
  for (const size_t record : {kFirstRecord, last_record}) {
    for (const Value& value : values_from(record)) {
      SCOPED_TRACE(testing::Message() << "record at " << record << ", value at " << value.at);
      Bytes damaged = section;
      // The new tag differs from the right one in either branch, yet is itself the tag of a known
      // kind.
      damaged[value.at] = value.tag == ZORDEV_MANAGER_WORD ? ZORDEV_MANAGER_DWORD : ZORDEV_MANAGER_WORD;
      zordev_test::write_file(dir.pcf(), zordev_packed::with_payload(file, damaged));
      EXPECT_REPORT(load(), tag_reports.at(value.tag));
      if (value.tag != ZORDEV_MANAGER_BOOL) continue;
      // Starts again from the sound section, so that the bool's value is the only damage.
      damaged = section;
      damaged[value.at + 1] = 2;
      zordev_test::write_file(dir.pcf(), zordev_packed::with_payload(file, damaged));
      EXPECT_REPORT(load(), "value == 0 || value == 1");
    }
  }
}

// Whatever the section holds, loading reads nothing outside it: every
// truncation is reported, and every single damaged byte is reported or
// lies in one record, the other loading whole.
TEST_F(FlashLoad, SurvivesEveryTruncationAndDamagedByte) {
  const Bytes section = zordev_packed::payload_of(m_file);
  for (size_t length = 1; length < section.size(); ++length) {
    write(zordev_packed::with_payload(m_file, Bytes(section.begin(), section.begin() + length)));
    EXPECT_THROW(load(), ZorInternalError) << "length " << length;
  }
  const std::vector<std::string> intact = {flash_test::field_text(make_record("N25Q128A", 0x20, 0xBA, 0x18)),
                                           flash_test::field_text(make_record("MX25L25645G", 0xC2, 0x20, 0x19))};
  for (size_t offset = 0; offset < section.size(); ++offset) {
    Bytes damaged = section;
    // XOR with 0xFF flips every bit, so the byte is sure to change whatever it held.
    damaged[offset] ^= 0xFF;
    write(zordev_packed::with_payload(m_file, damaged));
    std::vector<std::string> loaded;
    // Only ZorInternalError counts as a refusal; any other exception leaves the loop and fails the
    // test.
    try {
      const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
      for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot)
        loaded.push_back(flash_test::field_text(manager.get_flash_database()[slot]));
    } catch (const ZorInternalError&) {
      continue;
    }
    const auto whole = [&loaded](const std::string& record) { return std::count(loaded.begin(), loaded.end(), record); };
    EXPECT_LE(loaded.size(), 2u) << "byte " << offset;
    // A damaged letter may load as a changed record, so two records can come out of which one
    // differs; the other has to equal its original.
    EXPECT_GE(whole(intact[0]) + whole(intact[1]), 1) << "byte " << offset;
  }
}

TEST(FlashLoadSettings, RecordsAreEnabledByTheirSetting) {
  ZORDEV_SFL_FLASH_INFO always = make_record("ALWAYS", 0x20, 0xBA, 0x18);
  // The ini text "none" matches in any letter case and needs no setting, while WIDGET waits for
  // ZOR_ALLOW_WIDGET to be switched on.
  always.ini = "none";
  ZORDEV_SFL_FLASH_INFO gated = make_record("GATED", 0x20, 0xBB, 0x19);
  gated.ini = "WIDGET";
  const ZORDEV_SFL_FLASH_INFO last = make_record("LAST", 0xC2, 0x20, 0x18);
  const FlashDatabaseDir dir({always, gated, last});
  // A disabled record leaves no gap: LAST moves up to slot 1.
  EXPECT_EQ((std::vector<std::string>{"ALWAYS", "LAST"}), loaded_names());
  {
    const ScopedSetting on("ZOR_ALLOW_WIDGET", "on");
    EXPECT_EQ((std::vector<std::string>{"ALWAYS", "GATED", "LAST"}), loaded_names());
  }
  const ScopedSetting off("ZOR_ALLOW_WIDGET", "0");
  EXPECT_EQ((std::vector<std::string>{"ALWAYS", "LAST"}), loaded_names());
}

TEST(FlashLoadSettings, AllRecordsDisabledIsAnEmptyDatabase) {
  ZORDEV_SFL_FLASH_INFO gated = make_record("GATED", 0x20, 0xBB, 0x19);
  gated.ini = "WIDGET";
  const FlashDatabaseDir dir({gated});
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  EXPECT_EQ(0u, manager.get_flash_count());
  // Even with a count of 0 there is a slot that can be read, with an empty name. A lookup by ID,
  // however, is reported.
  ASSERT_NE(nullptr, manager.get_flash_database());
  EXPECT_EQ("", manager.get_flash_database()[0].device_name);
  BYTE id[] = {0x20, 0xBB, 0x19};
  EXPECT_REPORT(manager.flash_id_database_mapping(false, 0, id), "m_flash_database != NULL && m_flash_count > 0");
}

TEST(FlashLoadSettings, EachEnabledNameHasExactlyOneDefault) {
  // The names differ only in letter case and so count as one. Both records are defaults at first,
  // which makes two for that name.
  ZORDEV_SFL_FLASH_INFO upper = make_record("S25FL128S", 0x01, 0x20, 0x18);
  ZORDEV_SFL_FLASH_INFO lower = make_record("s25fl128s", 0x01, 0x20, 0x18);
  {
    const FlashDatabaseDir dir({upper, make_record("OTHER", 0xC2, 0x20, 0x18), lower});
    EXPECT_REPORT(load(), "!one_default");
  }
  // Now upper is the only default, but its setting is missing. Disabled records do not count for
  // the rule, so the name is left with lower alone and has no default. Switching the setting on
  // brings upper back and both load.
  lower.default_dev = false;
  upper.ini = "WIDGET";
  {
    const FlashDatabaseDir dir({upper, lower});
    EXPECT_REPORT(load(), "one_default");
    const ScopedSetting on("ZOR_ALLOW_WIDGET", "1");
    EXPECT_EQ((std::vector<std::string>{"S25FL128S", "s25fl128s"}), loaded_names());
  }
}

TEST(FlashLoadPrint, PrintsEveryValidSlot) {
  ZORDEV_SFL_FLASH_INFO gated = make_record("GATED", 0x20, 0xBB, 0x19);
  gated.ini = "WIDGET";
  const FlashDatabaseDir dir({make_record("N25Q128A", 0x20, 0xBA, 0x18), gated, make_record("B", 1, 2, 3)});
  zordev_test::CaptureStdout capture;
  ZORDEV_FLASH_MANAGER(false, 1, false, true);
  // The disabled record is skipped and the numbering closes up, so B is number 1. The ID bytes
  // appear in decimal with the last one first: 0x20, 0xBA, 0x18 print as 32, 186, 24 from right to
  // left.
  EXPECT_EQ(
      "Flash Manager Debug 0\n\tMICRON N25Q128A 0 24 2 186 1 32 0 18 1 NONE 0 0 0 0 0 0 1 134217728 65536 0 0 170 1 "
      "1000 0 0 0 255 0 0 3.3V\n"
      "Flash Manager Debug 1\n\tMICRON B 0 3 2 2 1 1 0 18 1 NONE 0 0 0 0 0 0 1 134217728 65536 0 0 170 1 "
      "1000 0 0 0 255 0 0 3.3V\n",
      capture.text());
}

// The database the build compiles from data/flash_info.csv.
TEST(FlashShippedData, LoadsWithNoSetting) {
  const ScopedSetting default_dir("ZOR_DEVICE_DB_DIR", "");
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  const DWORD always = manager.get_flash_count();
  // A lower bound, so records can be added to the data without changing the test.
  EXPECT_GE(always, 24u);
  BYTE jedec[] = {0x20, 0xBA, 0x19};
  ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, jedec));
  EXPECT_EQ("N25Q256A", manager.sfl_get_device_name(0));
  EXPECT_TRUE(manager.sfl_get_byte4_addressing(0));
  BYTE silicon[] = {0x14};
  ASSERT_TRUE(manager.flash_id_database_mapping(true, 0, silicon, 1));
  // The second mapping of index 0 replaces the first, so the name is now that of the part found by
  // its one-byte ID.
  EXPECT_EQ("M25P16", manager.sfl_get_device_name(0));
  ASSERT_NE(nullptr, manager.get_default_flash("s25fl128s"));
  // One record for both sector sizes of the part: the larger erase unit.
  EXPECT_EQ(0x40000u, manager.get_default_flash("s25fl128s")->device_sector_byte);

  BYTE low_voltage[] = {0xC2, 0x25, 0x39};
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, low_voltage));
  // Settings are read while a manager loads, so the first one keeps refusing this ID and a second
  // has to be built after the change. It gains at least two records over the count taken before.
  const ScopedSetting allow("ZOR_ALLOW_SFL_1V8", "1");
  ZORDEV_FLASH_MANAGER gated(false, 1, false, false);
  EXPECT_GE(gated.get_flash_count(), always + 2);
  ASSERT_TRUE(gated.flash_id_database_mapping(false, 0, low_voltage));
  EXPECT_EQ("MX25U25635F", gated.sfl_get_device_name(0));
}

}  // namespace
