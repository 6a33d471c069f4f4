// The device information database: the record, lookups and searches, copies,
// loading zor_dev_info.pcf (the shipped one and damaged ones), the device
// class's stream operations, and the debug report.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/devinfo/dev_info_fixture.h"
#include "test_support.h"
#include "zordev/zordev_dev_info_manager_internal.h"

namespace {

using devinfo_test::CompiledFile;
using devinfo_test::DatabaseDir;
using devinfo_test::DevInfoCsv;
using devinfo_test::family_name;
using devinfo_test::kMemberSpecs;
using devinfo_test::TestManager;

// Names a record by the first key it has, tried in the order family, pcf, device, part, for
// example "device 990". A proper record has exactly one key, so the order matters just for records
// a test has altered. A record with no key at all comes out as its part number, 0.
std::string key_of(const ZORDEV_DEVICE_INFO& info) {
  if (info.family != DEV_FAMILY_INVALID) return "family " + std::to_string(info.family);
  if (!info.pcf.empty()) return "pcf " + info.pcf;
  if (info.device != DEV_DEVICE_INVALID) return "device " + std::to_string(info.device);
  return "part " + std::to_string(info.part);
}

// ---- the record

TEST(DevInfoRecord, MembersInDeclarationOrderWithTheirSourceTypes) {
  const ZORDEV_DEVICE_INFO fresh;
  const auto members = ZORDEV_DEV_INFO_MANAGER::list_members(fresh);
  // Equal sizes are asserted because the loop below indexes both lists with the same i.
  ASSERT_EQ(kMemberSpecs.size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(kMemberSpecs[i].name);
    EXPECT_STREQ(kMemberSpecs[i].name, members[i].name);
    // The type of a member is a number that indexes kSourceTypeNames, so this checks the tag and
    // the table of names together against the spelling used in the source.
    EXPECT_STREQ(kMemberSpecs[i].type, zordev::dev_info::kSourceTypeNames[members[i].type]);
    // A new record has every number 0 and every text empty.
    EXPECT_EQ(0u, members[i].number);
    // The two text types show an empty text; the others show their number, which is 0 in a new
    // record.
    const bool text = members[i].type == ZORDEV_MANAGER_DEVID_STR || members[i].type == ZORDEV_MANAGER_STRING;
    EXPECT_EQ(text ? "" : "0", members[i].text);
  }
  // The member list walks the struct in declaration order.
  ZORDEV_DEVICE_INFO record;
  std::vector<const char*> addresses;
  // The visitor hands over references to the members of this one object, so their addresses can be
  // compared. Strictly rising addresses mean that the visiting order is the declaration order and
  // that no member is visited twice.
  zordev::dev_info::for_each_member(record, [&](const zordev::dev_info::MemberDescriptor&, auto& member) {
    addresses.push_back(reinterpret_cast<const char*>(&member));
  });
  for (size_t i = 1; i < addresses.size(); ++i) EXPECT_LT(addresses[i - 1], addresses[i]) << i;
}

// ---- a manager in generate mode, and copies

TEST(DevInfoManager, GenerateModeHoldsNoRecords) {
  // The argument true selects generate mode, in which no compiled file is loaded. The lookups then
  // answer NULL for a value in range, so callers need not ask for the mode first.
  TestManager manager(true);
  EXPECT_EQ(nullptr, manager.get_device_database());
  for (int family = 1; family < DEV_FAMILY_MAX; ++family)
    EXPECT_EQ(nullptr, manager.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(family)));
  EXPECT_EQ(nullptr, manager.get_db_by_device(DEV_DEVICE_GENERIC));
  EXPECT_EQ(INVALID_DWORD, manager.m_index);
  EXPECT_EQ(nullptr, manager.get_db_by_part(DEV_PART_GENERIC));
  EXPECT_EQ(nullptr, manager.get_db_by_part(DEV_PART_INVALID + 1));
  // The part table has its full size even without a database; the failed lookup above comes from
  // the absent records and not from an empty table.
  EXPECT_EQ(size_t(DEV_PART_MAX), manager.m_part_table.size());

