// The flash settings file zor_flash.ini: layout, validation, and a rewrite
// that leaves either the old or the new file, whatever happens.
#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ini/ini_fixture.h"
#include "test_support.h"
#include "zordev/zordev_flash_ini.h"

namespace {

using zordev_ini_test::bytes_of;
using zordev_ini_test::file_image;
using zordev_ini_test::operator+;
using zordev_test::directory_entries;
using zordev_test::read_file;
using zordev_test::write_file;

constexpr auto SFL = ZORDEV_FLASH_INI_ENUM::SFL_FLASH;
constexpr auto SPI = ZORDEV_FLASH_INI_ENUM::HPS_SPI;
constexpr auto NAND = ZORDEV_FLASH_INI_ENUM::HPS_NAND;

// The settings file and the lock file its writers share, which stays.
const std::vector<std::string> kSettingsFiles = {"zor_flash.ini", "zor_flash.ini.lock"};

ZORDEV_FLASH_INI_ENUM section_number(DWORD number) { return static_cast<ZORDEV_FLASH_INI_ENUM>(number); }

// The section's bytes, or nothing; checks that a miss gives size 0.
std::optional<std::vector<BYTE>> read_section(ZORDEV_FLASH_INI_ENUM section) {
  DWORD size = 1234;
  const std::unique_ptr<BYTE[]> data(ZORDEV_FLASH_INI::read_flash_ini_data(section, size));
  if (!data) {
    EXPECT_EQ(0u, size);
    return std::nullopt;
  }
  return std::vector<BYTE>(data.get(), data.get() + size);
}

bool write_section(ZORDEV_FLASH_INI_ENUM section, const std::vector<BYTE>& bytes) {
  return ZORDEV_FLASH_INI::write_flash_ini_data(section, bytes.empty() ? nullptr : bytes.data(),
                                                static_cast<DWORD>(bytes.size()));
}

class FlashIniFileTest : public testing::Test {
 protected:
  std::vector<BYTE> file() const { return read_file(m_module.ini_path()); }
  std::vector<std::string> entries() const { return directory_entries(m_module.path()); }

