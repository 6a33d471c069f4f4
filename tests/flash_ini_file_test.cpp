// The flash settings file zor_flash.ini: layout, validation, and a rewrite
// that goes through the host's file replacement.
#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ini/ini_fixture.h"
#include "test_support.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_testing.h"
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
  EXPECT_EQ((m_module.path() / "zor_flash.ini").string(), ZORDEV_FLASH_INI::settings_path());
}

TEST_F(FlashIniFileTest, SectionsOutsideTheFileAreRefused) {
  ASSERT_TRUE(write_section(SPI, bytes_of("kept")));
  const std::vector<BYTE> before = file();
  for (const DWORD section : {3u, 4u, 0xFFFFFFFFu}) {
    const BYTE byte = 1;
    EXPECT_FALSE(ZORDEV_FLASH_INI::write_flash_ini_data(section_number(section), &byte, 1));
    // The report says why, as for every other refusal.
    ZORDEV_FLASH_INI_WRITE_REPORT report;
    EXPECT_FALSE(ZORDEV_FLASH_INI::write_flash_ini_data(section_number(section), &byte, 1, report));
    EXPECT_EQ("no settings-file section has number " + std::to_string(section), report.failure);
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
      {"size 0 at the expected offset", file_image(3, {{44, 4}, {48, 0}, {48, 3}}, data)},
      {"the header alone, every section absent", file_image(3, {{0, 0}, {0, 0}, {0, 0}}, {})},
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

  // Writing into a damaged file keeps nothing of it in its place.
  write_file(m_module.ini_path(), trailing);
  ASSERT_TRUE(write_section(SPI, bytes_of("new")));
  EXPECT_EQ(file_image(3, {{0, 0}, {44, 3}, {0, 0}}, bytes_of("new")), file());
}

TEST_F(FlashIniFileTest, ADamagedFileIsMovedAsideBeforeAWrite) {
  const std::vector<BYTE> valid = file_image(3, {{44, 4}, {48, 3}, {0, 0}}, bytes_of("SFL!spi"));
  std::vector<BYTE> damaged = valid;
  damaged.push_back('x');  // one stray byte fails the check of the whole file
  std::vector<std::string> messages;
  msg_set_debug_sink([&](MSG_D_LEVEL, const std::string& text) { messages.push_back(text); });
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {{"stray byte", damaged}, {"not a settings file at all", bytes_of("hello")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_module.path());
    std::filesystem::create_directories(m_module.path());
    messages.clear();
    write_file(m_module.ini_path(), c.bytes);
    ZORDEV_FLASH_INI_WRITE_REPORT report;
    ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(NAND, bytes_of("nand").data(), 4, report));
    const std::string set_aside = report.set_aside;
    EXPECT_EQ(file_image(3, {{0, 0}, {0, 0}, {44, 4}}, bytes_of("nand")), file());
    // The old bytes are kept whole beside it, and the move is told.
    ASSERT_FALSE(set_aside.empty());
    EXPECT_EQ(m_module.path(), std::filesystem::path(set_aside).parent_path());
    EXPECT_EQ(0u, std::filesystem::path(set_aside).filename().string().find("zor_flash.ini.damaged-"));
    EXPECT_EQ(c.bytes, read_file(set_aside));
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find(set_aside)) << messages[0];
    // The next write finds a valid file: nothing more is moved.
    ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(SFL, bytes_of("sfl").data(), 3, report));
    EXPECT_TRUE(report.set_aside.empty());
    EXPECT_EQ(3u, entries().size());
  }
  msg_set_debug_sink(nullptr);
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