  // The range check comes before the test for a database, so a value out of range is reported in
  // this mode too. -1 must fail the same check as the first value past the end.
  EXPECT_REPORT(manager.get_db_by_family(DEV_FAMILY_MAX), "family < DEV_FAMILY_MAX");
  EXPECT_REPORT(manager.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(-1)), "family < DEV_FAMILY_MAX");
  EXPECT_REPORT(manager.get_db_by_device(DEV_DEVICE_MAX), "device < DEV_DEVICE_MAX");
  EXPECT_REPORT(manager.get_db_by_part(DEV_PART_MAX), "part < DEV_PART_MAX");
  EXPECT_REPORT(manager.get_db_by_part(-5), "part < DEV_PART_MAX");
  // The searches differ from the lookups here: they walk the records and therefore demand a
  // database, where a lookup simply answers NULL.
  EXPECT_REPORT(manager.search_family(DEV_FAMILY_GENERIC, true),
                "m_device_database != NULL && family < DEV_FAMILY_MAX && (allow_invalid || family != "
                "DEV_FAMILY_INVALID)");
  EXPECT_REPORT(manager.search_pcf_for_device(DEV_DEVICE_GENERIC),
                "m_device_database != NULL && device < DEV_DEVICE_MAX");
  // An index that would be good is set first, so the report can come from nothing but the missing
  // database.
  manager.m_index = 3;
  EXPECT_REPORT(manager.copy_database(), "m_device_database != NULL");
}

TEST(DevInfoManager, CopiesAreIndependent) {
  DatabaseDir dir;
  dir.write_parts_list(devinfo_test::kPartsList);
  // The source is held by pointer so that the test can destroy it while its copies live on. A copy
  // that shared storage with it would then read freed memory in the loop below.
  auto source = std::make_unique<TestManager>(dir.generate(DevInfoCsv::standard()));
  TestManager copy(*source);
  TestManager assigned(true);
  assigned = *source;
  // Self-assignment must leave the records in place; an assignment that cleared its target before
  // reading the source would lose them.
  assigned = assigned;
  source.reset();
  for (TestManager* manager : {&copy, &assigned}) {
    // A lookup hands over a new object that the caller owns, hence the unique_ptr around the
    // result here and in the other tests.
    const std::unique_ptr<ZORDEV_DEVICE_INFO> info(
        manager->get_db_by_device(dstr_get_dev_device_enum_by_string("QZ7Y_D1")));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ("QZ7Y_P1", info->pcf);
    EXPECT_EQ(3u, manager->m_part_pcf_list.size());
    EXPECT_EQ(78u, manager->m_device_count);
  }
  // Assignment replaces what the target held.
  TestManager loaded;
  // The target has loaded the shipped database by now and the assigned manager has none. Its
  // records must go, not stay behind next to the new state.
  loaded = TestManager(true);
  EXPECT_EQ(nullptr, loaded.get_device_database());
  EXPECT_EQ(nullptr, loaded.get_db_by_family(DEV_FAMILY_GENERIC));
}

// ---- lookups and searches on a generated database

class DevInfoLookup : public testing::Test {
 protected:
  void SetUp() override {
    // The parts list has to be in place before generate runs, since the tables that lead a device
    // or part to its pcf record are worked out then and stored in the file.
    dir.write_parts_list(devinfo_test::kPartsList);
    DevInfoCsv csv = DevInfoCsv::standard();
    // The value marks the generic family's record, so that a lookup can prove it found this one
    // and not another record of the standard source.
    csv.set("GENERIC", "jtag_program_startup_tck", "77");
    manager = std::make_unique<TestManager>(dir.generate(csv));
  }
  DatabaseDir dir;
  std::unique_ptr<TestManager> manager;
};

TEST_F(DevInfoLookup, LookupsHandOutSeparateCopies) {
  const std::unique_ptr<ZORDEV_DEVICE_INFO> a(manager->get_db_by_part(DEV_PART_GENERIC));
  const std::unique_ptr<ZORDEV_DEVICE_INFO> b(manager->get_db_by_part(DEV_PART_GENERIC));
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  // Two lookups of the same part give two objects with equal content. The changes made below
  // through the first must reach neither the second nor the stored record.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(key_of(*a), key_of(*b));
  a->pcf = "changed";
  a->jtag_program_startup_tck = 1;
  EXPECT_EQ("", b->pcf);
  // m_index still points at the record of the last lookup, so it can be used to read the stored
  // original.
  EXPECT_EQ("", manager->get_device_database()[manager->m_index].pcf);

  const std::unique_ptr<ZORDEV_DEVICE_INFO> generic(manager->get_db_by_device(DEV_DEVICE_GENERIC));
  ASSERT_NE(nullptr, generic);
  EXPECT_EQ("device 990", key_of(*generic));
  const std::unique_ptr<ZORDEV_DEVICE_INFO> family(manager->get_db_by_family(DEV_FAMILY_GENERIC));
  ASSERT_NE(nullptr, family);
  EXPECT_EQ(77u, family->jtag_program_startup_tck);
  // A lookup leaves in m_index the table entry it followed, which is the index of the record it
  // copied.
  EXPECT_EQ(manager->m_family_table[DEV_FAMILY_GENERIC], manager->m_index);

  // An entry without a record gives NULL and leaves m_index at none.
  manager->m_device_table[5] = INVALID_DWORD;
  EXPECT_EQ(nullptr, manager->get_db_by_device(static_cast<DEV_DEVICE_ENUM>(5)));
  EXPECT_EQ(INVALID_DWORD, manager->m_index);
  // 78 is the first index past the records. The earlier NULL came from the value for no record,
  // whereas another index out of range is an error.
  manager->m_index = TOTAL_DATABASE_DEVICE;
  EXPECT_REPORT(manager->copy_database(), "m_index < TOTAL_DATABASE_DEVICE");
}