  zordev_ini_test::ModuleDirectory m_module;
};

TEST_F(FlashIniFileTest, NoFileReadsAsNoSection) {
  for (DWORD section = 0; section < 4; ++section) EXPECT_FALSE(read_section(section_number(section)));
}

TEST_F(FlashIniFileTest, WriteSequenceLayout) {
  const std::vector<BYTE> ten = bytes_of("0123456789");
  const std::vector<BYTE> six = bytes_of("abcdef");

  ASSERT_TRUE(write_section(SPI, ten));
  EXPECT_EQ(file_image(3, {{0, 0}, {44, 10}, {0, 0}}, ten), file());
  EXPECT_EQ(54u, file().size());
  EXPECT_EQ(ten, read_section(SPI));
  EXPECT_FALSE(read_section(SFL));
  EXPECT_FALSE(read_section(NAND));

  ASSERT_TRUE(write_section(NAND, six));
  EXPECT_EQ(file_image(3, {{0, 0}, {44, 10}, {54, 6}}, ten + six), file());
  EXPECT_EQ(60u, file().size());

  // Removing the first present section moves the next one up.
  ASSERT_TRUE(write_section(SPI, {}));
  EXPECT_EQ(file_image(3, {{0, 0}, {0, 0}, {44, 6}}, six), file());
  EXPECT_FALSE(read_section(SPI));
  EXPECT_EQ(six, read_section(NAND));

  // Replacing a section with a larger one keeps its neighbours.
  const std::vector<BYTE> sfl = bytes_of("SFL definitions");
  ASSERT_TRUE(write_section(SFL, sfl));
  ASSERT_TRUE(write_section(NAND, six + six));
  EXPECT_EQ(file_image(3, {{44, 15}, {0, 0}, {59, 12}}, sfl + six + six), file());
  EXPECT_EQ(kSettingsFiles, entries());
}

TEST_F(FlashIniFileTest, SectionsOutsideTheFileAreRefused) {
  ASSERT_TRUE(write_section(SPI, bytes_of("kept")));
  const std::vector<BYTE> before = file();
  for (const DWORD section : {3u, 4u, 0xFFFFFFFFu}) {
    const BYTE byte = 1;
    EXPECT_FALSE(ZORDEV_FLASH_INI::write_flash_ini_data(section_number(section), &byte, 1));
  }
  EXPECT_EQ(before, file());
}

TEST_F(FlashIniFileTest, DataAndSizeMustAgree) {
  ASSERT_TRUE(write_section(SPI, bytes_of("kept")));
  const std::vector<BYTE> before = file();
  const BYTE byte = 1;
  EXPECT_REPORT(ZORDEV_FLASH_INI::write_flash_ini_data(NAND, nullptr, 3), "data != NULL");
  EXPECT_REPORT(ZORDEV_FLASH_INI::write_flash_ini_data(NAND, &byte, 0), "data == NULL");
  EXPECT_EQ(before, file());
  EXPECT_EQ(kSettingsFiles, entries());
}

TEST_F(FlashIniFileTest, AnyFlawMakesEverySectionUnreadable) {
  const std::vector<BYTE> data = bytes_of("SFL!abc");
  const std::vector<BYTE> valid = file_image(3, {{44, 4}, {0, 0}, {48, 3}}, data);
  write_file(m_module.ini_path(), valid);
  ASSERT_EQ(bytes_of("SFL!"), read_section(SFL));
  ASSERT_EQ(bytes_of("abc"), read_section(NAND));

  std::vector<BYTE> trailing = valid;
  trailing.push_back(0);
  const std::vector<BYTE> cut_short(valid.begin(), valid.end() - 1);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {"empty file", {}},
      {"the tag alone (16 bytes)", bytes_of("ZORDEV_FLASH_INI")},
      {"17 bytes", bytes_of("ZORDEV_FLASH_INI") + std::vector<BYTE>{3}},
      {"wrong tag", file_image(3, {{44, 4}, {0, 0}, {48, 3}}, data, "ZORDEV_FLASH_INX")},
      {"count 0", file_image(0, {}, data)},
      {"count 4 with three entries", file_image(4, {{44, 4}, {0, 0}, {48, 3}}, data)},
      {"count whose table passes the end", file_image(0xFFFFFFFF, {{44, 4}, {0, 0}, {48, 3}}, data)},
      {"offset 0 with a size", file_image(3, {{44, 4}, {0, 5}, {48, 3}}, data)},
      {"an offset with size 0", file_image(3, {{44, 4}, {60, 0}, {48, 3}}, data)},
      {"gap before the data", file_image(3, {{45, 4}, {0, 0}, {49, 3}}, std::vector<BYTE>{0} + data)},
      {"overlapping sections", file_image(3, {{44, 4}, {0, 0}, {47, 4}}, data)},
      {"sections out of table order", file_image(3, {{47, 4}, {0, 0}, {44, 3}}, bytes_of("abcSFL!"))},
      {"section past the end", file_image(3, {{44, 4}, {0, 0}, {48, 300}}, data)},
      {"size that wraps the offset", file_image(3, {{44, 4}, {0, 0}, {48, 0xFFFFFFFD}}, data)},
      {"one trailing byte", trailing},
      {"last byte missing", cut_short},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(m_module.ini_path(), c.bytes);
    for (DWORD section = 0; section < 4; ++section) EXPECT_FALSE(read_section(section_number(section)));
  }

  // Writing into a damaged file keeps nothing of it.
  write_file(m_module.ini_path(), trailing);
  ASSERT_TRUE(write_section(SPI, bytes_of("new")));
  EXPECT_EQ(file_image(3, {{0, 0}, {44, 3}, {0, 0}}, bytes_of("new")), file());
}

TEST_F(FlashIniFileTest, ForeignFileWithFourSections) {
  const std::vector<BYTE> data = bytes_of("S0S1x2S3..");
  write_file(m_module.ini_path(), file_image(4, {{52, 2}, {54, 3}, {57, 1}, {58, 4}}, data));
  EXPECT_EQ(bytes_of("S0"), read_section(SFL));
  EXPECT_EQ(bytes_of("S1x"), read_section(SPI));
  EXPECT_EQ(bytes_of("2"), read_section(NAND));
  EXPECT_EQ(bytes_of("S3.."), read_section(section_number(3)));
  EXPECT_FALSE(read_section(section_number(4)));

  // Rewritten by this library, the file holds the three sections it knows.
  ASSERT_TRUE(write_section(SFL, bytes_of("new0")));
  EXPECT_EQ(file_image(3, {{44, 4}, {48, 3}, {51, 1}}, bytes_of("new0S1x2")), file());
  EXPECT_FALSE(read_section(section_number(3)));
}

