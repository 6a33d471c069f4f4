// Loading of the compiled flash database: header and stream checks, the
// enabling settings, the default rule, the print mode and the shipped data.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::make_record;
using Bytes = std::vector<BYTE>;

void put_dword(Bytes& bytes, size_t offset, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD dword_at(const Bytes& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | DWORD(bytes[offset + 3]) << 24;
}

Bytes section_of(const Bytes& file) {
  Bytes section(dword_at(file, 40));
  DWORD produced = DWORD(section.size());
  EXPECT_EQ(ZLIB_OK, zlib_uncompress(section.data(), &produced, file.data() + 44, DWORD(file.size() - 46)));
  return section;
}

// The file with its data section replaced (and its stored length with it).
Bytes with_section(const Bytes& file, const Bytes& section) {
  Bytes compressed(section.size() * 2 + 64);
  DWORD produced = DWORD(compressed.size());
  EXPECT_EQ(ZLIB_OK, zlib_compress(compressed.data(), &produced, section.data(), DWORD(section.size())));
  compressed.resize(produced);
  Bytes result(44 + compressed.size() + 2, 0);
  std::copy(file.begin(), file.begin() + 44, result.begin());
  std::copy(compressed.begin(), compressed.end(), result.begin() + 44);
  put_dword(result, 40, DWORD(section.size()));
  return result;
}

void load() { ZORDEV_FLASH_MANAGER(false, 1, false, false); }

std::vector<std::string> loaded_names() {
  const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  std::vector<std::string> names;
  for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot)
    names.push_back(manager.get_flash_database()[slot].device_name);
  return names;
}

class FlashLoad : public testing::Test {
 protected:
  FlashLoad()
      : m_dir({make_record("N25Q128A", 0x20, 0xBA, 0x18), make_record("MX25L25645G", 0xC2, 0x20, 0x19)}),
        m_file(zordev_test::read_file(m_dir.pcf())) {}
  void write(const Bytes& file) { zordev_test::write_file(m_dir.pcf(), file); }

  FlashDatabaseDir m_dir;
  Bytes m_file;
};

struct DamageCase {
  const char* what;
  std::function<Bytes(Bytes)> damage;
  const char* report;
};

