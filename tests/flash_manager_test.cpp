// The flash manager's device map and per-device queries.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/flash/flash_fixture.h"
#include "test_support.h"
#include "zordev/host/host_msg.h"
#include "zordev/host/host_testing.h"
#include "zordev/zordev_flash_manager.h"

namespace {

using flash_test::FlashDatabaseDir;
using flash_test::FlashProbe;
using flash_test::make_record;

// Several conditions are checked as one expression, so an out-of-range device and an empty
// database give the same text; the tests below expect it for both.
constexpr const char* kDevicePrecondition =
    "m_device_to_flash_map != NULL && device < m_device_count && m_flash_database != NULL && m_flash_count > 0";

// A silicon ID is one byte at position 0. Index 255 switches off the type and manufacturer
// comparisons, so an answer of the single byte 14 can select such a record.
ZORDEV_SFL_FLASH_INFO silicon_record(const std::string& name, BYTE silicon_id) {
  ZORDEV_SFL_FLASH_INFO record = make_record(name, 0x20, 0x00, silicon_id);
  record.silicon_id = true;
  record.memory_id_index = 0;
  record.memory_type_index = 255;
  record.mfc_id_index = 255;
  return record;
}

// The type index of 255 keeps the stored type 77 from being compared, so the answer C2 00 19
// selects the record although its second byte is 00.
ZORDEV_SFL_FLASH_INFO untyped_record(const std::string& name, BYTE mfc_id, BYTE memory_id) {
  ZORDEV_SFL_FLASH_INFO record = make_record(name, mfc_id, 0x77, memory_id);
  record.memory_type_index = 255;
  return record;
}

// Fills one member and advances the counter: with next at 1 a string becomes T1, a number 101 and
// a bool false. Bools only alternate with the counter, so two of them can be equal. The branches
// are constexpr because the numeric cast would not compile for a string.
template <typename T>
void make_distinct(T& member, DWORD& next) {
  if constexpr (std::is_same_v<T, std::string>)
    member = "T" + std::to_string(next++);
  else if constexpr (std::is_same_v<T, bool>)
    member = (next++ % 2) == 0;
  else
    member = static_cast<T>(100 + next++);
}

TEST(FlashManagerMap, EveryDeviceStartsUnmapped) {
  // The manager is not handed this directory, yet its slots are the records given here, in this
  // order, so the fixture has to exist before the manager is built.
  const FlashDatabaseDir dir({make_record("N25Q128A", 0x20, 0xBA, 0x18)});
  const ZORDEV_FLASH_MANAGER manager(false, 2, false, false);
  for (DWORD device = 0; device < 2; ++device) {
    // Passing true accepts an unmapped device and returns INVALID_DWORD; passing false turns the
    // same state into a report, which is also what the die count query gives.
    EXPECT_EQ(INVALID_DWORD, manager.get_flash_mapping_index(device, true));
    EXPECT_REPORT(manager.get_flash_mapping_index(device, false), "index != INVALID_DWORD");
    EXPECT_REPORT(manager.sfl_get_die_count(device), "index != INVALID_DWORD");
  }
}

struct MappingCase {
  const char* what;
  bool silicon_mode;
  std::vector<BYTE> id;
  DWORD slot;  // INVALID_DWORD: no match
};

TEST(FlashManagerMap, MatchesByTheModeAndTheComparedBytes) {
  const FlashDatabaseDir dir({make_record("N25Q128A", 0x20, 0xBA, 0x18), untyped_record("UNTYPED", 0xC2, 0x19),
                              silicon_record("M25P16", 0x14)});
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  const MappingCase cases[] = {
      {"all three bytes", false, {0x20, 0xBA, 0x18}, 0},
      {"memory type differs", false, {0x20, 0xBB, 0x18}, INVALID_DWORD},
      {"manufacturer differs", false, {0xC2, 0xBA, 0x18}, INVALID_DWORD},
      {"memory type index 255 ignores the type", false, {0xC2, 0x00, 0x19}, 1},
      {"memory type index 255 still compares the manufacturer", false, {0x20, 0x00, 0x19}, INVALID_DWORD},
      {"silicon ID", true, {0x14}, 2},
      {"silicon records never match by device ID", false, {0x14, 0x00, 0x00}, INVALID_DWORD},
      {"device records never match by silicon ID", true, {0x20, 0xBA, 0x18}, INVALID_DWORD},
  };
  // The rows share one manager, so a miss must also clear what an earlier row mapped: the second
  // row expects INVALID_DWORD right after the first has set slot 0.
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.slot != INVALID_DWORD,
              manager.flash_id_database_mapping(c.silicon_mode, 0, c.id.data(), DWORD(c.id.size())));
    EXPECT_EQ(c.slot, manager.get_flash_mapping_index(0, true));
  }
}

