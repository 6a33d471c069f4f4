// The HPS selection and the SPI and NAND flash lists.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ini/ini_fixture.h"
#include "test_support.h"
#include "zordev/zordev_flash_ini.h"
#include "zordev/zordev_hps_mgr.h"

namespace {

using zordev_ini_test::append_le;
using zordev_ini_test::bytes_of;
using zordev_ini_test::operator+;
using zordev_ini_test::spi_image;
using zordev_ini_test::SpiValues;

// Checks that the HPS, SPI flash and NAND flash managers build their record lists from built-in
// rows and, for the two flash managers, from records in a section of the settings file. A typical
// test writes tagged record bytes through ZORDEV_FLASH_INI, fetches the manager with get_mgr and
// compares the user list and the full list with known values. Each manager is one shared instance
// that keeps the list it first loaded, so a section has to be written before get_mgr or be
// followed by delete_mgr. The last two tests need no manager and check the record structures and
// their encoding directly.
const SpiValues& kFirstUser = zordev_ini_test::kFirstUserSpi;
const SpiValues& kSecondUser = zordev_ini_test::kSecondUserSpi;

// A record is 16 bytes of plain fields, 4 + 4 + 8, with no tag or length of its own; the caller
// puts the section tag in front.
std::vector<BYTE> nand_image(DWORD manufacturer_id, DWORD device_id, QWORD flash_byte_size) {
  std::vector<BYTE> image;
  append_le(image, manufacturer_id, 4);
  append_le(image, device_id, 4);
  append_le(image, flash_byte_size, 8);
  return image;
}

// Uses EXPECT throughout, so one run reports every differing field. It compares values only;
// param_ptr has its own checks elsewhere. A field added to the structure goes unchecked until it
// is added here too.
void expect_spi(const SpiValues& v, const ZORDEV_HPS_SPI_STRUCTURE& r) {
  EXPECT_EQ(v.siid, r.siid);
  EXPECT_EQ(v.mask, r.mask);
  EXPECT_EQ(v.ext_siid, r.ext_siid);
  EXPECT_EQ(v.ext_mask, r.ext_mask);
  EXPECT_EQ(v.manufacturer, r.manufacturer);
  EXPECT_EQ(v.name, r.name);
  EXPECT_EQ(v.flash_bit_size, r.flash_bit_size);
  EXPECT_EQ(v.sector_byte_size, r.sector_byte_size);
  EXPECT_EQ(v.page_byte_size, r.page_byte_size);
  EXPECT_EQ(v.bulk_erase_time, r.bulk_erase_time);
  EXPECT_EQ(v.bulk_erase_interval_wait_time, r.bulk_erase_interval_wait_time);
  EXPECT_EQ(v.sector_erase_time, r.sector_erase_time);
  EXPECT_EQ(v.page_program_time, r.page_program_time);
  EXPECT_EQ(v.program_time, r.program_time);
  EXPECT_EQ(v.die_size, r.die_size);
  EXPECT_EQ(v.speed_mode, r.speed_mode);
  EXPECT_EQ(v.byte4_se_opcode, r.byte4_se_opcode);
  EXPECT_EQ(v.byte4_pp_opcode, r.byte4_pp_opcode);
  EXPECT_EQ(v.byte4_read_opcode, r.byte4_read_opcode);
}

// The first, a middle and the last built-in SPI rows.
const SpiValues kBuiltinFirst = {0x17BA20, 0xFFFFFF, 0x00, 0x00, "MICRON", "QSPI_64", 0x4000000, 0x10000, 256, 120,
                                 2, 3, 1000, 1, 1, true, 0xD8, 0x02, 0x03};
// The one sample row with a nonzero extended ID and mask.
const SpiValues kBuiltinFourth = {0x20BA20, 0xFFFFFF, 0x44, 0xFF, "MICRON", "QSPI_512", 0x20000000, 0x10000, 256,
                                  460, 3, 1, 1000, 1, 1, true, 0xD8, 0x02, 0x03};
const SpiValues kBuiltinLast = {0x1840C8, 0xFFFFFF, 0x00, 0x00, "GIGADEVICE", "QSPI_128", 0x8000000, 0x10000, 256,
                                300, 3, 3, 3000, 1, 1, true, 0xDC, 0x12, 0x13};

// The argument first is the number of user records ahead of the built-in ones. With first = 2 the
// list must hold 29 entries, and the sampled rows sit at 2, 5 and 28. The size assertion comes
// first because it returns from this helper before a short list could be indexed out of range.
void expect_spi_builtins(const std::vector<ZORDEV_HPS_SPI_STRUCTURE*>& list, size_t first) {
  ASSERT_EQ(first + 27, list.size());
  expect_spi(kBuiltinFirst, *list[first]);
  expect_spi(kBuiltinFourth, *list[first + 3]);
  expect_spi(kBuiltinLast, *list[first + 26]);
  // Rows 3 and 4 share a silicon ID and differ in the extended one.
  EXPECT_EQ(list[first + 3]->siid, list[first + 4]->siid);
  // Row 3 has an extended mask of 0xFF and row 4 has zero, so the pair differs in more than the
  // extended ID value.
  EXPECT_EQ(0u, list[first + 4]->ext_mask);
  EXPECT_EQ("SPANSION", list[first + 16]->manufacturer);
  EXPECT_EQ("MACRONIX", list[first + 21]->manufacturer);
}

// Managers outlive a single test, so they are deleted on both sides of it: before, to drop a list
// loaded elsewhere in the process, and after, to leave none behind that was built from this test's
// settings.
class HpsMgrTest : public testing::Test {
 protected:
  void SetUp() override { delete_managers(); }
  void TearDown() override { delete_managers(); }