TEST_F(FlashIniFileTest, AFileWithNoSectionLeftIsRemovedAndEveryWrittenFilePassesTheCheck) {
  // Write, remove the last section, write again: the second write finds no
  // file it would take for damaged.
  ASSERT_TRUE(write_section(SPI, bytes_of("spi")));
  ASSERT_TRUE(write_section(SPI, {}));
  EXPECT_EQ(std::vector<std::string>{"zor_flash.ini.lock"}, entries());
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(NAND, bytes_of("nand").data(), 4, report));
  EXPECT_EQ("", report.set_aside);
  EXPECT_EQ(file_image(3, {{0, 0}, {0, 0}, {44, 4}}, bytes_of("nand")), file());
  EXPECT_EQ(kSettingsFiles, entries());
  // Removing a section that is not there leaves no file either.
  ASSERT_TRUE(write_section(NAND, {}));
  ASSERT_TRUE(write_section(SFL, {}));
  EXPECT_EQ(std::vector<std::string>{"zor_flash.ini.lock"}, entries());

  // A header with every section absent, as an earlier writer left it, reads
  // as no section and holds nothing to keep: replaced, not set aside.
  write_file(m_module.ini_path(), file_image(3, {{0, 0}, {0, 0}, {0, 0}}, {}));
  ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(SFL, bytes_of("sfl").data(), 3, report));
  EXPECT_EQ("", report.set_aside);
  EXPECT_EQ(file_image(3, {{44, 3}, {0, 0}, {0, 0}}, bytes_of("sfl")), file());
}

TEST_F(FlashIniFileTest, ASettingsFileOf4GiBOrMoreIsMovedAsideNotDropped) {
  // The tag of a settings file, then 5 GiB that no 32-bit table describes;
  // sparse, so no byte of it is on the disk.
  const std::vector<BYTE> head = file_image(3, {{44, 3}, {0, 0}, {0, 0}}, bytes_of("sfl"));
  write_file(m_module.ini_path(), head);
  constexpr unsigned long long kLength = 5ull << 30;
  std::error_code error;
  std::filesystem::resize_file(m_module.ini_path(), kLength, error);
  if (error) GTEST_SKIP() << "no sparse file of 5 GiB here: " << error.message();
  EXPECT_FALSE(read_section(SFL));

  ZORDEV_FLASH_INI_WRITE_REPORT report;
  ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(SPI, bytes_of("spi").data(), 3, report)) << report.failure;
  ASSERT_NE("", report.set_aside);
  EXPECT_EQ(kLength, std::filesystem::file_size(report.set_aside));
  EXPECT_EQ(file_image(3, {{0, 0}, {44, 3}, {0, 0}}, bytes_of("spi")), file());
  std::filesystem::remove(report.set_aside);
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

// Processes and permissions as POSIX has them.
#ifndef _WIN32

TEST_F(FlashIniFileTest, AWritableFileInADirectoryThatMayNotBeWrittenIsRewrittenInPlace) {
  // As an administrator leaves it: the file writable for users, its
  // directory not, and the lock file beside it. Without the lock file no
  // writer could be kept out: nothing is written.
  for (const bool with_lock_file : {false, true}) {
    SCOPED_TRACE(with_lock_file ? "lock file there" : "no lock file");
    std::filesystem::remove(m_module.path() / "zor_flash.ini.lock");
    const std::vector<BYTE> before = file_image(3, {{44, 3}, {0, 0}, {0, 0}}, bytes_of("sfl"));
    write_file(m_module.ini_path(), before);
    if (with_lock_file) write_file(m_module.ini_path() + ".lock", {});
    ASSERT_EQ(0, ::chmod(m_module.ini_path().c_str(), 0666));
    ASSERT_EQ(0, ::chmod(m_module.path().c_str(), 0555));
    const auto written = zordev_test::as_unprivileged_user([] { return write_section(SPI, bytes_of("users")); });
    ::chmod(m_module.path().c_str(), 0755);
    if (!written) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(with_lock_file, *written);
    EXPECT_EQ(with_lock_file ? file_image(3, {{44, 3}, {47, 5}, {0, 0}}, bytes_of("sflusers")) : before, file());
    EXPECT_EQ(with_lock_file ? kSettingsFiles : std::vector<std::string>{"zor_flash.ini"}, entries());
  }
}

