// Truncation and corruption sweeps over the shipped compiled databases
// (zor_dev_info.pcf, zor_flash.pcf) and a valid flash settings file: every
// prefix is refused; every header byte set to other values, and a sample of
// payload bytes flipped, either loads exactly what the intact file loads or
// is refused cleanly, with the report its check names.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/ini/ini_fixture.h"
#include "fixtures/packed_data.h"
#include "fixtures/probes.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_dev_info_manager_internal.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"
#include "zordev/zordev_hps_mgr.h"

namespace {

using Bytes = std::vector<BYTE>;

using zordev_packed::kHeaderSize;
using zordev_packed::kTrailerSize;
using zordev_packed::payload_of;
using zordev_packed::with_payload;
using zordev_probe::DevInfoProbe;

// What loading a file gave: the loaded content as text, or the condition of
// the report that refused it.
struct Outcome {
  bool loaded = false;
  std::string text;
};

Outcome outcome_of(const std::function<std::string()>& load) {
  try {
    return {true, load()};
  } catch (const ZorInternalError& error) {
    EXPECT_EQ("ZORDEV", error.module());
    return {false, error.condition()};
  }
}

// Every member of every record, then the three index tables.
std::string snapshot(const DevInfoProbe& manager) {
  std::string text;
  for (const ZORDEV_DEVICE_INFO& record : manager.m_device_database) {
    for (const ZORDEV_DEVICE_INFO_VALUE& value : ZORDEV_DEV_INFO_MANAGER::list_members(record))
      text += value.text + '\x1f';
    text += '\n';
  }
  for (const std::vector<DWORD>* table : {&manager.m_family_table, &manager.m_device_table, &manager.m_part_table})
    for (const DWORD entry : *table) text += std::to_string(entry) + ',';
  return text;
}

template <typename T>
std::string member_text(const T& member) {
  if constexpr (std::is_same_v<T, std::string>)
    return member;
  else
    return std::to_string(static_cast<unsigned long>(member));
}

// Every member of every loaded flash record, in slot order.
std::string snapshot(const ZORDEV_FLASH_MANAGER& manager) {
  std::string text = std::to_string(manager.get_flash_count()) + '\n';
  const ZORDEV_SFL_FLASH_INFO* records = manager.get_flash_database();
  for (DWORD slot = 0; slot < manager.get_flash_count(); ++slot) {
#define ZORDEV_SWEEP_MEMBER(type, name) text += member_text(records[slot].name) + '\x1f';
    ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SWEEP_MEMBER)
#undef ZORDEV_SWEEP_MEMBER
    text += '\n';
  }
  return text;
}

// Other values for one byte: the extremes, near neighbours and the letter of
// the other case.
std::set<BYTE> other_values(BYTE original) {
  std::set<BYTE> values = {0x00, 0xFF, BYTE(original ^ 0x01), BYTE(original ^ 0x80), BYTE(original + 1),
                           BYTE(original ^ 0x20)};
  values.erase(original);
  return values;
}

const std::set<std::string>& decompression_reports() {
  static const std::set<std::string> reports = {
      "original_count <= decompressed_count * 1032",
      "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK",
      "new_dcmp_size == original_count"};
  return reports;
}

// A payload length set otherwise: its stream may be longer than one of that
// length can be, or the decompression refuses it.
std::set<std::string> length_reports() {
  std::set<std::string> reports = decompression_reports();
  reports.insert("file_size <= 8 + 32 + 4 + compress_bound(memory_size) + 2");
  return reports;
}

// One shipped compiled database: its file, where loading looks for it, and
// the reports of its header checks.
struct Database {
  std::string name;
  std::string magic_report;
  std::string identifier_report;
  std::function<std::string()> load;
};

void PrintTo(const Database& database, std::ostream* out) { *out << database.name; }