TEST_F(DevInfoLookup, Searches) {
  // The searches scan the records themselves and leave the place found in m_index. In the standard
  // source family n stands in row n - 1, so family 3 is found at 2.
  EXPECT_TRUE(manager->search_family(static_cast<DEV_FAMILY_ENUM>(3), false));
  EXPECT_EQ(2u, manager->m_index);
  EXPECT_REPORT(manager->search_family(DEV_FAMILY_INVALID, false),
                "m_device_database != NULL && family < DEV_FAMILY_MAX && (allow_invalid || family != "
                "DEV_FAMILY_INVALID)");
  // The invalid value finds the first record keyed otherwise.
  EXPECT_TRUE(manager->search_family(DEV_FAMILY_INVALID, true));
  // Rows 0 to 71 have a family. Row 72, the generic device, is the first without one, and so the
  // first that matches the invalid value.
  EXPECT_EQ(72u, manager->m_index);
  EXPECT_REPORT(manager->search_device(DEV_DEVICE_INVALID, false),
                "m_device_database != NULL && device < DEV_DEVICE_MAX && (allow_invalid || device != "
                "DEV_DEVICE_INVALID)");
  EXPECT_TRUE(manager->search_device(DEV_DEVICE_GENERIC, false));
  EXPECT_EQ(72u, manager->m_index);
  // Device 1 has no record of its own. A search that fails returns false and resets m_index, so
  // the index found just before cannot be mistaken for its result.
  EXPECT_FALSE(manager->search_device(static_cast<DEV_DEVICE_ENUM>(1), false));
  EXPECT_EQ(INVALID_DWORD, manager->m_index);
  EXPECT_TRUE(manager->search_part(DEV_PART_GENERIC, false));
  EXPECT_EQ(73u, manager->m_index);
  EXPECT_REPORT(manager->search_part(DEV_PART_MAX, true),
                "m_device_database != NULL && part < DEV_PART_MAX && (allow_invalid || part != DEV_PART_INVALID)");

  // pcf names match ignoring case; the first parts-list entry of a device or
  // part decides.
  EXPECT_TRUE(manager->search_pcf_for_device(dstr_get_dev_device_enum_by_string("QZ7Y_D1")));
  EXPECT_EQ("QZ7Y_P1", manager->get_device_database()[manager->m_index].pcf);
  EXPECT_TRUE(manager->search_pcf_for_part(dstr_get_dev_part_enum_by_string("QZ7Y114R31I7")));
  EXPECT_EQ("pcf_d", manager->get_device_database()[manager->m_index].pcf);
  // The invalid value is in range, so it gives a plain false and no report; DEV_PART_MAX below is
  // out of range and is reported.
  EXPECT_FALSE(manager->search_pcf_for_device(DEV_DEVICE_INVALID));
  EXPECT_FALSE(manager->search_pcf_for_device(dstr_get_dev_device_enum_by_string("QZ7Y_D2")));
  EXPECT_EQ(INVALID_DWORD, manager->m_index);
  EXPECT_FALSE(manager->search_pcf_for_part(DEV_PART_INVALID));
  EXPECT_REPORT(manager->search_pcf_for_part(DEV_PART_MAX), "m_device_database != NULL && part < DEV_PART_MAX");
  // An entry with an empty pcf matches no record.
  manager->m_part_pcf_list.insert(manager->m_part_pcf_list.begin(),
                                  {0, dstr_get_dev_device_enum_by_string("XK12"), ""});
  EXPECT_FALSE(manager->search_pcf_for_device(dstr_get_dev_device_enum_by_string("XK12")));

  // A record keyed past the bound is caught by every search over it.
  manager->m_device_database[0].family = static_cast<DEV_FAMILY_ENUM>(DEV_FAMILY_MAX);
  EXPECT_REPORT(manager->search_family(DEV_FAMILY_GENERIC, false), "id < DEV_FAMILY_MAX");
  manager->m_device_database[0].device = static_cast<DEV_DEVICE_ENUM>(-1);
  EXPECT_REPORT(manager->search_device(DEV_DEVICE_GENERIC, false), "id < DEV_DEVICE_MAX");
  manager->m_device_database[0].part = DEV_PART_MAX;
  EXPECT_REPORT(manager->search_part(DEV_PART_GENERIC, false), "id < DEV_PART_MAX");
}

