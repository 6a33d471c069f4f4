// The default rule of flash loading over several names: each enabled name
// (letter case ignored) has exactly one default record, and when several
// names break it, the report is the one of the name whose first record comes
// first in the file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::make_record;

struct Named {
  const char* name;
  bool default_dev;
};

std::vector<ZORDEV_SFL_FLASH_INFO> records_of(const std::vector<Named>& named) {
  std::vector<ZORDEV_SFL_FLASH_INFO> records;
  for (const Named& entry : named) {
    ZORDEV_SFL_FLASH_INFO record = make_record(entry.name, 0x20, 0xBA, BYTE(0x10 + records.size()));
    record.default_dev = entry.default_dev;
    records.push_back(record);
  }
  return records;
}

TEST(FlashDefaultRule, TheFirstNameInFileOrderThatBreaksItIsReported) {
  const struct {
    const char* what;
    std::vector<Named> records;
    const char* report;  // nullptr: loads
  } cases[] = {
      {"no default for the second name", {{"AX25", true}, {"BX25", false}, {"BX25", false}}, "one_default"},
      {"none for the first name, two for the second",
       {{"BX25", false}, {"AX25", true}, {"AX25", true}},
       "one_default"},
      {"two for the first name, none for the second",
       {{"AX25", true}, {"AX25", true}, {"BX25", false}},
       "!one_default"},
      {"interleaved: the first name is sound, the second has two",
       {{"AX25", false}, {"BX25", true}, {"BX25", true}, {"ax25", true}},
       "!one_default"},
      {"interleaved: two for the second name, none for the first, whose records come first and last",
       {{"ax25", false}, {"BX25", true}, {"bx25", true}, {"AX25", false}},
       "one_default"},
      {"one default per name in any letter case",
       {{"ax25", true}, {"BX25", false}, {"AX25", false}, {"Bx25", true}, {"CX25", true}},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FlashDatabaseDir dir(records_of(c.records));
    if (c.report) {
      EXPECT_REPORT(ZORDEV_FLASH_MANAGER(false, 1, false, false), c.report);
    } else {
      const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
      EXPECT_EQ(c.records.size(), manager.get_flash_count());
    }
  }
}

}  // namespace
