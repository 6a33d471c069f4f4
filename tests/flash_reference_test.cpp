// The shipped flash records against the project's copy of the reference
// tables: every departure from them (size, 4-byte addressing, voltage, an
// erase size equal to the record's sector size, an ID the tables lack) must
// be one that data/flash_info_sources.csv explains.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flash_reference.h"
#include "zordev/zordev_flash_check.h"

namespace {

const std::string kSource = ZORDEV_SOURCE_DIR;

std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

TEST(FlashReference, EveryShippedRecordAgreesOrIsExplained) {
  flash_reference::Table table;
  std::string fault;
  ASSERT_TRUE(flash_reference::read_table(kSource + "/tests/reference/flash_ids_open.csv", table, fault)) << fault;
  std::vector<ZORDEV_FLASH_CHECK_RECORD> records;
  ASSERT_TRUE(ZORDEV_FLASH_CHECK::read_records(FIO_PATH(kSource + "/data/flash_info.csv"), records));
  std::vector<ZORDEV_FLASH_SOURCE_ROW> sources;
  ASSERT_TRUE(ZORDEV_FLASH_CHECK::read_sources(FIO_PATH(kSource + "/data/flash_info_sources.csv"), sources));
  std::map<std::pair<std::string, std::string>, const ZORDEV_FLASH_SOURCE_ROW*> by_record;
  for (const ZORDEV_FLASH_SOURCE_ROW& row : sources) by_record[{row.device_name, row.id}] = &row;

  size_t compared = 0;
  for (const ZORDEV_FLASH_CHECK_RECORD& each : records) {
    const ZORDEV_SFL_FLASH_INFO& record = each.record;
    const std::string id = ZORDEV_FLASH_CHECK::record_id_text(record);
    SCOPED_TRACE("line " + std::to_string(each.line) + ": " + record.device_name + " " + id);
    const auto source = by_record.find({record.device_name, id});
    ASSERT_NE(by_record.end(), source) << "no row in the sources file";
    // The reference lists JEDEC IDs only.
    if (record.silicon_id) continue;
    // The reference sets continuation codes aside, so a record written
    // behind them ("-- 9D 46") is looked up without their places.
    std::string bare = id;
    while (bare.compare(0, 3, "-- ") == 0 && record.mfc_id_index > 0 && record.mfc_id_index != 255) bare.erase(0, 3);
    const auto rows = table.find(bare);
    const std::set<std::string> departed =
        rows == table.end() ? std::set<std::string>{"absent"} : flash_reference::departures(record, rows->second);
    const std::set<std::string> explained = words_of(source->second->reference_differs);
    EXPECT_EQ(departed, explained) << "departures from the reference, and what the sources file explains";
    EXPECT_TRUE(explained.empty() || !source->second->note.empty()) << "a departure without a note";
    compared += rows == table.end() ? 0 : 1;
  }
  EXPECT_GE(compared, 280u);
}

// The reference rows the comparison rests on read as the file states them.
TEST(FlashReference, RowsReadAsStated) {
  flash_reference::Table table;
  std::string fault;
  ASSERT_TRUE(flash_reference::read_table(kSource + "/tests/reference/flash_ids_open.csv", table, fault)) << fault;
  ASSERT_EQ(1u, table.count("EF 40 18"));
  const flash_reference::Row& row = table.at("EF 40 18").front();
  EXPECT_EQ(16u << 20, row.size_bytes);
  EXPECT_EQ((std::set<DWORD>{4096, 32768, 65536}), row.erase_sizes);
  EXPECT_EQ(2700u, row.vmin_mv);
  EXPECT_EQ("no", row.four_byte);
  // Continuation bytes are set aside: AMIC's 7F 37 20 15 is 37 20 15.
  EXPECT_EQ(1u, table.count("37 20 15"));

  ZORDEV_SFL_FLASH_INFO record;
  record.device_bit_size = 0x8000000;
  record.asc_voltage = "3.3V";
  record.device_sector_byte = 0x40000;
  EXPECT_TRUE(flash_reference::agrees(record, row));
  EXPECT_EQ((std::set<std::string>{"erase"}), flash_reference::departures(record, {row}));
  record.asc_voltage = "1.8V";
  record.byte4_addressing = true;
  EXPECT_FALSE(flash_reference::agrees(record, row));
  EXPECT_EQ((std::set<std::string>{"erase", "four_byte", "voltage"}), flash_reference::departures(record, {row}));
}

}  // namespace
