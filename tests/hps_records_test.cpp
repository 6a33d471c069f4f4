// The rules of user-defined HPS records and their locked addition to the
// settings file.
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ini/ini_fixture.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_fio.h"
#include "zordev/zordev_hps_records.h"

namespace {

using zordev_ini_test::append_le;
using zordev_ini_test::bytes_of;
using zordev_ini_test::operator+;

const ZORDEV_HPS_RECORD_FORM& kSpi = ZORDEV_HPS_RECORDS::spi();

// Turns a field's key into its position in the form, which also indexes `kinds` and `param_ptr`.
DWORD index_of(const char* key) {
  for (DWORD i = 0; i < kSpi.count; ++i)
    if (std::string(kSpi.keys[i]) == key) return i;
  // `ADD_FAILURE` marks the test failed but doesn't stop it, so a misspelt key goes on as field 0.
  ADD_FAILURE() << key;
  return 0;
}

TEST(HpsRecordRules, AnswersAreReadInTheUnitsAndFormsTheQuestionsAsk) {
  // {key, answer, accepted, stored value (numbers)}
  const struct {
    const char* key;
    const char* answer;
    bool accepted;
    // Expected after scaling to the stored unit: "128" Mbit is 128 << 20 = 134217728, "64" Kbyte
    // is 65536. Not looked at for refused answers.
    QWORD value;
  } cases[] = {
      {"siid", "EF,40,18", true, 0x1840EF},  // the answer's bytes, first byte lowest
      {"siid", "EF 40 18 00", true, 0x1840EF},
      {"siid", "FF,FF,FF", false, 0},        // an absent chip
      {"siid", "00 00 00", false, 0},
      {"flash_bit_size", "128", true, 128ull << 20},  // Mbit
      {"flash_bit_size", "96", false, 0},             // not a power of two
      {"flash_bit_size", "4096", false, 0},           // past 2048 Mbit
      {"sector_byte_size", "64", true, 64 << 10},     // Kbyte
      {"die_size", "4", true, 4},
      {"die_size", "3", false, 0},
      {"byte4_read_opcode", "13", true, 0x13},  // hexadecimal
      {"byte4_read_opcode", "FF", false, 0},
      {"bulk_erase_interval_wait_time", "1", false, 0},  // 2 to 10 seconds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.answer);
    // A fresh record for each case, so a value stored by an earlier row can't pass for this one's.
    ZORDEV_HPS_SPI_STRUCTURE record;
    const DWORD index = index_of(c.key);
    std::string error;
    ASSERT_EQ(c.accepted, ZORDEV_HPS_RECORDS::accept(kSpi, index, c.answer, record.param_ptr[index], error));
    if (!c.accepted) {
      // The refusal quotes the answer and then the field's rule, for example "'96' is not a power
      // of two from 1 to 2048 (Mbit)".
      EXPECT_EQ(std::string("'") + c.answer + "' is not " + ZORDEV_HPS_RECORDS::rule_words(kSpi, index), error);
      continue;
    }
    // `param_ptr` carries no type, so `kinds` decides how wide the read is. Any kind other than
    // `ZORDEV_PARAM_QWORD` is read as a DWORD here; a row for a field of another width needs its
    // own branch.
    const QWORD stored = kSpi.kinds[index] == ZORDEV_PARAM_QWORD ? *static_cast<QWORD*>(record.param_ptr[index])
                                                                 : *static_cast<DWORD*>(record.param_ptr[index]);
    EXPECT_EQ(c.value, stored);
  }
  EXPECT_EQ("a power of two from 1 to 2048 (Mbit)", ZORDEV_HPS_RECORDS::rule_words(kSpi, index_of("flash_bit_size")));
  EXPECT_EQ("1, 2 or 4", ZORDEV_HPS_RECORDS::rule_words(kSpi, index_of("die_size")));
}

// A stored silicon ID prints as the answer it was read from: the bytes its
// mask compares, the first byte lowest in the word.
TEST(HpsRecordRules, ASiliconIdIsShownAsTheBytesItsMaskCompares) {
  EXPECT_EQ((std::vector<BYTE>{0xEF, 0x40, 0x18}), ZORDEV_HPS_RECORDS::silicon_id_bytes(0x1840EF, 0xFFFFFF));
  EXPECT_EQ((std::vector<BYTE>{0x20, 0xBB, 0x21, 0x10}),
            ZORDEV_HPS_RECORDS::silicon_id_bytes(0x1021BB20, 0xFFFFFFFF));
  // A byte past the mask is no part of the answer.
  EXPECT_EQ((std::vector<BYTE>{0xC2, 0x20, 0x19}), ZORDEV_HPS_RECORDS::silicon_id_bytes(0x771920C2, 0xFFFFFF));
}

ZORDEV_HPS_NAND_STRUCTURE nand(DWORD manufacturer_id) { return ZORDEV_HPS_NAND_STRUCTURE(manufacturer_id, 0xDA, 1 << 28); }

// The 16 bytes (4 + 4 + 8) a record from `nand()` should take in the section, built by hand. The
// two constants must stay equal to those in `nand()`.
std::vector<BYTE> nand_image(DWORD manufacturer_id) {
  std::vector<BYTE> image;
  append_le(image, manufacturer_id, 4);
  append_le(image, 0xDA, 4);
  append_le(image, 1 << 28, 8);
  return image;
}

TEST(HpsRecordRules, ConcurrentAdditionsAllStay) {
  const zordev_ini_test::ModuleDirectory dir;
  const ZORDEV_HPS_RECORD_FORM& form = ZORDEV_HPS_RECORDS::nand();
  std::vector<std::thread> writers;
  // `int` rather than `bool`: `vector<bool>` packs its elements into shared words, so threads
  // setting neighbouring ones would race. Sized up front, so no writer moves the storage.
  std::vector<int> added(8, 0);
  for (DWORD i = 0; i < 8; ++i)
    writers.emplace_back([&form, &added, i] {
      // Manufacturer IDs 0x20 to 0x27, one for each thread.
      ZORDEV_HPS_NAND_STRUCTURE record = nand(0x20 + i);
      ZORDEV_FLASH_INI_WRITE_REPORT report;
      added[i] = ZORDEV_HPS_RECORDS::append(form, record.param_ptr, report) ? 1 : 0;
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(std::vector<int>(8, 1), added);
  std::vector<BYTE> section;
  ASSERT_TRUE(ZORDEV_HPS_RECORDS::current_section(form, section));
  // A lost addition would leave fewer than 8 records. This has to be an `ASSERT`, as the next step
  // copies 16 bytes past the tag.
  ASSERT_EQ(ZORDEV_HPS_INI_TAG_SIZE + 8 * 16u, section.size());
  std::vector<BYTE> first_record(section.begin() + ZORDEV_HPS_INI_TAG_SIZE, section.begin() + ZORDEV_HPS_INI_TAG_SIZE + 16);
  // Which thread wrote first is open. The mask drops the low three bits, so 0x20 to 0x27 all give
  // 0x20, while 0x28 would not.
  EXPECT_EQ(0x20, first_record[0] & 0xF8);
  EXPECT_EQ(std::vector<BYTE>(nand_image(first_record[0])), first_record);
}

TEST(HpsRecordRules, AnAdditionBuriesNothingAndWaitsNoLongerThanItsBound) {
  const zordev_ini_test::ModuleDirectory dir;
  const ZORDEV_HPS_RECORD_FORM& form = ZORDEV_HPS_RECORDS::nand();
  ZORDEV_HPS_NAND_STRUCTURE record = nand(0x2C);
  // A section that is not a list of NAND records.
  const std::vector<BYTE> foreign = bytes_of(ZORDEV_HPS_NAND_INI_TAG) + std::vector<BYTE>{1, 2, 3};
  // Written directly, not through `append`: the three bytes after the tag are too few for a
  // 16-byte record.
  ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(ZORDEV_FLASH_INI_ENUM::HPS_NAND, foreign.data(),
                                                     static_cast<DWORD>(foreign.size())));
  ZORDEV_FLASH_INI_WRITE_REPORT report;
  EXPECT_FALSE(ZORDEV_HPS_RECORDS::append(form, record.param_ptr, report));
  EXPECT_EQ("the HPS NAND section is not a list of HPS NAND records", report.failure);

  // Clears the foreign bytes, so that the next refusal can only come from the held lock.
  ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(ZORDEV_FLASH_INI_ENUM::HPS_NAND, nullptr, 0));
  // `taken` tells this thread that the lock is held; `release` keeps the holder inside its scope
  // until the timed attempt is over.
  std::promise<void> taken;
  std::promise<void> release;
  std::thread holder([&] {
    const FIO_FILE_LOCK lock(dir.ini_path().c_str());
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  {
    const ScopedSetting bound(FIO_LOCK_TIMEOUT_SETTING, "0.05");
    ZORDEV_FLASH_INI_WRITE_REPORT waited;
    // Checks are `EXPECT` while the holder runs: an `ASSERT` would return early and destroy a
    // joinable thread, which terminates the program.
    EXPECT_FALSE(ZORDEV_HPS_RECORDS::append(form, record.param_ptr, waited));
    EXPECT_NE(std::string::npos, waited.failure.find("timed out")) << waited.failure;
  }
  // Must come before `join`, since the holder waits for it and the two threads would otherwise
  // block each other.
  release.set_value();
  holder.join();
  std::vector<BYTE> section;
  ASSERT_TRUE(ZORDEV_HPS_RECORDS::current_section(form, section));
  // Only the tag is left, so the attempt that timed out added no record.
  EXPECT_EQ(bytes_of(ZORDEV_HPS_NAND_INI_TAG), section);
}

}  // namespace