TEST_F(FlashIniFileTest, ARescueKeepsTheOwnerAndPermissionsOfTheFileMovedAside) {
  write_file(m_module.ini_path(), bytes_of("not a settings file"));
  ASSERT_EQ(0, ::chmod(m_module.ini_path().c_str(), 0640));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(m_module.ini_path().c_str(), 65534, 65534));
  }
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(SPI, bytes_of("spi").data(), 3, report));
  ASSERT_NE("", report.set_aside);
  struct stat status{};
  ASSERT_EQ(0, ::stat(m_module.ini_path().c_str(), &status));
  EXPECT_EQ(0640u, status.st_mode & 07777);
  if (root) {
    EXPECT_EQ(65534u, status.st_uid);
    EXPECT_EQ(65534u, status.st_gid);
  }
}

TEST_F(FlashIniFileTest, AFileThatCannotBeReadIsNeitherMovedAsideNorReplaced) {
  const std::vector<BYTE> valid = file_image(3, {{44, 3}, {0, 0}, {0, 0}}, bytes_of("sfl"));
  write_file(m_module.ini_path(), valid);
  // Another user's to write, for no one to read.
  ASSERT_EQ(0, ::chmod(m_module.path().c_str(), 0777));
  write_file(m_module.ini_path() + ".lock", {});
  ASSERT_EQ(0, ::chmod((m_module.ini_path() + ".lock").c_str(), 0666));
  ASSERT_EQ(0, ::chmod(m_module.ini_path().c_str(), 0222));
  const auto refused = zordev_test::as_unprivileged_user([] {
    ZORDEV_FLASH_INI_WRITE_REPORT report;
    return !ZORDEV_FLASH_INI::write_flash_ini_data(SPI, bytes_of("spi").data(), 3, report) &&
           report.set_aside.empty() && report.failure.find("cannot read") != std::string::npos &&
           report.failure.find("Permission denied") != std::string::npos;
  });
  ::chmod(m_module.ini_path().c_str(), 0644);
  if (!refused) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_TRUE(*refused);
  EXPECT_EQ(valid, file());
  EXPECT_EQ(kSettingsFiles, entries());
}