// ---- the shipped database

TEST(DevInfoShipped, ADefaultManagerLoadsTheBuiltDatabase) {
  TestManager manager;
  ASSERT_NE(nullptr, manager.get_device_database());
  // The version, 78 records and 86 members per record are what the reader found in the compiled
  // file, so this also pins the shape of the shipped database.
  EXPECT_EQ(1u, manager.m_version);
  EXPECT_EQ(78u, manager.m_device_count);
  EXPECT_EQ(86u, manager.m_type_count);
  // Every family has its own record; the worked examples resolve to their
  // pcf records.
  for (int family = 1; family < DEV_FAMILY_MAX; ++family) {
    const std::unique_ptr<ZORDEV_DEVICE_INFO> info(manager.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(family)));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(family, info->family);
  }
  const std::unique_ptr<ZORDEV_DEVICE_INFO> qz(manager.get_db_by_part(dstr_get_dev_part_enum_by_string("QZ7Y114R31C6")));
  ASSERT_NE(nullptr, qz);
  EXPECT_EQ("pcf QZ7Y_P1", key_of(*qz));
  const std::unique_ptr<ZORDEV_DEVICE_INFO> xk(manager.get_db_by_part(dstr_get_dev_part_enum_by_string("XK12A")));
  ASSERT_NE(nullptr, xk);
  EXPECT_EQ("pcf xk12_pcf", key_of(*xk));
  const std::unique_ptr<ZORDEV_DEVICE_INFO> generic(manager.get_db_by_part(DEV_PART_GENERIC));
  ASSERT_NE(nullptr, generic);
  EXPECT_EQ("part " + std::to_string(DEV_PART_GENERIC), key_of(*generic));
  // An entry below 78 leads to a record; the value for no record is far above that. The assertion
  // stops at the first part that fails instead of reporting thousands.
  for (int part = DEV_PART_INVALID + 1; part < DEV_PART_MAX; ++part) ASSERT_LT(manager.m_part_table[part], 78u);
}

// ---- damaged compiled files

class DevInfoDamagedFile : public testing::Test {
 protected:
  // The tests of this fixture start from one good compiled file, alter a copy of it and write that
  // over the database a manager loads by default.
  void SetUp() override {
    dir.generate(DevInfoCsv::standard());
    good = CompiledFile::read(dir.database_path());
  }
  // Loading happens in the constructor, so creating a manager is enough to bring out the report.
  // The text names the failed check, which proves that the damage got past the checks before it.
  void expect_refused(const std::vector<BYTE>& bytes, const std::string& report) {
    zordev_test::write_file(dir.database_path(), bytes);
    EXPECT_REPORT(TestManager(), report);
  }
  void expect_refused(const CompiledFile& file, const std::string& report) { expect_refused(file.bytes(), report); }
  // The tables end the payload and have a fixed size, so taking that size from the length gives
  // the offset of the first table byte, which is also the end of the records.
  DWORD records_end() const { return DWORD(good.payload.size()) - TestManager(true).get_table_size(); }

  DatabaseDir dir;
  CompiledFile good;
};

// Each decompression check refuses its own damage; CompiledDatabaseSweep
// sweeps every prefix, header byte and trailer byte of the shipped file.
TEST_F(DevInfoDamagedFile, HeaderAndLength) {
  const std::vector<BYTE> file = good.bytes();
  // A payload cut short: memory_size promises more than the stream holds.
  std::vector<BYTE> truncated = file;
  // Forty bytes are cut off the end and two zero bytes are put there instead. The header stays as
  // it was and still promises the full length.
  truncated.resize(truncated.size() - 40);
  truncated.push_back(0);
  truncated.push_back(0);
  expect_refused(truncated, "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK");
  // A claim one byte too long still inflates without an error, so the difference shows only when
  // the inflated length is compared with the claimed one.
  expect_refused(zordev_packed::with_claimed_length(file, DWORD(good.payload.size() + 1)),
                 "new_dcmp_size == original_count");
  // Deflate cannot expand data by more than about 1032 to 1. A claim of nearly 4 GB for a file
  // this small is therefore impossible and can be refused by arithmetic, without inflating.
  expect_refused(zordev_packed::with_claimed_length(file, 0xFFFFFFF0u), "original_count <= decompressed_count * 1032");

  // With the file gone the report comes from the file system check and not from the reader.
  std::filesystem::remove(dir.database_path());
  EXPECT_REPORT(TestManager(), "FIO_FILE_SYSTEM::exists(device_file.fullpath().c_str()) && "
                               "FIO_FILE_SYSTEM::status(device_file.fullpath().c_str(), &stat_info)");
}