TEST(FlashManagerMap, LowestSlotWinsAndAFailedMatchUnmaps) {
  const FlashDatabaseDir dir({make_record("FIRST", 0x20, 0xBA, 0x18), make_record("SECOND", 0x20, 0xBA, 0x18)});
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  BYTE id[] = {0x20, 0xBA, 0x18};
  ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, id));
  EXPECT_EQ("FIRST", manager.sfl_get_device_name(0));
  BYTE other[] = {0x01, 0x02, 0x03};
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, other));
  EXPECT_EQ(INVALID_DWORD, manager.get_flash_mapping_index(0, true));
}

// FAR needs a sixth byte, FOURTH a fourth, and NO_MAKER has no manufacturer position. The other
// bytes they compare agree with the first answer, so its false result comes from the length or the
// 255 alone.
TEST(FlashManagerMap, NeverReadsPastTheIdentificationBytes) {
  ZORDEV_SFL_FLASH_INFO far = make_record("FAR", 0x20, 0xBA, 0x55);
  far.memory_id_index = 5;
  ZORDEV_SFL_FLASH_INFO no_maker = make_record("NO_MAKER", 0x20, 0xBA, 0x18);
  no_maker.mfc_id_index = 255;
  ZORDEV_SFL_FLASH_INFO fourth = make_record("FOURTH", 0x20, 0xBA, 0x66);
  fourth.memory_id_index = 3;
  const FlashDatabaseDir dir({far, no_maker, fourth});
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);

  // Exactly three bytes, as the three-argument form assumes: index 5 is out,
  // and so is index 3, though the buffer holds a matching fourth byte.
  std::vector<BYTE> three = {0x20, 0xBA, 0x18, 0x66};
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, three.data()));
  // The position equal to the count is the first byte past them.
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, three.data(), 3));
  EXPECT_TRUE(manager.flash_id_database_mapping(false, 0, three.data(), 4));
  EXPECT_EQ("FOURTH", manager.sfl_get_device_name(0));
  // Six bytes reach index 5.
  std::vector<BYTE> six = {0x20, 0xBA, 0x18, 0x00, 0x00, 0x55};
  EXPECT_TRUE(manager.flash_id_database_mapping(false, 0, six.data(), DWORD(six.size())));
  EXPECT_EQ("FAR", manager.sfl_get_device_name(0));
  // A manufacturer index of 255 is no position, however long the buffer.
  std::vector<BYTE> long_id(256, 0x20);
  // Position 255 exists in this buffer and holds 20, NO_MAKER's manufacturer byte. With BA and 18
  // set as well, reading 255 as a position would make that record match. FAR and FOURTH drop out
  // because their positions hold 20 instead of 55 and 66.
  long_id[1] = 0xBA;
  long_id[2] = 0x18;
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, long_id.data(), DWORD(long_id.size())));
  // With a count of zero there is no byte to compare, so the null pointer must not be read.
  EXPECT_FALSE(manager.flash_id_database_mapping(false, 0, nullptr, 0));
}