class CompiledDatabaseSweep : public testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir.path() / "programmer");
    m_shipped = zordev_test::read_file(zordev_test::built_share_dir() + "/programmer/" + GetParam().name);
    ASSERT_GT(m_shipped.size(), kHeaderSize + kTrailerSize);
    m_intact = load(m_shipped);
    ASSERT_TRUE(m_intact.loaded) << m_intact.text;
  }

  Outcome load(const Bytes& file) {
    zordev_test::write_file(m_dir.file("programmer/" + GetParam().name), file);
    return outcome_of(GetParam().load);
  }

  // Loads exactly what the intact file loads, or is refused with one of
  // `reports`.
  void expect_same_or_refused(const Bytes& file, const std::set<std::string>& reports) {
    const Outcome outcome = load(file);
    if (outcome.loaded) {
      EXPECT_EQ(m_intact.text, outcome.text);
    } else {
      EXPECT_TRUE(reports.count(outcome.text)) << outcome.text;
    }
  }

  zordev_test::TempDir m_dir;
  const ScopedSetting m_db_dir{"ZOR_DEVICE_DB_DIR", m_dir.path().string()};
  Bytes m_shipped;
  Outcome m_intact;
};

// Up to the 46 bytes of header and trailer the length check refuses it;
// longer, the zlib stream is cut short.
TEST_P(CompiledDatabaseSweep, EveryPrefixIsRefused) {
  for (size_t length = 0; length < m_shipped.size(); ++length) {
    const Outcome outcome = load(Bytes(m_shipped.begin(), m_shipped.begin() + length));
    ASSERT_FALSE(outcome.loaded) << "prefix of " << length << " bytes";
    if (length <= kHeaderSize + kTrailerSize)
      EXPECT_EQ("file_size > (8 + 32 + 4 + 2)", outcome.text) << "prefix of " << length << " bytes";
    else
      EXPECT_TRUE(decompression_reports().count(outcome.text)) << "prefix of " << length << " bytes: " << outcome.text;
  }
}

TEST_P(CompiledDatabaseSweep, EveryHeaderByteSetOtherwiseIsRefused) {
  for (size_t offset = 0; offset < kHeaderSize; ++offset) {
    const std::set<std::string> expected =
        offset < zordev::database_file::kMagicSize ? std::set<std::string>{GetParam().magic_report}
        : offset < zordev_packed::kLengthOffset    ? std::set<std::string>{GetParam().identifier_report}
                                                   : length_reports();
    for (const BYTE value : other_values(m_shipped[offset])) {
      Bytes file = m_shipped;
      file[offset] = value;
      const Outcome outcome = load(file);
      ASSERT_FALSE(outcome.loaded) << "byte " << offset << " set to " << int(value);
      EXPECT_TRUE(expected.count(outcome.text)) << "byte " << offset << ": " << outcome.text;
    }
  }
}

TEST_P(CompiledDatabaseSweep, TrailerBytesAreNeverRead) {
  for (size_t offset = m_shipped.size() - kTrailerSize; offset < m_shipped.size(); ++offset)
    for (const BYTE value : other_values(m_shipped[offset])) {
      Bytes file = m_shipped;
      file[offset] = value;
      const Outcome outcome = load(file);
      ASSERT_TRUE(outcome.loaded) << outcome.text;
      EXPECT_EQ(m_intact.text, outcome.text);
    }
}

// The zlib stream's check value catches a flipped byte of the compressed
// payload; a flip in bits the stream never uses changes nothing.
TEST_P(CompiledDatabaseSweep, FlippedStreamBytesLoadTheSameOrAreRefused) {
  const size_t end = m_shipped.size() - kTrailerSize;
  for (size_t offset = kHeaderSize; offset < end; offset += 3)
    for (const BYTE mask : {0x01, 0x80, 0xFF}) {
      Bytes file = m_shipped;
      file[offset] ^= mask;
      SCOPED_TRACE("stream byte " + std::to_string(offset));
      expect_same_or_refused(file, decompression_reports());
    }
}

std::multiset<std::string> lines_of(const std::string& text) {
  std::multiset<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.insert(text.substr(start, end - start));
  lines.insert(text.substr(start));
  return lines;
}