TEST_F(DevInfoDamagedFile, PayloadHeader) {
  const struct {
    const char* what;
    size_t offset;
    DWORD value;
    const char* report;
  } cases[] = {
      {"version 2", 0, 2, "Mismatch version between device file and reader"},
      {"no records", 4, 0, "m_device_count > 0 && m_type_count > 0"},
      {"no members", 8, 0, "m_device_count > 0 && m_type_count > 0"},
      {"77 records", 4, 77, "m_device_count == TOTAL_DATABASE_DEVICE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledFile damaged = good;
    CompiledFile::write_dword(damaged.payload, c.offset, c.value);
    expect_refused(damaged, c.report);
  }

  // Only the tables: no room for the records.
  CompiledFile tables_only = good;
  // The payload now has exactly the size of the tables, and the check asks for more than that. It
  // also no longer starts with a version, so this report shows that the size is tested before the
  // version is read.
  tables_only.payload.assign(good.payload.begin() + records_end(), good.payload.end());
  expect_refused(tables_only, "memory_size > get_table_size()");
}

TEST_F(DevInfoDamagedFile, Records) {
  CompiledFile tag = good;
  // Offset 12 is the first byte behind the three header numbers. Each value is stored behind a
  // byte with its type, and a WORD tag is not accepted for a member that is a four-byte
  // enumeration.
  tag.payload[12] = ZORDEV_MANAGER_WORD;  // the first family enumeration
  expect_refused(tag, "type == ZORDEV_MANAGER_DEVID_ENUM || type == ZORDEV_MANAGER_DWORD || type == "
                      "ZORDEV_MANAGER_ENUM");
  CompiledFile end1 = good;
  // A record closes with the characters '1' and '2'. This alters the first mark of record 0, and
  // the case below the second mark of the last record, which is the byte right before the tables.
  end1.payload[12 + 275] = '2';
  expect_refused(end1, "data[index++] == '1'");
  CompiledFile end2 = good;
  end2.payload[records_end() - 1] = '1';
  expect_refused(end2, "data[index++] == '2'");
  CompiledFile flag = good;
  // The offset adds up from the header (12), the family (tag and 4 bytes), an empty pcf (tag and
  // length), the device and the part (5 each) and the flag's own tag: 30. A flag may be 0 or 1, so
  // 2 is refused.
  flag.payload[12 + 5 + 2 + 5 + 5 + 1] = 2;  // skip_pof_bitstream_conversion's value
  expect_refused(flag, "value == 0 || value == 1");

  // A record section one byte longer than memory_size leaves room for: the
  // first record's pcf grows by a byte, the payload keeps its length.
  CompiledFile longer = good;
  // Byte 18 is the length of the first pcf, 0 before. With length 1 and an 'x' behind it the
  // record reads correctly but ends a byte later, and dropping the last payload byte keeps the
  // total. The records then reach one byte into the space of the tables.
  longer.payload[18] = 1;
  longer.payload.insert(longer.payload.begin() + 19, 'x');
  longer.payload.pop_back();
  expect_refused(longer, "index == m_csv_memory_size");
  // A payload that ends inside the records.
  CompiledFile cut = good;
  // The payload is 89 bytes larger than the tables, so it passes the size check, and the assertion
  // makes sure that it still ends before the records do. A read then runs out of bytes.
  cut.payload.resize(TestManager(true).get_table_size() + 89);
  ASSERT_LT(cut.payload.size(), records_end());
  expect_refused(cut, "index + count <= size");
}

TEST_F(DevInfoDamagedFile, Tables) {
  // A table is a tag byte, a DWORD count and that many DWORD entries. With 73 families the first
  // takes 1 + 4 + 292 = 297 bytes, so the device table starts at r + 297. Its 991 entries take
  // 3964, which puts the part table at r + 4266 and its entries at r + 4271.
  const DWORD r = records_end();
  const struct {
    DWORD offset;
    DWORD value;
    bool dword;
    const char* report;
  } cases[] = {
      {r, 9, false, "data[index++] == ZORDEV_MANAGER_FAMILY_TBL"},
      {r + 1, 72, true, "get_dword(data, index) == DWORD(DEV_FAMILY_MAX)"},
      {r + 297, 11, false, "data[index++] == ZORDEV_MANAGER_DEVICE_TBL"},
      {r + 298, 990, true, "get_dword(data, index) == DWORD(DEV_DEVICE_MAX)"},
      {r + 4266, 10, false, "data[index++] == ZORDEV_MANAGER_PART_TBL"},
      {r + 4267, DWORD(DEV_PART_MAX) + 1, true, "get_dword(data, index) == DWORD(DEV_PART_MAX)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    CompiledFile file = good;
    // Counts are four bytes wide and tags a single byte, so the flag chooses how the value is
    // written.
    if (c.dword)
      CompiledFile::write_dword(file.payload, c.offset, c.value);
    else
      file.payload[c.offset] = static_cast<BYTE>(c.value);
    expect_refused(file, c.report);
  }
  // A catalogue with another DEV_PART_MAX than the generator's: the payload's
  // length no longer matches the tables.
  CompiledFile more_parts = good;
  // The four bytes are one more table entry. The size of the tables is fixed by the reader's own
  // DEV_PART_MAX, so the extra bytes are counted to the records, whose end is then expected four
  // bytes later than it is.
  more_parts.payload.insert(more_parts.payload.end(), 4, 0xFF);
  expect_refused(more_parts, "index == m_csv_memory_size");
  // An entry of 0xFFFFFFFF loads and looks up as no record.
  CompiledFile none = good;
  // The family entries start at r + 5, so entry 10 is at r + 45.
  CompiledFile::write_dword(none.payload, r + 5 + 4 * 10, INVALID_DWORD);
  none.write(dir.database_path());
  TestManager manager;
  EXPECT_EQ(nullptr, manager.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(10)));
}

// An entry that is neither a record index nor 0xFFFFFFFF is not refused when
// loading: the lookup through it is, and so is the report that prints it,
// while every other value still resolves.
TEST_F(DevInfoDamagedFile, AnEntryPastTheRecordsIsRefusedWhereItIsUsed) {
  const DWORD r = records_end();
  const DWORD part = DWORD(DEV_PART_GENERIC);
  const struct {
    const char* what;
    DWORD offset;
    DWORD value;
    DWORD print_mode;  // the report that prints the entry
    std::function<ZORDEV_DEVICE_INFO*(TestManager&)> bad;
    std::function<ZORDEV_DEVICE_INFO*(TestManager&)> neighbour;
  } cases[] = {
      {"family 10", r + 5 + 4 * 10, 78, 2,
       [](TestManager& m) { return m.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(10)); },
       [](TestManager& m) { return m.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(11)); }},
      {"generic device", r + 302 + 4 * 990, 0x7FFFFFFF, 3,
       [](TestManager& m) { return m.get_db_by_device(DEV_DEVICE_GENERIC); },
       [](TestManager& m) { return m.get_db_by_device(static_cast<DEV_DEVICE_ENUM>(989)); }},
      {"generic part", r + 4271 + 4 * part, 0xFFFFFFFE, 4,
       [](TestManager& m) { return m.get_db_by_part(DEV_PART_GENERIC); },
       [](TestManager& m) { return m.get_db_by_part(DEV_PART_GENERIC - 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledFile file = good;
    CompiledFile::write_dword(file.payload, c.offset, c.value);
    file.write(dir.database_path());
    // The constructor must succeed: it checks the shape of the tables but not where their entries
    // lead. The neighbouring entry shows that the damage stays with the one value.
    TestManager manager;
    EXPECT_EQ(78u, manager.m_device_count);
    EXPECT_REPORT(c.bad(manager), "m_index < TOTAL_DATABASE_DEVICE");
    const std::unique_ptr<ZORDEV_DEVICE_INFO> other(c.neighbour(manager));
    EXPECT_NE(nullptr, other);
    EXPECT_LT(manager.m_index, 78u);

    // A manager built with a print mode writes its report from the constructor, so stdout is
    // captured to keep the partial report out of the test's output.
    zordev_test::CaptureStdout capture;
    EXPECT_REPORT(TestManager(false, c.print_mode), "index < TOTAL_DATABASE_DEVICE");
    // Mode 1 prints the records, not the tables.
    EXPECT_NO_THROW(TestManager(false, 1));
  }
}

// ---- a compiled file of its own path, as stored

using DevInfoStoredFile = DevInfoDamagedFile;

// What the tools show, dump and compare: the file named, never the installed
// one (removed here), with its tables as the file holds them, an entry past
// the records included; a damaged file is reported as loading reports it.
TEST_F(DevInfoStoredFile, TheRecordsAndTablesOfTheFileNamed) {
  const std::string own = dir.file("own.pcf");
  const DWORD r = records_end();
  CompiledFile file = good;
  // 200 is past the 78 records. A lookup through it would be reported, but this reader has to show
  // what the file holds and must pass it on unchanged.
  CompiledFile::write_dword(file.payload, r + 5 + 4 * 10, 200);  // family 10
  file.write(own);
  // With the installed database gone, a reader that fell back to it would fail here instead of
  // quietly returning the wrong file's content.
  std::filesystem::remove(dir.database_path());

  const ZORDEV_DEV_INFO_MANAGER stored = ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH(own));
  // standard(): families 1 to 72 in rows 0 to 71, the generic device, the
  // generic part, then the four pcf records.
  ASSERT_EQ(78u, stored.records().size());
  EXPECT_EQ(5, stored.records()[4].family);
  EXPECT_EQ(DEV_DEVICE_GENERIC, stored.records()[72].device);
  EXPECT_EQ(DEV_PART_GENERIC, stored.records()[73].part);
  EXPECT_EQ("pcf_d", stored.records()[77].pcf);
  ASSERT_EQ(size_t(DEV_FAMILY_MAX), stored.family_table().size());
  ASSERT_EQ(size_t(DEV_DEVICE_MAX), stored.device_table().size());
  ASSERT_EQ(size_t(DEV_PART_MAX), stored.part_table().size());
  // Family 5 leads to record 4, the same record whose family was checked above, so the table and
  // the records agree with each other.
  EXPECT_EQ(4u, stored.family_table()[5]);
  EXPECT_EQ(200u, stored.family_table()[10]);
  EXPECT_EQ(72u, stored.device_table()[DEV_DEVICE_GENERIC]);
  EXPECT_EQ(73u, stored.part_table()[DEV_PART_GENERIC]);

  std::vector<BYTE> truncated = file.bytes();
  truncated.resize(truncated.size() - 40);
  zordev_test::write_file(own, truncated);
  EXPECT_REPORT(ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH(own)),
                "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK");
  CompiledFile other_version = good;
  CompiledFile::write_dword(other_version.payload, 0, 2);
  // The damaged files go to the same path in turn. This one is made from the good file and not
  // from the altered one, so the version is its sole difference.
  other_version.write(own);
  EXPECT_REPORT(ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH(own)),
                "Mismatch version between device file and reader");
}