TEST(FlashManagerMap, WritesTheMatchAsADebugMessage) {
  const FlashDatabaseDir dir({make_record("A", 0x20, 0xBA, 0x18), silicon_record("S", 0x14)});
  ZORDEV_FLASH_MANAGER manager(false, 2, false, false);
  std::vector<std::string> messages;
  msg_set_debug_sink([&](MSG_D_LEVEL level, const std::string& text) {
    if (level == MSG_D_LEVEL_2) messages.push_back(text);
  });
  BYTE id[] = {0x20, 0xBA, 0x18};
  BYTE silicon[] = {0x14, 0x00, 0x00};
  manager.flash_id_database_mapping(false, 0, id);
  manager.flash_id_database_mapping(true, 1, silicon);
  // The sink refers to the local vector, so it has to be removed before the vector goes.
  msg_set_debug_sink(nullptr);
  // Messages count devices from 1 but slots from 0: device 0 prints as Device 1, while its slot 0
  // stays index 0.
  EXPECT_EQ((std::vector<std::string>{"Found Device 1 device id at index 0", "Found Device 2 silicon id at index 1"}),
            messages);
}

TEST(FlashManagerMap, ReportsBrokenPreconditions) {
  const FlashDatabaseDir dir({make_record("A", 0x20, 0xBA, 0x18)});
  ZORDEV_FLASH_MANAGER manager(false, 2, false, false);
  BYTE id[] = {0x20, 0xBA, 0x18};
  // With two devices the first invalid number is 2. The mapping call has its own check, so its
  // text differs from that of the queries.
  EXPECT_REPORT(manager.flash_id_database_mapping(false, 2, id), "device_index < m_device_count");
  EXPECT_REPORT(manager.get_flash_mapping_index(2, true), kDevicePrecondition);
  EXPECT_REPORT(manager.sfl_get_program_utime(2), kDevicePrecondition);
  EXPECT_REPORT(manager.set_flash_mapping_index(0, manager.get_flash_count()),
                std::string(kDevicePrecondition) + " && index < m_flash_count");
  manager.set_flash_mapping_index(1, 0);
  EXPECT_EQ("A", manager.sfl_get_device_name(1));

  // The third argument true leaves the manager without a database, so even device 0, which is in
  // range, fails the precondition.
  ZORDEV_FLASH_MANAGER empty(false, 1, true, false);
  EXPECT_EQ(0u, empty.get_flash_count());
  EXPECT_EQ(nullptr, empty.get_flash_database());
  EXPECT_REPORT(empty.flash_id_database_mapping(false, 0, id), "m_device_to_flash_map != NULL");
  EXPECT_REPORT(empty.sfl_get_device_name(0), kDevicePrecondition);
  EXPECT_REPORT(empty.sfl_get_chain_longest_program_utime(), kDevicePrecondition);
  EXPECT_REPORT(ZORDEV_FLASH_MANAGER(false, 0, false, false), "count > 0");
}

TEST(FlashManagerQueries, EveryAccessorAnswersItsMember) {
  ZORDEV_SFL_FLASH_INFO record = make_record("MT25QL512ABB", 0x20, 0xBA, 0x20);
  // Distinct values, so a swapped accessor shows.
  DWORD next = 1;
// One member list drives both the filling here and the accessor checks below, so a member added to
// the list is covered by both.
#define FLASH_TEST_DISTINCT(type, name) make_distinct(record.name, next);
  ZORDEV_SFL_FLASH_INFO_MEMBERS(FLASH_TEST_DISTINCT)
#undef FLASH_TEST_DISTINCT
  record.silicon_id = false;
  // Generated values would spoil the lookup, so these fields are set by hand: generated numbers
  // start at 101, far beyond the positions of a three-byte answer, and an ini text can name a
  // setting without which the record does not load.
  record.default_dev = true;
  record.ini = "NONE";
  record.memory_id_index = 2;
  record.memory_type_index = 1;
  record.mfc_id_index = 0;
  const FlashDatabaseDir dir({record});
  ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  BYTE id[] = {record.mfc_id, record.memory_type, record.memory_id};
  ASSERT_TRUE(manager.flash_id_database_mapping(false, 0, id));
#define FLASH_TEST_ACCESSOR(type, name) EXPECT_EQ(record.name, manager.sfl_get_##name(0)) << #name;
  ZORDEV_SFL_FLASH_INFO_MEMBERS(FLASH_TEST_ACCESSOR)
#undef FLASH_TEST_ACCESSOR
}