TEST_F(FlashIniFileTest, AnEntryInTheOldTemporarysPlaceDoesNotBlockAWrite) {
  ASSERT_TRUE(write_section(SPI, bytes_of("spi")));
  // Every write has a temporary of its own now: a directory where the one
  // name of old was is neither in the way nor removed.
  const std::string temporary = m_module.ini_path() + "." + std::to_string(::getpid()) + ".tmp";
  ASSERT_TRUE(std::filesystem::create_directory(temporary));
  EXPECT_TRUE(write_section(SPI, bytes_of("replacement")));
  EXPECT_EQ(bytes_of("replacement"), read_section(SPI));
  EXPECT_TRUE(std::filesystem::is_directory(temporary));
}

// Permissions, processes and file-size limits as POSIX has them.
#ifndef _WIN32

TEST_F(FlashIniFileTest, RewriteKeepsPermissions) {
  ASSERT_TRUE(write_section(SPI, bytes_of("first")));
  ASSERT_EQ(0, ::chmod(m_module.ini_path().c_str(), 0604));
  ASSERT_TRUE(write_section(NAND, bytes_of("second")));
  struct stat status{};
  ASSERT_EQ(0, ::stat(m_module.ini_path().c_str(), &status));
  EXPECT_EQ(0604u, status.st_mode & 07777);
}

TEST_F(FlashIniFileTest, FailedWriteLeavesOldFileAndNoTemporary) {
  ASSERT_TRUE(write_section(SFL, bytes_of("sfl")));
  ASSERT_TRUE(write_section(SPI, bytes_of("spi")));
  const std::vector<BYTE> before = file();

  // A file-size limit makes the write fail half-way, as a full disk would,
  // and holds for root too. It is set in a child so the test keeps its own.
  const pid_t child = ::fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<BYTE> large(4096, 0x5A);
    ::_exit(write_section(NAND, large) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the failed write reported success";
  EXPECT_EQ(before, file());
  EXPECT_EQ(kSettingsFiles, entries());
}

TEST_F(FlashIniFileTest, ReadOnlyDirectoryLeavesOldFile) {
  ASSERT_TRUE(write_section(SPI, bytes_of("spi")));
  const std::vector<BYTE> before = file();
  ASSERT_EQ(0, ::chmod(m_module.path().c_str(), 0555));
  const auto written = zordev_test::as_unprivileged_user([] { return write_section(SPI, bytes_of("replacement")); });
  ::chmod(m_module.path().c_str(), 0755);
  if (!written) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_FALSE(*written);
  EXPECT_EQ(before, file());
  EXPECT_EQ(kSettingsFiles, entries());
}

TEST_F(FlashIniFileTest, ReadOnlyFileIsLeftAsItIs) {
  ASSERT_TRUE(write_section(SPI, bytes_of("spi")));
  const std::vector<BYTE> before = file();
  // Anyone may write the directory: only the file's own permissions refuse.
  ASSERT_EQ(0, ::chmod(m_module.path().c_str(), 0777));
  ASSERT_EQ(0, ::chmod(m_module.ini_path().c_str(), 0444));
  const auto written = zordev_test::as_unprivileged_user([] { return write_section(NAND, bytes_of("nand")); });
  if (!written) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_FALSE(*written) << "a read-only settings file was replaced";
  EXPECT_EQ(before, file());
  EXPECT_EQ(kSettingsFiles, entries());
}

TEST_F(FlashIniFileTest, KilledWriterLeavesOldOrNewFile) {
  const std::vector<BYTE> sfl = bytes_of("kept by every write");
  const std::vector<BYTE> old_spi(3000, 0xA1);
  const std::vector<BYTE> new_spi(7000, 0xB2);
  ASSERT_TRUE(write_section(SFL, sfl));
  ASSERT_TRUE(write_section(SPI, old_spi));
  const std::vector<BYTE> old_file = file();
  const std::vector<BYTE> new_file = file_image(3, {{44, 19}, {63, 7000}, {0, 0}}, sfl + new_spi);

  int new_seen = 0;
  // The writer alternates the two contents until killed.
  zordev_test::kill_writer_rounds(
      200, [&](int write) { write_section(SPI, write % 2 == 0 ? new_spi : old_spi); },
      [&](int round) {
        const std::vector<BYTE> bytes = file();
        ASSERT_TRUE(bytes == old_file || bytes == new_file)
            << "round " << round << ": the file holds " << bytes.size() << " bytes of neither content";
        const auto spi = read_section(SPI);
        ASSERT_TRUE(spi.has_value());
        EXPECT_TRUE(*spi == old_spi || *spi == new_spi);
        EXPECT_EQ(sfl, read_section(SFL));
        if (bytes == new_file) ++new_seen;
      });
  // Which content a kill leaves is chance; both are whole.
  RecordProperty("rounds_ending_with_new_content", new_seen);
}

#endif  // !_WIN32

}  // namespace