  // Also runs when some or all of the managers were never created, as at the start of a test.
  static void delete_managers() {
    ZORDEV_HPS_MGR::delete_mgr();
    ZORDEV_HPS_SPI_MGR::delete_mgr();
    ZORDEV_HPS_NAND_MGR::delete_mgr();
  }

  // Has no effect on a manager that is already loaded. A failed assertion here returns from this
  // helper only, and the calling test carries on.
  static void write_section(ZORDEV_FLASH_INI_ENUM section, const std::vector<BYTE>& bytes) {
    ASSERT_TRUE(ZORDEV_FLASH_INI::write_flash_ini_data(section, bytes.data(), static_cast<DWORD>(bytes.size())));
  }
  // The section is the tag followed directly by the records, with no count between them, so the
  // number of records has to come from the bytes themselves.
  static void write_spi(const std::vector<BYTE>& records) {
    write_section(ZORDEV_FLASH_INI_ENUM::HPS_SPI, bytes_of(ZORDEV_HPS_SPI_INI_TAG) + records);
  }
  static std::vector<BYTE> two_spi_records() {
    return spi_image(kFirstUser) + spi_image(kSecondUser);
  }

  // A new object for each test, built before SetUp and destroyed after TearDown. Its ini_path is
  // the settings file that the damaged-file check overwrites.
  zordev_ini_test::ModuleDirectory m_module;
};

TEST_F(HpsMgrTest, WithoutSettingsFileOnlyBuiltins) {
  const ZORDEV_HPS_SPI_MGR* spi = ZORDEV_HPS_SPI_MGR::get_mgr();
  EXPECT_EQ(spi, ZORDEV_HPS_SPI_MGR::get_mgr());
  EXPECT_TRUE(spi->get_user_list().empty());
  expect_spi_builtins(spi->get_list(), 0);

  const auto& nand = ZORDEV_HPS_NAND_MGR::get_mgr()->get_list();
  EXPECT_TRUE(ZORDEV_HPS_NAND_MGR::get_mgr()->get_user_list().empty());
  ASSERT_EQ(10u, nand.size());
  EXPECT_EQ(0x2Cu, nand[0]->manufacturer_id);
  EXPECT_EQ(0x68u, nand[0]->device_id);
  EXPECT_EQ(0x100000000ull, nand[0]->flash_byte_size);
  EXPECT_EQ(0x01u, nand[9]->manufacturer_id);
  EXPECT_EQ(0xCCu, nand[9]->device_id);
  EXPECT_EQ(0x20000000ull, nand[9]->flash_byte_size);
  // The 1 Gbit parts of both makers hold 128 MiB.
  const std::pair<size_t, DWORD> one_gbit[] = {{2, 0xA1}, {3, 0xF1}, {4, 0xF1}};
  // 0x8000000 bytes is 134,217,728, or 128 MiB, which is 1 Gbit. Rows 3 and 4 carry the same
  // device ID.
  for (const auto& [row, device_id] : one_gbit) {
    EXPECT_EQ(device_id, nand[row]->device_id) << "row " << row;
    EXPECT_EQ(0x8000000ull, nand[row]->flash_byte_size) << "row " << row;
  }
}

// Two user records plus 27 built-in ones give 29, with the user records in file order at the
// front.
TEST_F(HpsMgrTest, UserDefinedSpiRecordsComeFirst) {
  write_spi(two_spi_records());
  const ZORDEV_HPS_SPI_MGR* spi = ZORDEV_HPS_SPI_MGR::get_mgr();
  const auto& list = spi->get_list();
  const auto& user = spi->get_user_list();
  ASSERT_EQ(2u, user.size());
  ASSERT_EQ(29u, list.size());
  expect_spi(kFirstUser, *list[0]);
  expect_spi(kSecondUser, *list[1]);
  // Compares addresses: both lists hold pointers to the same record objects, not two copies of
  // each.
  EXPECT_EQ(list[0], user[0]);
  EXPECT_EQ(list[1], user[1]);
  expect_spi_builtins(list, 2);
  // Records decoded from the file point at their own parameters.
  EXPECT_EQ(&list[1]->siid, list[1]->param_ptr[0]);
  EXPECT_EQ(&list[1]->name, list[1]->param_ptr[5]);
}

// Tries every possible cut of the second record. A cut to 0 bytes is left out because it is simply
// a complete one-record section, and the full length is left out because nothing would be missing.
TEST_F(HpsMgrTest, CutShortSecondRecordKeepsTheFirst) {
  const std::vector<BYTE> first = spi_image(kFirstUser);
  const std::vector<BYTE> second = spi_image(kSecondUser);
  for (size_t kept = 1; kept < second.size(); ++kept) {
    SCOPED_TRACE("second record cut to " + std::to_string(kept) + " bytes");
    write_spi(first + std::vector<BYTE>(second.begin(), second.begin() + static_cast<long>(kept)));
    const auto& user = ZORDEV_HPS_SPI_MGR::get_mgr()->get_user_list();
    ASSERT_EQ(1u, user.size());
    expect_spi(kFirstUser, *user[0]);
    EXPECT_EQ(28u, ZORDEV_HPS_SPI_MGR::get_mgr()->get_list().size());
    // Without this the next turn would get the list already loaded and never read the newly
    // written section. The reference named user is invalid from here on, which is why it is
    // declared inside the loop.
    ZORDEV_HPS_SPI_MGR::delete_mgr();
  }
}

TEST_F(HpsMgrTest, SectionsWithoutRecords) {
  std::vector<BYTE> wrong_tag = bytes_of(ZORDEV_HPS_SPI_INI_TAG) + two_spi_records();
  // Changes a single bit and leaves the length alone, so only a comparison of the content can
  // reject this section.
  wrong_tag[31] ^= 1;
  struct Case {
    const char* name;
    std::vector<BYTE> section;
  };
  // The cases fall into two groups: tags that do not match, even with well-formed records behind
  // them, and a matching tag followed by nothing or by too little for one record.
  const Case cases[] = {
      {"tag only", bytes_of(ZORDEV_HPS_SPI_INI_TAG)},
      {"wrong tag", wrong_tag},
      {"the NAND tag", bytes_of(ZORDEV_HPS_NAND_INI_TAG) + two_spi_records()},
      {"shorter than the tag", bytes_of("9095cbfc")},
      {"tag and one byte", bytes_of(ZORDEV_HPS_SPI_INI_TAG) + std::vector<BYTE>{0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_section(ZORDEV_FLASH_INI_ENUM::HPS_SPI, c.section);
    EXPECT_TRUE(ZORDEV_HPS_SPI_MGR::get_mgr()->get_user_list().empty());
    EXPECT_EQ(27u, ZORDEV_HPS_SPI_MGR::get_mgr()->get_list().size());
    ZORDEV_HPS_SPI_MGR::delete_mgr();
  }
  // A damaged settings file gives the built-in records only.
  zordev_test::write_file(m_module.ini_path(), bytes_of("ZORDEV_FLASH_INI but not one"));
  // The loop's last turn deleted the manager, so this call loads afresh and meets the damaged
  // file.
  EXPECT_EQ(27u, ZORDEV_HPS_SPI_MGR::get_mgr()->get_list().size());
}

TEST_F(HpsMgrTest, UserDefinedNandRecordsComeFirst) {
  write_section(ZORDEV_FLASH_INI_ENUM::HPS_NAND, bytes_of(ZORDEV_HPS_NAND_INI_TAG) + nand_image(0x98, 0xD3, 0x40000000) +
                                                    nand_image(0xEC, 0xDA, 1ull << 33));
  // The SPI list reads its own section only.
  EXPECT_TRUE(ZORDEV_HPS_SPI_MGR::get_mgr()->get_user_list().empty());
  const auto& list = ZORDEV_HPS_NAND_MGR::get_mgr()->get_list();
  ASSERT_EQ(2u, ZORDEV_HPS_NAND_MGR::get_mgr()->get_user_list().size());
  ASSERT_EQ(12u, list.size());
  EXPECT_EQ(0x98u, list[0]->manufacturer_id);
  EXPECT_EQ(0xD3u, list[0]->device_id);
  EXPECT_EQ(0x40000000ull, list[0]->flash_byte_size);
  // 1 << 33 is 8 GiB and does not fit in 32 bits, so a size cut to a DWORD would show up here as
  // 0.
  EXPECT_EQ(1ull << 33, list[1]->flash_byte_size);
  // The first built-in row has moved from index 0 to index 2, behind the two user records.
  EXPECT_EQ(0x2Cu, list[2]->manufacturer_id);
}

TEST_F(HpsMgrTest, ListsAreReadAgainOnlyAfterDelete) {
  const ZORDEV_HPS_SPI_MGR* before = ZORDEV_HPS_SPI_MGR::get_mgr();
  EXPECT_EQ(27u, before->get_list().size());
  write_spi(two_spi_records());
  // The file now holds two records, but the loaded manager still answers with its 27.
  EXPECT_EQ(27u, ZORDEV_HPS_SPI_MGR::get_mgr()->get_list().size());
  // The pointer named before must not be used after this, so the list is fetched through a new
  // get_mgr call.
  ZORDEV_HPS_SPI_MGR::delete_mgr();
  const auto& list = ZORDEV_HPS_SPI_MGR::get_mgr()->get_list();
  EXPECT_EQ(29u, list.size());
  expect_spi(kSecondUser, *list[1]);
}

// Covers the life of a selection: none at first, one per known ID, cleared by an unknown ID, and
// gone once the manager is deleted.
TEST_F(HpsMgrTest, SelectingAnHps) {
  ZORDEV_HPS_MGR* hps = ZORDEV_HPS_MGR::get_mgr();
  EXPECT_EQ(hps, ZORDEV_HPS_MGR::get_mgr());
  EXPECT_EQ(nullptr, hps->get_current_hps());

  struct Case {
    DWORD id;
    // Expected values of words 28 to 39 of the record. The position is a plain number rather than
    // an enum name, so a shift in the record layout makes the comparison fail.
    DWORD words_28_to_39[12];
  };
  const Case cases[] = {
      {0x4BA00477,
       {0xFF705000, 0xFF706000, 0xFF800000, 0xFF900000, 0xFFA00000, 0xFFB80000, 0xFFB90000, 0xFFC02000, 0xFFD05000,
        0xFFD08000, 0xFFF02000, 0xFFFF0000}},
      {0x4BA00478,
       {0xFF809000, 0xFFD03000, 0xFFFFFFFF, 0xFFB90000, 0xFFA00000, 0xFFB80000, 0xFFCFE400, 0xFFC02000, 0xFFD05000,
        0xFFD06000, 0xFFFFFFFF, 0xFFE00000}},
  };
  // Keeps both addresses past the loop so that they can be compared after the selection has
  // changed.
  const ZORDEV_HPS_STRUCTURE* records[2] = {};
  for (size_t index = 0; index < 2; ++index) {
    const Case& c = cases[index];
    ASSERT_TRUE(hps->set_current_hps(c.id));
    const ZORDEV_HPS_STRUCTURE* record = hps->get_current_hps();
    ASSERT_NE(nullptr, record);
    records[index] = record;
    EXPECT_EQ(c.id, record->word[ZORDEV_HPS_ID]);
    for (DWORD word = 0; word < 12; ++word) EXPECT_EQ(c.words_28_to_39[word], record->word[28 + word]) << word;
  }
  EXPECT_NE(records[0], records[1]);
  // The records are neighbours in one array, in the order of the cases; a selection copied into a
  // single shared buffer would give the same address twice.
  EXPECT_EQ(records[1] - records[0], 1);

  // A miss clears the selection.
  EXPECT_FALSE(hps->set_current_hps(0));
  EXPECT_EQ(nullptr, hps->get_current_hps());

  // The selection goes with the manager.
  ASSERT_TRUE(hps->set_current_hps(0x4BA00477));
  // This leaves hps dangling, so the next line asks for the manager again.
  ZORDEV_HPS_MGR::delete_mgr();
  EXPECT_EQ(nullptr, ZORDEV_HPS_MGR::get_mgr()->get_current_hps());
}

TEST_F(HpsMgrTest, HpsDescriptionsAreCoherent) {
  ZORDEV_HPS_MGR* hps = ZORDEV_HPS_MGR::get_mgr();
  for (const DWORD id : {0x4BA00477u, 0x4BA00478u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(hps->set_current_hps(id));
    const DWORD* word = hps->get_current_hps()->word;
    // An absent block has no reset, clock, interrupt or window either.
    for (DWORD block = 0; block < ZORDEV_HPS_BLOCK_COUNT; ++block) {
      // The value 0xFFFFFFFF marks an absent entry. Reset and clock take two words per block and
      // interrupt and span take one, so block 3 has its reset at offset 6 and its interrupt at
      // offset 3. Only the first word of each pair is checked.
      if (word[ZORDEV_HPS_BLOCK_BASE + block] != 0xFFFFFFFF) continue;
      EXPECT_EQ(0xFFFFFFFFu, word[ZORDEV_HPS_BLOCK_RESET + 2 * block]);
      EXPECT_EQ(0xFFFFFFFFu, word[ZORDEV_HPS_BLOCK_CLOCK + 2 * block]);
      EXPECT_EQ(0xFFFFFFFFu, word[ZORDEV_HPS_BLOCK_IRQ + block]);
      EXPECT_EQ(0xFFFFFFFFu, word[ZORDEV_HPS_BLOCK_SPAN + block]);
    }
    // Pins past the pin count and boot sources past their count are absent;
    // every boot source names a block the HPS has.
    const DWORD pins = word[ZORDEV_HPS_PIN_COUNT];
    // Comparing two truth values tests both directions. With a count of 10, pin 9 must be present
    // and pin 10 absent; a gap below the count fails just as a stray entry above it does.
    for (DWORD pin = 0; pin < ZORDEV_HPS_MAX_PINS; ++pin)
      EXPECT_EQ(pin >= pins, word[ZORDEV_HPS_PIN + ZORDEV_HPS_PIN_WORDS * pin] == 0xFFFFFFFF) << pin;
    const DWORD sources = word[ZORDEV_HPS_BOOT_SOURCE_COUNT];
    for (DWORD source = 0; source < sources; ++source) {
      // Each boot source takes two words, and the second is the block number.
      const DWORD block = word[ZORDEV_HPS_BOOT_SOURCE + 2 * source + 1];
      // Stops the test before a bad block number is used as an index on the next line. An absent
      // marker in place of the number fails here as well.
      ASSERT_LT(block, static_cast<DWORD>(ZORDEV_HPS_BLOCK_COUNT));
      EXPECT_NE(0xFFFFFFFFu, word[ZORDEV_HPS_BLOCK_BASE + block]);
    }
    EXPECT_EQ(0xFFFFFFFFu, word[ZORDEV_HPS_WORD_COUNT - 1]);
  }
}

// A memberwise copy would leave param_ptr aimed at the source record, so that reads through the
// copy reached another object. Each construction route therefore has to set the pointers itself:
// from values, by copy and by default.
TEST(HpsRecords, ParamPointersPointIntoTheirOwnRecord) {
  const ZORDEV_HPS_SPI_STRUCTURE original(1, 2, 3, 4, "MAKER", "QZF", 5, 6, 7, 8, 9, 10, 11, 12, 13, true, 14, 15,
                                          16);
  const ZORDEV_HPS_SPI_STRUCTURE copy(original);
  // Lists the fields in parameter order, so index 5 is the name, 15 the speed mode and 18 the last
  // opcode. Reordering the parameters means changing this table and the numeric indexes below.
  const void* const copy_params[ZORDEV_HPS_SPI_PARAM_COUNT] = {
      &copy.siid, &copy.mask, &copy.ext_siid, &copy.ext_mask, &copy.manufacturer, &copy.name,
      &copy.flash_bit_size, &copy.sector_byte_size, &copy.page_byte_size, &copy.bulk_erase_time,
      &copy.bulk_erase_interval_wait_time, &copy.sector_erase_time, &copy.page_program_time, &copy.program_time,
      &copy.die_size, &copy.speed_mode, &copy.byte4_se_opcode, &copy.byte4_pp_opcode, &copy.byte4_read_opcode};
  for (DWORD i = 0; i < ZORDEV_HPS_SPI_PARAM_COUNT; ++i) {
    EXPECT_EQ(copy_params[i], copy.param_ptr[i]) << ZORDEV_HPS_SPI_KEY_NAMES[i];
    EXPECT_NE(original.param_ptr[i], copy.param_ptr[i]);
  }
  // The pointers carry no type, so a cast must match the field's real type: a string, a DWORD and
  // a bool are each tried once.
  EXPECT_EQ("QZF", *static_cast<const std::string*>(copy.param_ptr[5]));
  EXPECT_EQ(16u, *static_cast<const DWORD*>(copy.param_ptr[18]));
  EXPECT_TRUE(*static_cast<const bool*>(copy.param_ptr[15]));

  const ZORDEV_HPS_SPI_STRUCTURE empty;
  EXPECT_EQ(&empty.byte4_read_opcode, empty.param_ptr[18]);
  EXPECT_EQ(0u, empty.siid);
  EXPECT_TRUE(empty.name.empty());
  EXPECT_FALSE(empty.speed_mode);

  const ZORDEV_HPS_NAND_STRUCTURE nand(0x2C, 0x68, 1ull << 32);
  const ZORDEV_HPS_NAND_STRUCTURE nand_copy(nand);
  EXPECT_EQ(&nand_copy.manufacturer_id, nand_copy.param_ptr[0]);
  EXPECT_EQ(&nand_copy.device_id, nand_copy.param_ptr[1]);
  EXPECT_EQ(&nand_copy.flash_byte_size, nand_copy.param_ptr[2]);
  EXPECT_EQ(1ull << 32, nand_copy.flash_byte_size);
}

// Encoding takes two passes over the same type table: the first adds up the size, the second fills
// a buffer of exactly that size. The values repeat those of kFirstUser and must stay equal to
// them.
TEST(HpsRecords, KindTableEncodesTheSectionFormat) {
  // A record written with the kind table decodes with it, through param_ptr.
  const ZORDEV_HPS_SPI_STRUCTURE source(0x1840EF, 0xFFFFFF, 0, 0, "MAKER A", "QZF128", 0x8000000, 0x10000, 256, 90,
                                        2, 4, 1200, 1, 1, true, 0xDC, 0x12, 0x13);
  DWORD size = 0;
  for (DWORD i = 0; i < ZORDEV_HPS_SPI_PARAM_COUNT; ++i)
    ZORDEV_FLASH_INI::calculate_flash_ini_data_size(size, ZORDEV_HPS_SPI_PARAM_TYPES[i], source.param_ptr[i]);
  std::vector<BYTE> image(size, 0);
  DWORD index = 0;
  for (DWORD i = 0; i < ZORDEV_HPS_SPI_PARAM_COUNT; ++i)
    ZORDEV_FLASH_INI::fillup_flash_ini_data(image.data(), index, ZORDEV_HPS_SPI_PARAM_TYPES[i], source.param_ptr[i]);
  // Vector equality includes the length, so a first pass that counts too much fails too, through
  // the zero bytes left at the end.
  EXPECT_EQ(spi_image(kFirstUser), image);
}

}  // namespace