// ---- the debug report

class DevInfoReport : public testing::Test {
 protected:
  void SetUp() override {
    DevInfoCsv csv = DevInfoCsv::standard();
    // The two values make the pcf record's printed line recognisable: the other numbers and flags
    // in the part that is compared are 0.
    csv.set("QZ7Y_P1", "support_ob", "TRUE");
    csv.set("QZ7Y_P1", "jtag_program_initialize_microsec", "300");
    dir.generate(csv);
  }
  std::string report(DWORD mode) {
    // The capture has to exist before the manager, because the constructor does the printing.
    zordev_test::CaptureStdout capture;
    { const TestManager manager(false, mode); }
    return capture.text();
  }
  // Takes the text between newlines; whatever stands behind the last one is dropped. A report that
  // ends in a newline therefore gives no empty extra line, and an empty report gives an empty
  // list.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  DatabaseDir dir;
};

TEST_F(DevInfoReport, ModeOnePrintsEveryRecordWithItsKey) {
  const auto out = lines(report(1));
  // A record takes two lines, a heading with its index and the line with its key and values.
  // Record n is therefore found at out[2 * n] and out[2 * n + 1]: the generic family, record 71,
  // at 142 and 143, and the first pcf record, 74, at 149.
  ASSERT_EQ(2u * 78, out.size());
  EXPECT_EQ("Dev Info Manager Debug 0", out[0]);
  EXPECT_EQ(0u, out[1].find("\tFAMILY : " + family_name(1) + " 0 "));
  EXPECT_EQ("Dev Info Manager Debug 71", out[142]);
  EXPECT_EQ(0u, out[143].find("\tFAMILY : GENERIC 0 0 0"));
  EXPECT_EQ(0u, out[145].find("\tDEVICE : GENERIC "));
  EXPECT_EQ(0u, out[147].find("\tPART : GENERIC "));
  // Values in member order: 37 bools, 10 bytes, 1 word, 24 dwords, 6
  // enumerations and 4 texts (empty texts leave two spaces in a row).
  const std::string& pcf = out[149];
  // The 1 is support_ob, the seventh value behind the key. The two spaces in a row are an empty
  // text, the eleventh value, and 300 is the twentieth, which is field 23 of a source row once the
  // four keys are counted.
  EXPECT_EQ(0u, pcf.find("\tPCF : QZ7Y_P1 0 0 0 0 0 0 1 0 0 0  0 0 0 0 0 0 0 0 300 0 "));
  size_t values = 0;
  for (const char c : pcf) values += c == ' ' ? 1 : 0;
  // A space stands in front of each of the 82 values, including the empty ones, and the key "PCF :
  // QZ7Y_P1" brings two of its own.
  EXPECT_EQ(2u + 82, values);
  EXPECT_EQ(" 0 0 0 0", pcf.substr(pcf.size() - 8));  // dummy_byte to dummy_bool
}