TEST(FlashManagerQueries, DefaultFlashByNameIgnoringCase) {
  ZORDEV_SFL_FLASH_INFO first = make_record("S25FL128S", 0x01, 0x20, 0x18);
  // Both records share one name and the one that is not the default comes first, so a search by
  // name alone would return slot 0.
  first.default_dev = false;
  first.device_sector_byte = 0x40000;
  const ZORDEV_SFL_FLASH_INFO second = make_record("S25FL128S", 0x01, 0x20, 0x18);
  const FlashDatabaseDir dir({first, second});
  const ZORDEV_FLASH_MANAGER manager(false, 1, false, false);
  const ZORDEV_SFL_FLASH_INFO* found = manager.get_default_flash("s25fl128s");
  ASSERT_NE(nullptr, found);
  // The address is compared, not the contents: the result points into the manager's own array.
  EXPECT_EQ(&manager.get_flash_database()[1], found);
  EXPECT_EQ(nullptr, manager.get_default_flash("S25FL256S"));
  EXPECT_EQ(nullptr, ZORDEV_FLASH_MANAGER(false, 1, true, false).get_default_flash("S25FL128S"));
}

TEST(FlashManagerQueries, LongestProgramTimeOverTheMappedDevices) {
  ZORDEV_SFL_FLASH_INFO slow = make_record("SLOW", 0x20, 0xBA, 0x19);
  slow.program_utime = 900;
  ZORDEV_SFL_FLASH_INFO fast = make_record("FAST", 0x20, 0xBA, 0x18);
  fast.program_utime = 700;
  const FlashDatabaseDir dir({fast, slow});
  ZORDEV_FLASH_MANAGER manager(false, 3, false, false);
  EXPECT_REPORT(manager.sfl_get_chain_longest_program_utime(), "found");
  manager.set_flash_mapping_index(0, 0);
  // Device 1 stays unmapped and is passed over. The slower part sits on the last device, so
  // stopping at the first mapped one would give 700.
  manager.set_flash_mapping_index(2, 1);
  EXPECT_EQ(900u, manager.sfl_get_chain_longest_program_utime());
}

TEST(FlashManagerCopy, CopiesOwnTheirRecordsAndMap) {
  const FlashDatabaseDir dir({make_record("A", 0x20, 0xBA, 0x18), make_record("B", 0x20, 0xBA, 0x19)});
  // Held by pointer so that the original can be destroyed while its copies are still queried.
  auto original = std::make_unique<ZORDEV_FLASH_MANAGER>(false, 1, false, false);
  original->set_flash_mapping_index(0, 0);
  ZORDEV_FLASH_MANAGER copy(*original);
  ZORDEV_FLASH_MANAGER assigned(false, 1, true, false);
  assigned = *original;
  // Remapping the copy must leave the original on slot 0; with a shared map it would answer B.
  copy.set_flash_mapping_index(0, 1);
  EXPECT_EQ("A", original->sfl_get_device_name(0));
  original.reset();
  EXPECT_EQ("B", copy.sfl_get_device_name(0));
  EXPECT_EQ("A", assigned.sfl_get_device_name(0));
  EXPECT_EQ(2u, assigned.get_flash_count());
}

TEST(FlashManagerHelpers, ToStringAndPowerOfTwo) {
  const FlashProbe probe = flash_test::unloaded();
  // With true, 255 counts as a byte-sized -1. With false, the value prints as signed 32 bits, so
  // 255 stays 255 and 80000000 becomes -2147483648.
  EXPECT_EQ("-1", probe.to_string(255, true));
  EXPECT_EQ("255", probe.to_string(255, false));
  EXPECT_EQ("-1", probe.to_string(0xFFFFFFFF, false));
  EXPECT_EQ("-2147483648", probe.to_string(0x80000000, false));
  EXPECT_EQ("0", probe.to_string(0, true));
  // Zero is the edge case: the common bit test n & (n - 1) gives 0 for it just as for a power of
  // two.
  EXPECT_FALSE(FlashProbe::is_power_of_two(0));
  EXPECT_TRUE(FlashProbe::is_power_of_two(1));
  EXPECT_TRUE(FlashProbe::is_power_of_two(0x80000000));
  EXPECT_FALSE(FlashProbe::is_power_of_two(6));
  EXPECT_FALSE(FlashProbe::is_power_of_two(0xFFFFFFFF));
}

}  // namespace