TEST_F(FlashIniFileTest, NoLockMeansNoWriteAndTheReportSaysWhy) {
  const std::vector<BYTE> before = file_image(3, {{44, 3}, {0, 0}, {0, 0}}, bytes_of("sfl"));
  write_file(m_module.ini_path(), before);
  const std::string lock_file = m_module.ini_path() + ".lock";
  ZORDEV_FLASH_INI_WRITE_REPORT report;

  // A link in the lock file's place: a writer that locked the settings file
  // itself instead would lock a file that every write replaces.
  ASSERT_EQ(0, ::symlink((m_module.path() / "nowhere").c_str(), lock_file.c_str()));
  EXPECT_FALSE(ZORDEV_FLASH_INI::write_flash_ini_data(SPI, bytes_of("spi").data(), 3, report));
  EXPECT_EQ("cannot open the lock file " + lock_file + ": it is a symbolic link", report.failure);
  EXPECT_EQ(before, file());
  std::filesystem::remove(lock_file);

  // Another writer holds the lock past the bound.
  std::promise<void> taken;
  std::promise<void> release;
  std::thread holder([&] {
    const FIO_FILE_LOCK lock(m_module.ini_path().c_str());
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  {
    const ScopedSetting bound("ZOR_LOCK_TIMEOUT", "0.2");
    EXPECT_FALSE(ZORDEV_FLASH_INI::write_flash_ini_data(SPI, bytes_of("spi").data(), 3, report));
  }
  release.set_value();
  holder.join();
  EXPECT_EQ("timed out after 0.2 s waiting for the lock file " + lock_file +
                ", which another writer holds (ZOR_LOCK_TIMEOUT sets the wait)",
            report.failure);
  EXPECT_EQ(before, file());
  ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(SPI, bytes_of("spi").data(), 3, report));
  EXPECT_EQ("", report.failure);
}

// A settings file shared by several writers: threads and processes.
constexpr int kWriterRounds = 50;

// Runs `write(writer)` in `threads` threads of each of `processes` child
// processes, writer = process * threads + thread; true when every call
// returned true.
bool run_writers(int processes, int threads, const std::function<bool(int)>& write) {
  std::vector<pid_t> children;
  for (int process = 0; process < processes; ++process) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      std::atomic<bool> all{true};
      std::vector<std::thread> running;
      for (int thread = 0; thread < threads; ++thread)
        running.emplace_back([&, thread] {
          if (!write(process * threads + thread)) all = false;
        });
      for (std::thread& each : running) each.join();
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  bool all = true;
  for (const pid_t child : children) {
    int status = 0;
    all = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  return all;
}

TEST_F(FlashIniFileTest, ConcurrentWritersOfDifferentSectionsLoseNoUpdate) {
  // Each writer owns one section and rewrites it every round, first checking
  // that its last write is still there: another writer's rewrite from a
  // stale read of the file would have put the old content back.
  const auto write = [](int writer) {
    const ZORDEV_FLASH_INI_ENUM section = section_number(writer);
    const auto content = [writer](int round) { return bytes_of(std::to_string(writer) + ":" + std::to_string(round)); };
    for (int round = 0; round < kWriterRounds; ++round) {
      if (round > 0 && read_section(section) != content(round - 1)) return false;
      if (!write_section(section, content(round))) return false;
    }
    return true;
  };
  const struct {
    const char* name;
    int processes;
    int threads;
  } cases[] = {{"processes", 3, 1}, {"threads", 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_module.ini_path());
    EXPECT_TRUE(run_writers(c.processes, c.threads, write)) << "an update was lost or a write failed";
    for (int writer = 0; writer < 3; ++writer)
      EXPECT_EQ(bytes_of(std::to_string(writer) + ":" + std::to_string(kWriterRounds - 1)),
                read_section(section_number(writer)));
    EXPECT_EQ(kSettingsFiles, entries());
  }
}

TEST_F(FlashIniFileTest, ConcurrentAppendsUnderTheLockAllStay) {
  // What `hps spi add` does: read a section, append a record, write it back,
  // holding the file's lock from the read to the write. 8 writers, 50 rounds
  // each, spread over the three sections.
  const std::string path = m_module.ini_path();
  constexpr int kProcesses = 4;
  constexpr int kThreads = 2;
  ASSERT_TRUE(run_writers(kProcesses, kThreads, [&](int writer) {
    for (int round = 0; round < kWriterRounds; ++round) {
      const FIO_FILE_LOCK lock(path.c_str());
      if (!lock.held()) return false;
      const ZORDEV_FLASH_INI_ENUM section = section_number(writer % 3);
      std::vector<BYTE> content = read_section(section).value_or(std::vector<BYTE>{});
      const std::vector<BYTE> record = bytes_of(std::to_string(writer) + "." + std::to_string(round) + ";");
      content.insert(content.end(), record.begin(), record.end());
      if (!write_section(section, content)) return false;
    }
    return true;
  }));
  size_t records = 0;
  for (DWORD section = 0; section < 3; ++section) {
    const std::vector<BYTE> content = read_section(section_number(section)).value_or(std::vector<BYTE>{});
    const std::string text(content.begin(), content.end());
    for (int writer = static_cast<int>(section); writer < kProcesses * kThreads; writer += 3)
      for (int round = 0; round < kWriterRounds; ++round) {
        const std::string record = std::to_string(writer) + "." + std::to_string(round) + ";";
        const bool kept = (text.find(";" + record) != std::string::npos) || text.starts_with(record);
        EXPECT_TRUE(kept) << "lost " << record;
        records += kept ? 1 : 0;
      }
  }
  EXPECT_EQ(size_t{kProcesses * kThreads * kWriterRounds}, records);
  EXPECT_EQ(kSettingsFiles, entries());
}

#endif  // !_WIN32

}  // namespace