TEST_F(FlashLoad, RefusesADamagedHeader) {
  const auto section_length = [](DWORD delta) {
    return [delta](Bytes file) {
      put_dword(file, 40, dword_at(file, 40) + delta);
      return file;
    };
  };
  const DamageCase cases[] = {
      {"46 bytes", [](Bytes file) { return Bytes(file.begin(), file.begin() + 46); }, "file_size > (8 + 32 + 4 + 2)"},
      {"47 bytes: a one-byte stream",
       [](Bytes file) {
         Bytes head(file.begin(), file.begin() + 47);
         put_dword(head, 40, 100);
         return head;
       },
       "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK"},
      {"magic's last byte",
       [](Bytes file) {
         file[7] = 'X';
         return file;
       },
       "data[index++] == 'Z' && data[index++] == 'O' && data[index++] == 'R' && data[index++] == 'I' && "
       "data[index++] == 'O' && data[index++] == '_' && data[index++] == 'F' && data[index++] == 'M'"},
      {"one identifier character",
       [](Bytes file) {
         file[20] ^= 1;
         return file;
       },
       "Mismatch ID between flash file and reader"},
      {"section length 0", [](Bytes file) { put_dword(file, 40, 0); return file; },
       "decompressed_count > 0 && original_count > 0"},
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

TEST_F(FlashLoad, IgnoresTheTwoTrailingBytes) {
  Bytes file = m_file;
  file[file.size() - 2] = 0xAB;
  file[file.size() - 1] = 0xCD;
  write(file);
  EXPECT_EQ((std::vector<std::string>{"N25Q128A", "MX25L25645G"}), loaded_names());
}

TEST_F(FlashLoad, RefusesADamagedDataSection) {
  const auto head = [](size_t offset, DWORD value) {
    return [offset, value](Bytes section) {
      put_dword(section, offset, value);
      return section;
    };
  };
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
  const Bytes section = section_of(m_file);
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    write(with_section(m_file, c.damage(section)));
    EXPECT_REPORT(load(), c.report);
  }
}

// Whatever the section holds, loading reads nothing outside it: every
// truncation and every single damaged byte either loads or is reported.
TEST_F(FlashLoad, SurvivesEveryTruncationAndDamagedByte) {
  const Bytes section = section_of(m_file);
  for (size_t length = 1; length < section.size(); ++length) {
    write(with_section(m_file, Bytes(section.begin(), section.begin() + length)));
    EXPECT_THROW(load(), ZorInternalError) << "length " << length;
  }
  for (size_t offset = 0; offset < section.size(); ++offset) {
    Bytes damaged = section;
    damaged[offset] ^= 0xFF;
    write(with_section(m_file, damaged));
    try {
      load();
    } catch (const ZorInternalError&) {
    }
  }
}

TEST(FlashLoadSettings, RecordsAreEnabledByTheirSetting) {
  ZORDEV_SFL_FLASH_INFO always = make_record("ALWAYS", 0x20, 0xBA, 0x18);
  always.ini = "none";
  ZORDEV_SFL_FLASH_INFO gated = make_record("GATED", 0x20, 0xBB, 0x19);
  gated.ini = "WIDGET";
  const ZORDEV_SFL_FLASH_INFO last = make_record("LAST", 0xC2, 0x20, 0x18);
  const FlashDatabaseDir dir({always, gated, last});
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
  ASSERT_NE(nullptr, manager.get_flash_database());
  EXPECT_EQ("", manager.get_flash_database()[0].device_name);
  BYTE id[] = {0x20, 0xBB, 0x19};
  EXPECT_REPORT(manager.flash_id_database_mapping(false, 0, id), "m_flash_database != NULL && m_flash_count > 0");
}

TEST(FlashLoadSettings, EachEnabledNameHasExactlyOneDefault) {
  ZORDEV_SFL_FLASH_INFO upper = make_record("S25FL128S", 0x01, 0x20, 0x18);
  ZORDEV_SFL_FLASH_INFO lower = make_record("s25fl128s", 0x01, 0x20, 0x18);
  {
    const FlashDatabaseDir dir({upper, make_record("OTHER", 0xC2, 0x20, 0x18), lower});
    EXPECT_REPORT(load(), "!one_default");
  }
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
  EXPECT_GE(always, 24u);
  BYTE jedec[] = {0x20, 0xBA, 0x19};
  ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, jedec));
  EXPECT_EQ("N25Q256A", manager.sfl_get_device_name(0));
  EXPECT_TRUE(manager.sfl_get_byte4_addressing(0));
  BYTE silicon[] = {0x14};
  ASSERT_TRUE(manager.flash_id_database_mapping(true, 0, silicon, 1));
  EXPECT_EQ("M25P16", manager.sfl_get_device_name(0));
  ASSERT_NE(nullptr, manager.get_default_flash("s25fl128s"));
  // One record for both sector sizes of the part: the larger erase unit.
  EXPECT_EQ(0x40000u, manager.get_default_flash("s25fl128s")->device_sector_byte);

  BYTE low_voltage[] = {0xC2, 0x25, 0x39};
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, low_voltage));
  const ScopedSetting allow("ZOR_ALLOW_SFL_1V8", "1");
  ZORDEV_FLASH_MANAGER gated(false, 1, false, false);
  EXPECT_GE(gated.get_flash_count(), always + 2);
  ASSERT_TRUE(gated.flash_id_database_mapping(false, 0, low_voltage));
  EXPECT_EQ("MX25U25635F", gated.sfl_get_device_name(0));
}

}  // namespace