// How many lines of the snapshot `from` (a line a record; the index tables
// or the record count a line too) `to` does not hold.
size_t lines_missing(const std::string& from, const std::string& to) {
  std::multiset<std::string> left = lines_of(to);
  size_t missing = 0;
  for (const std::string& line : lines_of(from)) {
    const auto found = left.find(line);
    if (found == left.end()) {
      ++missing;
    } else {
      left.erase(found);
    }
  }
  return missing;
}

// Behind a valid stream a flipped payload byte is refused by whichever check
// meets it first, or loads the intact file's content but for the one record
// (or the index tables) it lies in; a flipped version or record count is
// always refused. It never reads outside the payload.
TEST_P(CompiledDatabaseSweep, FlippedPayloadBytesLoadOrAreRefused) {
  constexpr size_t kVersionAndCount = 8;
  const Bytes payload = payload_of(m_shipped);
  const size_t stride = std::max<size_t>(1, payload.size() / 400);
  for (size_t offset = 0; offset < payload.size(); offset += offset < 16 ? 1 : stride)
    for (const BYTE mask : {0x01, 0xFF}) {
      Bytes damaged = payload;
      damaged[offset] ^= mask;
      const Outcome outcome = load(with_payload(m_shipped, damaged));
      SCOPED_TRACE("payload byte " + std::to_string(offset) + " ^ " + std::to_string(mask));
      if (offset < kVersionAndCount) {
        EXPECT_FALSE(outcome.loaded);
      }
      if (!outcome.loaded) continue;
      // One line changed; a flash record that drops out changes the count
      // line too.
      EXPECT_LE(lines_missing(outcome.text, m_intact.text), 1u);
      EXPECT_LE(lines_missing(m_intact.text, outcome.text), 2u);
    }
  // Cut anywhere, the payload ends in a report.
  for (size_t length = 0; length < payload.size(); length += stride) {
    const Outcome outcome = load(with_payload(m_shipped, Bytes(payload.begin(), payload.begin() + length)));
    EXPECT_FALSE(outcome.loaded) << "payload of " << length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, CompiledDatabaseSweep,
    testing::Values(
        Database{"zor_dev_info.pcf",
                 "data[index++] == 'Z' && data[index++] == 'O' && data[index++] == 'R' && data[index++] == 'I' && "
                 "data[index++] == 'O' && data[index++] == '_' && data[index++] == 'D' && data[index++] == 'M'",
                 "data[index++] == ZORDEV_DEV_INFO_CSV_MD5[i]", [] { return snapshot(DevInfoProbe(false, 0)); }},
        Database{"zor_flash.pcf",
                 "data[index++] == 'Z' && data[index++] == 'O' && data[index++] == 'R' && data[index++] == 'I' && "
                 "data[index++] == 'O' && data[index++] == '_' && data[index++] == 'F' && data[index++] == 'M'",
                 "Mismatch ID between flash file and reader",
                 [] { return snapshot(ZORDEV_FLASH_MANAGER(false, 1, false, false)); }}),
    [](const testing::TestParamInfo<Database>& info) { return info.index == 0 ? "DevInfo" : "Flash"; });

// ---- the flash settings file

constexpr DWORD kSections = static_cast<DWORD>(ZORDEV_FLASH_INI_ENUM::MAX);
// The tag, the section count and an (offset, size) entry per section.
constexpr size_t kSettingsHeaderSize = 16 + 4 + kSections * 8;

Bytes section_bytes(const std::string& tag, std::initializer_list<Bytes> records) {
  Bytes bytes = zordev_ini_test::bytes_of(tag);
  for (const Bytes& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

Bytes nand_image(DWORD manufacturer, DWORD device, QWORD size) {
  Bytes image;
  zordev_ini_test::append_le(image, manufacturer, 4);
  zordev_ini_test::append_le(image, device, 4);
  zordev_ini_test::append_le(image, size, 8);
  return image;
}

// The three sections as read (empty for none), and how many user records the
// HPS lists took from them.
struct SettingsRead {
  std::vector<Bytes> sections;
  size_t spi_records = 0;
  size_t nand_records = 0;
  bool operator==(const SettingsRead&) const = default;
};

SettingsRead read_settings() {
  SettingsRead read;
  for (DWORD section = 0; section < kSections; ++section) {
    DWORD size = 0;
    const std::unique_ptr<BYTE[]> data(
        ZORDEV_FLASH_INI::read_flash_ini_data(static_cast<ZORDEV_FLASH_INI_ENUM>(section), size));
    EXPECT_EQ(data == nullptr, size == 0);
    read.sections.push_back(data ? Bytes(data.get(), data.get() + size) : Bytes());
  }
  read.spi_records = ZORDEV_HPS_SPI_MGR::get_mgr()->get_user_list().size();
  read.nand_records = ZORDEV_HPS_NAND_MGR::get_mgr()->get_user_list().size();
  ZORDEV_HPS_SPI_MGR::delete_mgr();
  ZORDEV_HPS_NAND_MGR::delete_mgr();
  return read;
}

const SettingsRead kNothingRead{{Bytes(), Bytes(), Bytes()}, 0, 0};

class SettingsFileSweep : public testing::Test {
 protected:
  void SetUp() override {
    m_sections = {{1, 2, 3, 4, 5},
                  section_bytes(ZORDEV_HPS_SPI_INI_TAG, {zordev_ini_test::spi_image(zordev_ini_test::kFirstUserSpi),
                                                         zordev_ini_test::spi_image(zordev_ini_test::kSecondUserSpi)}),
                  section_bytes(ZORDEV_HPS_NAND_INI_TAG,
                                {nand_image(0x2C, 0x68, 0x100000000), nand_image(0x01, 0xDA, 0x10000000)})};
    for (DWORD section = 0; section < kSections; ++section)
      ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(
          static_cast<ZORDEV_FLASH_INI_ENUM>(section), m_sections[section].data(), DWORD(m_sections[section].size())));
    m_file = zordev_test::read_file(m_module.ini_path());
    ASSERT_EQ(kSettingsHeaderSize + m_sections[0].size() + m_sections[1].size() + m_sections[2].size(), m_file.size());
    ASSERT_EQ((SettingsRead{m_sections, 2, 2}), read_settings());
  }

  SettingsRead read_file(const Bytes& file) {
    zordev_test::write_file(m_module.ini_path(), file);
    return read_settings();
  }

  zordev_ini_test::ModuleDirectory m_module;
  std::vector<Bytes> m_sections;
  Bytes m_file;
};

TEST_F(SettingsFileSweep, EveryPrefixReadsAsNoSection) {
  for (size_t length = 0; length < m_file.size(); ++length)
    EXPECT_TRUE(kNothingRead == read_file(Bytes(m_file.begin(), m_file.begin() + length))) << "prefix of " << length;
}

// A changed tag, count, offset or size breaks the file as a whole: no section
// of it is read.
TEST_F(SettingsFileSweep, EveryHeaderByteSetOtherwiseReadsAsNoSection) {
  for (size_t offset = 0; offset < kSettingsHeaderSize; ++offset)
    for (const BYTE value : other_values(m_file[offset])) {
      Bytes file = m_file;
      file[offset] = value;
      EXPECT_TRUE(kNothingRead == read_file(file)) << "byte " << offset << " set to " << int(value);
    }
}

// A flipped section byte is that section's content: every section reads as
// the file now holds it, and the HPS lists keep at most the records they had
// (a damaged tag or cut record ends a list early, never later).
TEST_F(SettingsFileSweep, FlippedSectionBytesChangeOnlyTheirSection) {
  for (size_t offset = kSettingsHeaderSize; offset < m_file.size(); ++offset) {
    Bytes file = m_file;
    file[offset] ^= 0xFF;
    std::vector<Bytes> expected = m_sections;
    size_t position = offset - kSettingsHeaderSize;
    for (Bytes& section : expected) {
      if (position < section.size()) {
        section[position] ^= 0xFF;
        break;
      }
      position -= section.size();
    }
    const SettingsRead read = read_file(file);
    EXPECT_TRUE(expected == read.sections) << "byte " << offset;
    EXPECT_LE(read.spi_records, 2u) << "byte " << offset;
    EXPECT_LE(read.nand_records, 2u) << "byte " << offset;
  }
}

}  // namespace
