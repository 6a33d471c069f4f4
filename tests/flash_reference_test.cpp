// The shipped flash records against the project's copies of the reference
// tables (the open-source tables and the Linux kernel's): every departure
// from the rows that map to a record (size, 4-byte addressing, voltage, an
// erase size equal to the record's sector size; against the kernel's flags
// also the die count, the flag-status register, AAI programming, power-up
// protection and the block-protect bits; an ID neither table has) must be one
// that data/flash_info_sources.csv explains.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "flash_reference.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_flash_check.h"
#include "zordev/zordev_flash_check_internal.h"
#include "zordev/zordev_flash_match.h"
#include "zordev/zordev_id_bytes.h"

namespace {

const std::string kSource = ZORDEV_SOURCE_DIR;
const std::string kOpen = kSource + "/tests/reference/flash_ids_open.csv";
const std::string kKernel = kSource + "/tests/reference/flash_ids_linux.csv";

std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

flash_reference::Table read(const std::vector<std::string>& paths) {
  flash_reference::Table table;
  std::string fault;
  for (const std::string& path : paths) EXPECT_TRUE(flash_reference::read_table(path, table, fault)) << fault;
  return table;
}

TEST(FlashReference, EveryShippedRecordAgreesOrIsExplained) {
  const flash_reference::Table table = read({kOpen, kKernel});
  std::vector<ZORDEV_FLASH_CHECK_RECORD> records;
  ASSERT_TRUE(zordev::flash_check::read_records(FIO_PATH(kSource + "/data/flash_info.csv"), records));
  std::vector<ZORDEV_FLASH_SOURCE_ROW> sources;
  ASSERT_TRUE(zordev::flash_check::read_sources(FIO_PATH(kSource + "/data/flash_info_sources.csv"), sources));
  std::map<std::pair<std::string, std::string>, const ZORDEV_FLASH_SOURCE_ROW*> by_record;
  for (const ZORDEV_FLASH_SOURCE_ROW& row : sources) by_record[{row.device_name, row.id}] = &row;

  // Every reference row goes to the record its answer maps to, every gate
  // on (each record loads), as the library maps it.
  std::vector<ZORDEV_SFL_FLASH_INFO> ungated;
  for (const ZORDEV_FLASH_CHECK_RECORD& each : records) {
    ungated.push_back(each.record);
    ungated.back().ini = "NONE";
  }
  const flash_test::FlashDatabaseDir database(ungated);
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  ASSERT_EQ(records.size(), manager.get_flash_count());
  std::map<DWORD, std::vector<const flash_reference::Row*>> rows_of;
  for (const auto& [id, rows] : table) {
    std::vector<BYTE> answer = rows.front().id;
    if (manager.flash_id_database_mapping(false, 0, answer.data(), static_cast<DWORD>(answer.size())))
      for (const flash_reference::Row& row : rows) rows_of[manager.get_flash_mapping_index(0, false)].push_back(&row);
  }

  size_t compared = 0;
  size_t against_kernel = 0;
  for (DWORD slot = 0; slot < records.size(); ++slot) {
    const ZORDEV_FLASH_CHECK_RECORD& each = records[slot];
    const ZORDEV_SFL_FLASH_INFO& record = each.record;
    const std::string id = ZORDEV_FLASH_CHECK::record_id_text(record);
    SCOPED_TRACE("line " + std::to_string(each.line) + ": " + record.device_name + " " + id);
    const auto source = by_record.find({record.device_name, id});
    ASSERT_NE(by_record.end(), source) << "no row in the sources file";
    // The references list read-ID parts only.
    if (record.silicon_id) continue;
    const auto rows = rows_of.find(slot);
    const std::set<std::string> departed = rows == rows_of.end() ? std::set<std::string>{"absent"}
                                                                 : flash_reference::departures(record, rows->second);
    const std::set<std::string> explained = words_of(source->second->reference_differs);
    EXPECT_EQ(departed, explained) << "departures from the reference, and what the sources file explains";
    EXPECT_TRUE(explained.empty() || !source->second->note.empty()) << "a departure without a note";
    if (rows == rows_of.end()) continue;
    ++compared;
    for (const flash_reference::Row* row : rows->second)
      if (flash_reference::from_kernel(*row)) {
        ++against_kernel;
        break;
      }
  }
  EXPECT_GE(compared, 320u);
  EXPECT_GE(against_kernel, 175u);
}

// The shipped records as a host loads them: every record with every gate
// on, or only those that load with no setting.
// The shipped records as stored, each with its gate.
std::vector<ZORDEV_SFL_FLASH_INFO> stored_records() {
  std::vector<ZORDEV_FLASH_CHECK_RECORD> records;
  EXPECT_TRUE(zordev::flash_check::read_records(FIO_PATH(kSource + "/data/flash_info.csv"), records));
  std::vector<ZORDEV_SFL_FLASH_INFO> stored;
  for (const ZORDEV_FLASH_CHECK_RECORD& each : records) stored.push_back(each.record);
  return stored;
}

std::vector<ZORDEV_SFL_FLASH_INFO> shipped_records(bool every_gate_on) {
  std::vector<ZORDEV_SFL_FLASH_INFO> loaded;
  for (const ZORDEV_SFL_FLASH_INFO& record : stored_records()) {
    if (!every_gate_on && record.ini != "NONE") continue;
    loaded.push_back(record);
    loaded.back().ini = "NONE";
  }
  return loaded;
}

// The record an answer maps to, or nullptr.
const ZORDEV_SFL_FLASH_INFO* mapped(ZORDEV_FLASH_MANAGER& manager, std::vector<BYTE> answer) {
  if (!manager.flash_id_database_mapping(false, 0, answer.data(), static_cast<DWORD>(answer.size()))) return nullptr;
  return &manager.get_flash_database()[manager.get_flash_mapping_index(0, false)];
}

// The 1.8 V S25FS-S answers the 3 V S25FL-S bytes 1 to 5 and 81 in place of
// 80 in byte 6 (the kernel's s25fs* and s25fl*s rows); with the 1.8 V records
// loaded its full answer reaches its own record with its sectors, and an
// answer that stops before byte 6 the 1.8 V record.
TEST(FlashReference, ByteSixTellsTheLowVoltageS25FsFromTheS25Fl) {
  struct Case {
    std::vector<BYTE> answer;
    const char* device;
    const char* voltage;
    DWORD sector;
  };
  const flash_test::FlashDatabaseDir database(shipped_records(true));
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  for (const Case& c : {Case{{0x01, 0x20, 0x18, 0x4D, 0x01, 0x81}, "S25FS128S", "1.8V", 0x10000},
                        Case{{0x01, 0x20, 0x18, 0x4D, 0x00, 0x81}, "S25FS128S", "1.8V", 0x10000},
                        Case{{0x01, 0x02, 0x19, 0x4D, 0x00, 0x81}, "S25FS256S", "1.8V", 0x40000},
                        Case{{0x01, 0x02, 0x19, 0x4D, 0x01, 0x81}, "S25FS256S", "1.8V", 0x10000},
                        Case{{0x01, 0x02, 0x20, 0x4D, 0x00, 0x81}, "S25FS512S", "1.8V", 0x40000},
                        Case{{0x01, 0x20, 0x18, 0x4D, 0x00, 0x80}, "S25FL128S", "3.3V", 0x40000},
                        Case{{0x01, 0x20, 0x18, 0x4D, 0x01, 0x80}, "S25FL128S", "3.3V", 0x10000},
                        Case{{0x01, 0x02, 0x19, 0x4D, 0x01, 0x80}, "S25FL256S", "3.3V", 0x10000},
                        Case{{0x01, 0x02, 0x20, 0x4D, 0x00, 0x80}, "S25FL512S", "3.3V", 0x40000},
                        // Three bytes tell neither: 1.8 V harms neither part.
                        Case{{0x01, 0x20, 0x18}, "S25FS128S", "1.8V", 0x40000},
                        Case{{0x01, 0x02, 0x20}, "S25FS512S", "1.8V", 0x40000}}) {
    SCOPED_TRACE(flash_reference::id_text(c.answer));
    const ZORDEV_SFL_FLASH_INFO* record = mapped(manager, c.answer);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(c.device, record->device_name);
    EXPECT_EQ(c.voltage, record->asc_voltage);
    EXPECT_EQ(c.sector, record->device_sector_byte);
  }
}

// A 1.8 V part on a host whose 1.8 V records are off must not be taken for a
// 3 V part: a 3 V supply can damage it. Every answer of a 1.8 V part (a row
// that states at most 2 V, or an ID that maps to a 1.8 V record with every
// gate on) reaches no 3 V record with the gates off, except where the
// matching cannot keep it out: the S25FS-S answers the S25FL-S bytes 1 to 5,
// and a record comparing three bytes, which a variant needs loaded with it,
// takes every longer answer that starts with them (the sources file says so).
// As shipped, with ZOR_ALLOW_SFL_1V8 off: a full S25FS-S answer (byte 6 =
// 81) maps to nothing, naming the unloaded 1.8 V record and its setting, in
// place of the 3 V S25FL-S that its bytes 1 to 5 reach; the S25FL-S answers
// and the three-byte answers keep their 3 V records.
TEST(FlashReference, AFullS25FsAnswerReachesNoThreeVoltRecordWithItsGateOff) {
  const flash_test::FlashDatabaseDir database(stored_records());
  const ScopedSetting gate("ZOR_ALLOW_SFL_1V8", "0");
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  struct Case {
    std::vector<BYTE> answer;
    const char* device;  // "": no record
    const char* gated;   // the record named instead
  };
  for (const Case& c : {Case{{0x01, 0x20, 0x18, 0x4D, 0x01, 0x81}, "", "S25FS128S"},
                        Case{{0x01, 0x20, 0x18, 0x4D, 0x00, 0x81}, "", "S25FS128S"},
                        Case{{0x01, 0x02, 0x19, 0x4D, 0x00, 0x81}, "", "S25FS256S"},
                        Case{{0x01, 0x02, 0x19, 0x4D, 0x01, 0x81}, "", "S25FS256S"},
                        Case{{0x01, 0x02, 0x20, 0x4D, 0x00, 0x81}, "", "S25FS512S"},
                        Case{{0x01, 0x20, 0x18, 0x4D, 0x01, 0x80}, "S25FL128S", ""},
                        Case{{0x01, 0x02, 0x19, 0x4D, 0x00, 0x80}, "S25FL256S", ""},
                        Case{{0x01, 0x02, 0x20, 0x4D, 0x00, 0x80}, "S25FL512S", ""},
                        Case{{0x01, 0x20, 0x18}, "S25FL128S", ""}, Case{{0x01, 0x02, 0x19}, "S25FL256S", ""},
                        Case{{0x01, 0x02, 0x20}, "S25FL512S", ""}}) {
    const std::string id = ZORDEV_ID_BYTES::text(c.answer);
    SCOPED_TRACE(id);
    const ZORDEV_SFL_FLASH_INFO* record = mapped(manager, c.answer);
    EXPECT_EQ(c.device, record == nullptr ? "" : record->device_name);
    if (record != nullptr) {
      EXPECT_EQ("3.3V", record->asc_voltage);
    }
    const ZORDEV_FLASH_MATCH_REPORT report =
        ZORDEV_FLASH_MATCH::explain(manager, false, c.answer.data(), static_cast<DWORD>(c.answer.size()));
    EXPECT_EQ(*c.gated != '\0', report.gated_record.rfind(std::string("SPANSION ") + c.gated + " (1.8V, ", 0) == 0)
        << report.gated_record;
    EXPECT_EQ(*c.gated != '\0' ? "ZOR_ALLOW_SFL_1V8=1" : "", report.gated_setting);
  }
}

TEST(FlashReference, ALowVoltageAnswerReachesNoThreeVoltRecordWithTheGateOff) {
  const flash_reference::Table table = read({kOpen, kKernel});
  std::set<std::string> low_voltage;
  {
    const flash_test::FlashDatabaseDir database(shipped_records(true));
    ZORDEV_FLASH_MANAGER every_gate(false, 1, false, false);
    for (const auto& [id, rows] : table) {
      const ZORDEV_SFL_FLASH_INFO* record = mapped(every_gate, rows.front().id);
      bool low = record != nullptr && record->asc_voltage == "1.8V";
      for (const flash_reference::Row& row : rows) low = low || (row.vmax_mv != 0 && row.vmax_mv <= 2000);
      if (low) low_voltage.insert(id);
    }
  }
  ASSERT_GE(low_voltage.size(), 80u);
  const std::set<std::string> shares_a_three_volt_start = {"01 20 18", "01 02 19", "01 02 20"};
  // One table gives 1.7-2.0 V for the AT25SF128A, a 2.7-3.6 V part by its
  // datasheet (the 1.8 V AT25SL128A answers 1F 42 18).
  low_voltage.erase("1F 89 01");
  const flash_test::FlashDatabaseDir database(shipped_records(false));
  ZORDEV_FLASH_MANAGER gates_off(false, 1, false, false);
  for (const std::string& id : low_voltage) {
    const ZORDEV_SFL_FLASH_INFO* record = mapped(gates_off, table.at(id).front().id);
    if (record == nullptr || shares_a_three_volt_start.count(id.substr(0, 8)) != 0) continue;
    ADD_FAILURE() << id << " (" << table.at(id).front().part << ") maps to " << record->device_name << " "
                  << record->asc_voltage;
  }
}

// The reference rows the comparison rests on read as the files state them.
TEST(FlashReference, RowsReadAsStated) {
  const flash_reference::Table open = read({kOpen});
  ASSERT_EQ(1u, open.count("EF 40 18"));
  const flash_reference::Row& row = open.at("EF 40 18").front();
  EXPECT_EQ(16u << 20, row.size_bytes);
  EXPECT_EQ((std::set<DWORD>{4096, 32768, 65536}), row.erase_sizes);
  EXPECT_EQ(2700u, row.vmin_mv);
  EXPECT_EQ("no", row.four_byte);
  EXPECT_FALSE(flash_reference::from_kernel(row));
  // Continuation codes stay: AMIC's answer is 7F 37 20 15.
  EXPECT_EQ(1u, open.count("7F 37 20 15"));
  EXPECT_EQ(0u, open.count("37 20 15"));

  const flash_reference::Table kernel = read({kKernel});
  // Six-byte IDs stay whole: the two sector layouts of the S25FL128S.
  ASSERT_EQ(1u, kernel.count("01 20 18 4D 00 80"));
  EXPECT_EQ((std::set<DWORD>{262144}), kernel.at("01 20 18 4D 00 80").front().erase_sizes);
  EXPECT_EQ((std::set<DWORD>{65536}), kernel.at("01 20 18 4D 01 80").front().erase_sizes);
  // n25q00: four dies, a flag-status register, BP0-2 at bits 2-4, BP3 at 6, TB at 5.
  const flash_reference::Row& n25q00 = kernel.at("20 BA 21").front();
  EXPECT_TRUE(flash_reference::from_kernel(n25q00));
  EXPECT_EQ(4u, flash_reference::dies_of(n25q00));
  EXPECT_TRUE(flash_reference::uses_flag_status(n25q00));
  EXPECT_FALSE(flash_reference::programs_aai(n25q00));
  EXPECT_EQ(0x5C, n25q00.bp_bits);
  EXPECT_EQ(0x20, n25q00.tb_bit);
  EXPECT_TRUE(flash_reference::states_block_protect(n25q00));
  const flash_reference::Row& sst = kernel.at("BF 25 41").front();
  EXPECT_EQ(1u, flash_reference::dies_of(sst));
  EXPECT_TRUE(flash_reference::programs_aai(sst));
  EXPECT_TRUE(flash_reference::powers_up_protected(sst));
  EXPECT_EQ(0u, sst.tb_bit);
  // A fixup that replaces the status-register scheme leaves no bits to compare.
  EXPECT_FALSE(flash_reference::states_block_protect(kernel.at("1F 47 01").front()));
  // The kernel reads this part's size from SFDP: the row states none.
  EXPECT_EQ(0u, kernel.at("EF 60 20").front().size_bytes);
}

// What departs from which rows; the expected sets follow from the rows'
// stated facts, worked out by hand.
TEST(FlashReference, DeparturesNameTheFactsNoRowShares) {
  const flash_reference::Table open = read({kOpen});
  const flash_reference::Row& winbond = open.at("EF 40 18").front();
  ZORDEV_SFL_FLASH_INFO record;
  record.device_bit_size = 0x8000000;
  record.asc_voltage = "3.3V";
  record.device_sector_byte = 0x40000;
  record.die_count = 3;  // no open-source row states dies: not compared
  EXPECT_TRUE(flash_reference::agrees(record, winbond));
  EXPECT_EQ((std::set<std::string>{"erase"}), flash_reference::departures(record, {&winbond}));
  record.asc_voltage = "1.8V";
  record.byte4_addressing = true;
  EXPECT_FALSE(flash_reference::agrees(record, winbond));
  EXPECT_EQ((std::set<std::string>{"erase", "four_byte", "voltage"}), flash_reference::departures(record, {&winbond}));

  const flash_reference::Table kernel = read({kKernel});
  const flash_reference::Row& n25q00 = kernel.at("20 BA 21").front();
  ZORDEV_SFL_FLASH_INFO micron;
  micron.device_bit_size = 0x40000000;
  micron.byte4_addressing = true;
  micron.asc_voltage = "3.3V";
  micron.device_sector_byte = 0x10000;
  micron.die_count = 4;
  micron.flag_status = true;
  micron.protection_value = 0x5C;
  micron.bottom_value = 0x20;
  EXPECT_EQ(std::set<std::string>{}, flash_reference::departures(micron, {&n25q00}));
  micron.die_count = 2;
  micron.flag_status = false;
  micron.protection_value = 0x1C;
  EXPECT_EQ((std::set<std::string>{"block_protect", "die_count", "flag_status"}),
            flash_reference::departures(micron, {&n25q00}));
  // One agreeing row of several is enough.
  const flash_reference::Row& two_dies = kernel.at("20 BB 21 10 44 00").front();
  EXPECT_EQ((std::set<std::string>{"block_protect", "flag_status"}),
            flash_reference::departures(micron, {&n25q00, &two_dies}));
  // The size a row leaves to SFDP agrees with any.
  micron.device_bit_size = 0x1000;
  EXPECT_TRUE(flash_reference::agrees(micron, two_dies));
}

}  // namespace