TEST_F(DevInfoReport, ModesTwoToFourPrintWhatEachValueResolvesTo) {
  const auto families = lines(report(2));
  ASSERT_EQ(2u * 72, families.size());
  for (int family = 1; family < 72; ++family) {
    // The heading shows the index of the record the entry resolves to, not the family's number, so
    // family n shows n - 1.
    EXPECT_EQ("Dev Info Manager Debug " + std::to_string(family - 1), families[2 * (family - 1)]);
    const std::string name = dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family));
    EXPECT_EQ(0u, families[2 * (family - 1) + 1].find("\t" + name + " 0 "));
  }
  // These modes print the user-facing name, "Generic", where mode 1 prints the catalogue name
  // GENERIC.
  EXPECT_EQ(0u, families.back().find("\tGeneric 0 "));

  const auto devices = lines(report(3));
  // Devices 1 to 990 are printed and the invalid 0 is left out. The generic device comes last and
  // resolves to record 72, as the heading before it shows.
  ASSERT_EQ(2u * 990, devices.size());
  EXPECT_EQ(0u, devices.back().find("\tGeneric "));
  EXPECT_EQ("Dev Info Manager Debug 72", devices[devices.size() - 2]);
  const auto parts = lines(report(4));
  ASSERT_EQ(2u * DWORD(DEV_PART_MAX - 1), parts.size());
  EXPECT_EQ(0u, parts[1].find(std::string("\t") + dstr_get_user_string(DEV_PART_INVALID + 1) + " "));
  EXPECT_EQ(0u, parts.back().find("\tGeneric "));

  // Modes outside 1 to 4 print nothing and report no error, so 0 serves as the setting for no
  // report.
  EXPECT_EQ("", report(0));
  EXPECT_EQ("", report(5));
}

