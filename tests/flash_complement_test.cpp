// The status-register complement bit of shipped parts: found by a record's
// name and identification, as the sources file names them.
#include <string>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "zordev/zordev_flash_complement.h"

namespace {

ZORDEV_SFL_FLASH_INFO record_of(const std::string& name, BYTE maker, BYTE type, BYTE capacity) {
  return flash_test::make_record(name, maker, type, capacity);
}

TEST(FlashComplement, NamesTheBitOfAShippedPartThatHasOne) {
  // W25Q128JV: CMP is bit 6 of status register 2 (data sheet, status registers).
  const ZORDEV_SFL_FLASH_INFO winbond = record_of("W25Q128JV", 0xEF, 0x40, 0x18);
  EXPECT_EQ("SR2:6", ZORDEV_FLASH_COMPLEMENT::bit_of(winbond));
  EXPECT_NE(std::string::npos, ZORDEV_FLASH_COMPLEMENT::note_of(winbond).find("CMP at SR2:6"));
  // GD25B512MF: CMP is bit 3 of status register 3.
  EXPECT_EQ("SR3:3", ZORDEV_FLASH_COMPLEMENT::bit_of(record_of("GD25B512MF", 0xC8, 0x40, 0x1A)));
}

TEST(FlashComplement, SaysNothingForOtherParts) {
  const struct {
    const char* what;
    ZORDEV_SFL_FLASH_INFO record;
  } cases[] = {
      // MX25L12835F has no complement bit.
      {"a part without one", record_of("MX25L12835F", 0xC2, 0x20, 0x18)},
      {"a known ID under another name", record_of("MYFLASH", 0xEF, 0x40, 0x18)},
      {"a known name with another ID", record_of("W25Q128JV", 0xEF, 0x40, 0x17)},
      {"the name in another case", record_of("w25q128jv", 0xEF, 0x40, 0x18)},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    EXPECT_EQ("", ZORDEV_FLASH_COMPLEMENT::bit_of(each.record));
    EXPECT_EQ("", ZORDEV_FLASH_COMPLEMENT::note_of(each.record));
  }
}

}  // namespace