TEST_F(DevInfoReport, AnEntryMustNameExactlyOneKey) {
  TestManager manager;
  // Record 0 is keyed by family 1 already, so this gives it a second key.
  manager.m_device_database[0].pcf = "also_pcf";
  zordev_test::CaptureStdout capture;
  EXPECT_REPORT(manager.print_database(0, ""), "id_count == 1");
  // With a name given, that name is printed in place of the keys. Record 1 is used here because it
  // still has its single key.
  manager.print_database(1, "Named");
  EXPECT_REPORT(manager.print_database(78, "x"), "index < TOTAL_DATABASE_DEVICE");
  const std::string out = capture.text();
  // The faulty entry was written before the check failed; a named entry
  // shows no key.
  EXPECT_EQ(0u, out.find("Dev Info Manager Debug 0\n\tFAMILY : " + family_name(1) + "PCF : also_pcf 0"));
  EXPECT_NE(std::string::npos, out.find("Dev Info Manager Debug 1\n\tNamed 0 "));
}

// Printing is stricter than looking up: a lookup through such an entry answers NULL, but the
// report needs a record to print and fails the range check, as 0xFFFFFFFF is not below 78.
TEST_F(DevInfoReport, AnEntryWithoutRecordIsReported) {
  CompiledFile file = CompiledFile::read(dir.database_path());
  // Finds the start of the tables from the end of the payload, as the records before them vary in
  // length with their texts. The entry of family 3 is then 5 + 12 bytes further on.
  const DWORD r = DWORD(file.payload.size()) - TestManager(true).get_table_size();
  CompiledFile::write_dword(file.payload, r + 5 + 4 * 3, INVALID_DWORD);
  file.write(dir.database_path());
  zordev_test::CaptureStdout capture;
  EXPECT_REPORT(TestManager(false, 2), "index < TOTAL_DATABASE_DEVICE");
}

}  // namespace
