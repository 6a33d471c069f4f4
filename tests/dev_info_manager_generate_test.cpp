// The device information database from its sources: checking the Dev Info
// CSV, generation and its index tables, the parts list, the missing-family
// notification and the compiled file's layout.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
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

// Writes the text to path and runs the source check on it with a manager built in generate mode,
// which holds no records. The return value is the size that the check works out, and the row count
// is handed back when the caller passes a pointer. The count starts at 12345, a value no case here
// expects, so a check that left it unset would show in the comparisons with 78.
DWORD check(const std::string& path, const std::string& text, DWORD* device_count = nullptr) {
  zordev_test::write_text(path, text);
  TestManager manager(true);
  DWORD count = 12345;
  const DWORD size = manager.check_device_file(FIO_PATH(path), count);
  if (device_count) *device_count = count;
  return size;
}

// ---- the source file

TEST(DevInfoSource, SizeOfTheRecordSectionAndRowCount) {
  DatabaseDir dir;
  DWORD count = 0;
  // 78 records of 276 bytes each when every text is empty, plus the payload
  // header and "END2".
  EXPECT_EQ(21544u, check(dir.csv_path(), DevInfoCsv::without_texts().text(), &count));
  EXPECT_EQ(78u, count);

  // Every text byte counts once, the pcf keys' included.
  DevInfoCsv csv = DevInfoCsv::standard();
  csv.set("QZSERIES", "cfg_dev", "XKCFG64");
  csv.set("QZSERIES", "asc_voltage", "1.8V");
  csv.set("GENERIC", "dummy_string", "abc");
  // The pcf keys of the standard rows are joined without separators: 7 + 8 + 5 + 5 = 25 bytes. The
  // three texts set above add 7, 4 and 3, so the expected size is 21544 + 25 + 14 = 21583.
  const DWORD pcf_bytes = DWORD(std::string("QZ7Y_P1xk12_pcfpcf_cpcf_d").size());
  EXPECT_EQ(21544u + pcf_bytes + 7 + 4 + 3, check(dir.csv_path(), csv.text()));
}

TEST(DevInfoSource, BlankLinesAndUpperCaseNamesAreAccepted) {
  DatabaseDir dir;
  DevInfoCsv csv = DevInfoCsv::without_texts();
  // The names go into capitals but the type row keeps its spelling, because type words are
  // compared exactly: "Bool" is refused where "bool" belongs.
  std::string names = DevInfoCsv::join(DevInfoCsv::name_row());
  stl_toupper(names);
  std::string text = "\n   \n" + DevInfoCsv::join(DevInfoCsv::type_row()) + "\n\t\n" + names + "\r\n\n";
  // The added spaces touch the first and last field of each row and the extra lines lie between
  // rows. Size and count must still equal those of the compact source, so padding may add neither
  // a text byte nor a row.
  for (const auto& row : csv.rows) text += "  " + DevInfoCsv::join(row) + "  \n \n";
  DWORD count = 0;
  EXPECT_EQ(21544u, check(dir.csv_path(), text, &count));
  EXPECT_EQ(78u, count);
}

// Each case breaks one thing in a standard source and gives the text of the check that has to
// report it. The lambdas below build the variants, so that a case needs to state just what
// differs.
TEST(DevInfoSource, MalformedSourcesAreReported) {
  // Brings the 78 standard rows to the wanted number. Surplus rows leave from the end; an added
  // row gets a pcf key of its own, such as extra_78 for the 79th, so that the number of rows is
  // the one thing wrong.
  const auto with_rows = [](size_t rows) {
    DevInfoCsv csv = DevInfoCsv::standard();
    while (csv.rows.size() > rows) csv.rows.pop_back();
    while (csv.rows.size() < rows) csv.add_row(1, "extra_" + std::to_string(csv.rows.size()));
    return csv.text();
  };
  // Row 0 selects the type row and any other value the name row. One field is replaced and the
  // data rows follow unchanged, so the report must come from the header comparison.
  const auto header_with = [](size_t row, size_t field, const std::string& value) {
    std::vector<std::string> types = DevInfoCsv::type_row();
    std::vector<std::string> names = DevInfoCsv::name_row();
    (row == 0 ? types : names)[field] = value;
    std::string text = DevInfoCsv::join(types) + "\n" + DevInfoCsv::join(names) + "\n";
    for (const auto& data : DevInfoCsv::standard().rows) text += DevInfoCsv::join(data) + "\n";
    return text;
  };
  // The first four columns are the keys, in the order family, pcf, device, part. A row has to fill
  // exactly one of them, and the cases try both none and two.
  const auto data_with_keys = [](size_t row, const std::vector<std::string>& keys) {
    DevInfoCsv csv = DevInfoCsv::standard();
    for (size_t key = 0; key < 4; ++key) csv.rows[row][key] = keys[key];
    return csv.text();
  };
  // The sign of delta decides: a negative one drops the last field and any other appends an empty
  // one, which turns 86 fields into 85 or 87. The variable line refers to the type row or to the
  // sixth data row itself, so the change lands in what is joined below.
  const auto fields = [](int delta, bool header) {
    std::vector<std::string> types = DevInfoCsv::type_row();
    DevInfoCsv csv = DevInfoCsv::standard();
    std::vector<std::string>& line = header ? types : csv.rows[5];
    if (delta < 0) line.pop_back(); else line.push_back("");
    std::string text = DevInfoCsv::join(types) + "\n" + DevInfoCsv::join(DevInfoCsv::name_row()) + "\n";
    for (const auto& row : csv.rows) text += DevInfoCsv::join(row) + "\n";
    return text;
  };
  const std::string device_count = "device_count == TOTAL_DATABASE_DEVICE";
  const std::string field_count = "DWORD(svec.size()) == TOTAL_DEVICE_DATABASE_MEMBER";
  // The same key fault is reported by different checks depending on where it stands. In the fourth
  // row (index 3) it shows up as a wrong device count, while in the 78th row (index 77) the status
  // check reports it. Both positions are needed to cover the two paths.
  const struct {
    const char* what;
    std::string text;
    std::string report;
  } cases[] = {
      {"empty file", "", device_count},
      {"77 rows", with_rows(77), device_count},
      {"79 rows", with_rows(79), device_count},
      {"only the header rows", with_rows(0), device_count},
      {"Bool for bool", header_with(0, 4, "Bool"), "svec.at(i) == \"bool\""},
      {"DWORD for ENUM", header_with(0, 32, "DWORD"), "svec.at(i) == \"ENUM\""},
      {"STL_STRING for DEVID_STR", header_with(0, 1, "STL_STRING"), "svec.at(i) == \"DEVID_STR\""},
      {"WORD for DWORD", header_with(0, 84, "WORD"), "svec.at(i) == \"DWORD\""},
      {"a misspelt name", header_with(1, 10, "support_obb"), "temp == m_db_name_list[i]"},
      {"names swapped", header_with(1, 0, "pcf"), "temp == m_db_name_list[i]"},
      {"85 fields in a data row", fields(-1, false), field_count},
      {"87 fields in a data row", fields(+1, false), field_count},
      {"85 fields in the type row", fields(-1, true), field_count},
      {"87 fields in the type row", fields(+1, true), field_count},
      {"family and pcf", data_with_keys(3, {"JVMESH", "pcf", "", ""}), device_count},
      {"no key", data_with_keys(3, {"", "", "", ""}), device_count},
      {"no key in the 78th row", data_with_keys(77, {"", "", "", ""}), "status"},
      {"two keys in the 78th row", data_with_keys(77, {"", "pcf_d", "GENERIC", ""}), "status"},
  };
  // One directory serves all the cases, since check() writes the source anew each time.
  DatabaseDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD count = 0;
    EXPECT_REPORT(check(dir.csv_path(), c.text, &count), c.report);
  }
  // A source that does not exist is reported by the same check as an empty one, not by a check of
  // its own.
  TestManager manager(true);
  DWORD count = 0;
  EXPECT_REPORT(manager.check_device_file(FIO_PATH(dir.file("missing.csv")), count), device_count);
}

// ---- generation

TEST(DevInfoGenerate, FileLayoutAtByteOffsets) {
  DatabaseDir dir;
  DevInfoCsv csv = DevInfoCsv::without_texts();
  csv.set("GENERIC", "cfg_dev", "XKCFG");
  const TestManager generated = dir.generate(csv);

  const std::vector<BYTE> file = zordev_test::read_file(dir.database_path());
  // 44 bytes precede the compressed stream and 2 zero bytes follow it, so a file of 46 bytes would
  // hold no stream. Stopping here also keeps the fixed offsets below inside the vector.
  ASSERT_GT(file.size(), 46u);
  EXPECT_EQ("ZORIO_DM", std::string(file.begin(), file.begin() + 8));
  EXPECT_EQ("6d91639bb2165ce50a6e050711c1137f", std::string(file.begin() + 8, file.begin() + 40));
  EXPECT_EQ(0, file[file.size() - 1]);
  EXPECT_EQ(0, file[file.size() - 2]);

  const CompiledFile compiled = CompiledFile::read(dir.database_path());
  const std::vector<BYTE>& payload = compiled.payload;
  // The 5 is the length of "XKCFG", the one text in this source. The 4271 further down is the
  // fixed share of the tables: 1 tag byte, 4 count bytes and 73 * 4 entry bytes for families make
  // 297, 5 + 991 * 4 for devices make 3969, and the part table's tag and count add 5. The part
  // entries come on top at 4 bytes each.
  const DWORD record_section = 21544 + 5;
  const DWORD part_max = DWORD(DEV_PART_MAX);
  ASSERT_EQ(record_section + 4271 + 4 * part_max, payload.size());
  // The compressed stream fills the file up to the trailer.
  EXPECT_EQ(payload, zordev_packed::inflate_exactly(&file[44], file.size() - 44 - 2, payload.size()));

  // Three DWORDs open the payload: version, number of records and number of members in a record.
  // They take 12 bytes, which is why the first record starts at offset 12.
  EXPECT_EQ(1u, CompiledFile::read_dword(payload, 0));
  EXPECT_EQ(78u, CompiledFile::read_dword(payload, 4));
  EXPECT_EQ(86u, CompiledFile::read_dword(payload, 8));
  // The first record: the family enumeration of QZSERIES, then the empty pcf.
  EXPECT_EQ(7, payload[12]);
  // An enumeration is a tag byte and a DWORD, so the family fills bytes 12 to 16 and the pcf tag
  // stands at 17. A text is a tag, one length byte and its characters; an empty one ends after the
  // length at 18.
  EXPECT_EQ(1u, CompiledFile::read_dword(payload, 13));
  EXPECT_EQ(1, payload[17]);
  EXPECT_EQ(0, payload[18]);
  EXPECT_EQ("END1", std::string(payload.begin() + 12 + 272, payload.begin() + 12 + 276));

  // The table offsets count from the "END2" mark. The family tag is at r + 4, its count at r + 5
  // and its entries from r + 9. Adding 73 * 4 = 292 gives the device tag at r + 301, with entries
  // from r + 306, and another 991 * 4 = 3964 gives the part tag at r + 4270.
  const DWORD r = record_section - 4;  // "END2"
  EXPECT_EQ("END2", std::string(payload.begin() + r, payload.begin() + r + 4));
  EXPECT_EQ(8, payload[r + 4]);
  EXPECT_EQ(73u, CompiledFile::read_dword(payload, r + 5));
  EXPECT_EQ(10, payload[r + 301]);
  EXPECT_EQ(991u, CompiledFile::read_dword(payload, r + 302));
  EXPECT_EQ(11, payload[r + 4270]);
  EXPECT_EQ(part_max, CompiledFile::read_dword(payload, r + 4271));
  for (DWORD family = 0; family < 73; ++family)
    EXPECT_EQ(generated.m_family_table[family], CompiledFile::read_dword(payload, r + 9 + 4 * family));
  for (DWORD device = 0; device < 991; ++device)
    EXPECT_EQ(generated.m_device_table[device], CompiledFile::read_dword(payload, r + 306 + 4 * device));
  for (DWORD part = 0; part < part_max; ++part)
    EXPECT_EQ(generated.m_part_table[part], CompiledFile::read_dword(payload, r + 4275 + 4 * part));
}

TEST(DevInfoGenerate, LoadsBackWhatWasGenerated) {
  DatabaseDir dir;
  DevInfoCsv csv = DevInfoCsv::standard();
  // One record collects a value of each kind, with the numbers at the top of their range, so that
  // a field stored or read at the wrong width changes what comes back.
  csv.set("JVMESH", "support_asc_ini", "ASC_JV_X4");
  csv.set("JVMESH", "jtag_program_initialize_microsec", "0x1F4");
  csv.set("JVMESH", "ps_cmp_dclk_ratio", "0xFF");  // the largest a BYTE holds
  csv.set("JVMESH", "dummy_word", "65535");       // and a WORD
  csv.set("JVMESH", "dummy_dword", "4294967295");
  csv.set("JVMESH", "support_ob", "TRUE");
  csv.set("JVMESH", "dummy_bool", "");            // an empty bool is false
  csv.set("JVMESH", "cmp_fbgen_start_block", "NPCF_BLOCK_CB_HEADER2");
  csv.set("JVMESH", "ekp_alg_family", "DEV_FAMILY_WQGRID");
  csv.set("JVMESH", "default_prog_mode", "ZORIO_AVST_X8");
  csv.set("JVMESH", "dummy_byte", "");            // an empty number is 0
  TestManager generated = dir.generate(csv);
  // A manager built without arguments loads the compiled file at once, so it has to be created
  // after the generation that writes that file.
  TestManager loaded;

  EXPECT_EQ(1u, loaded.m_version);
  EXPECT_EQ(78u, loaded.m_device_count);
  EXPECT_EQ(86u, loaded.m_type_count);
  // 25 bytes are the pcf keys of the standard rows and 9 are "ASC_JV_X4", the one text added here.
  // The numbers and enumerations set above do not change the size, because each takes a fixed
  // number of bytes whatever its value.
  EXPECT_EQ(21544u + 25 + 9, loaded.m_csv_memory_size);
  EXPECT_EQ(loaded.m_csv_memory_size, generated.m_csv_memory_size);
  EXPECT_EQ(generated.m_family_table, loaded.m_family_table);
  EXPECT_EQ(generated.m_device_table, loaded.m_device_table);
  EXPECT_EQ(generated.m_part_table, loaded.m_part_table);
  for (DWORD i = 0; i < 78; ++i)
    EXPECT_EQ(ZORDEV_DEV_INFO_MANAGER::list_members(generated.get_device_database()[i]).size(), 86u);

  // A lookup hands out a separate copy of the record that the caller has to delete, hence the
  // unique_ptr. Family 10 is JVMESH, the row changed above.
  const std::unique_ptr<ZORDEV_DEVICE_INFO> jv(loaded.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(10)));
  ASSERT_NE(nullptr, jv);
  EXPECT_EQ(10, jv->family);
  EXPECT_EQ("ASC_JV_X4", jv->support_asc_ini);
  // The source gives 0x1F4, which is 256 + 15 * 16 + 4 = 500. Hexadecimal and decimal numbers are
  // both accepted in the same column.
  EXPECT_EQ(500u, jv->jtag_program_initialize_microsec);
  EXPECT_EQ(255, jv->ps_cmp_dclk_ratio);
  EXPECT_EQ(65535, jv->dummy_word);
  EXPECT_EQ(0xFFFFFFFFu, jv->dummy_dword);
  EXPECT_TRUE(jv->support_ob);
  EXPECT_FALSE(jv->dummy_bool);
  EXPECT_EQ(6u, jv->cmp_fbgen_start_block);
  EXPECT_EQ(15u, jv->ekp_alg_family);
  EXPECT_EQ(20u, jv->default_prog_mode);
  EXPECT_EQ(0xFFFFFFFFu, jv->cmp_fbgen_end_block);  // empty enumeration
  EXPECT_EQ(0, jv->dummy_byte);

  // The same record, from the generating manager.
  const std::unique_ptr<ZORDEV_DEVICE_INFO> same(generated.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(10)));
  ASSERT_NE(nullptr, same);
  // Comparing the text form of each member covers the whole record, including the fields that this
  // test did not set.
  const auto a = ZORDEV_DEV_INFO_MANAGER::list_members(*jv);
  const auto b = ZORDEV_DEV_INFO_MANAGER::list_members(*same);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text) << a[i].name;
}

TEST(DevInfoGenerate, IndexTablesFallBackToPcfFamilyAndGeneric) {
  DatabaseDir dir;
  // The parts list has to be in place before generate(), which uses it to link devices to pcf
  // records while it fills the device table.
  dir.write_parts_list(devinfo_test::kPartsList);
  DevInfoCsv csv = DevInfoCsv::standard();
  // No own record for KVLINE: its devices fall back to the generic family.
  csv.rekey(family_name(25), 1, "pcf_e");
  TestManager manager = dir.generate(csv);

  // Turns a lookup result into a short name for its key and frees it, so a call can be nested
  // directly in a comparison. The keys are tried in the order family, pcf, device, part, and a
  // null result becomes "none".
  const auto record_of = [](const ZORDEV_DEVICE_INFO* info) {
    const std::unique_ptr<const ZORDEV_DEVICE_INFO> owned(info);
    if (!info) return std::string("none");
    if (info->family != DEV_FAMILY_INVALID) return "family " + std::to_string(info->family);
    if (!info->pcf.empty()) return "pcf " + info->pcf;
    if (info->device != DEV_DEVICE_INVALID) return "device " + std::to_string(info->device);
    return "part " + std::to_string(info->part);
  };
  const DEV_DEVICE_ENUM qz7y_d1 = dstr_get_dev_device_enum_by_string("QZ7Y_D1");
  const DEV_DEVICE_ENUM qz7y_d2 = dstr_get_dev_device_enum_by_string("QZ7Y_D2");
  const DEV_DEVICE_ENUM xk12 = dstr_get_dev_device_enum_by_string("XK12");
  const int qz7y_part = dstr_get_dev_part_enum_by_string("QZ7Y114R31C6");
  ASSERT_NE(DEV_DEVICE_INVALID, qz7y_d1);
  ASSERT_NE(DEV_DEVICE_INVALID, xk12);
  DEV_DEVICE_ENUM kvline_device = DEV_DEVICE_INVALID;
  const DEV_PART_MANAGER catalogue;
  // Takes the first device that the catalogue assigns to family 25, so the test depends on no
  // particular device name. The generic device is left out because it has a record of its own.
  for (int device = 1; device < DEV_DEVICE_GENERIC && kvline_device == DEV_DEVICE_INVALID; ++device)
    if (catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(device)) == 25)
      kvline_device = static_cast<DEV_DEVICE_ENUM>(device);
  ASSERT_NE(DEV_DEVICE_INVALID, kvline_device);

  // Families: their own record, or the generic family's.
  EXPECT_EQ("family 1", record_of(manager.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(1))));
  // Family 25 lost its record to the rekeying above, so its entry leads to the generic family, 72.
  // The KVLINE device further down shows the second step: with no pcf record it takes its family's
  // entry, which is already the generic one.
  EXPECT_EQ("family 72", record_of(manager.get_db_by_family(static_cast<DEV_FAMILY_ENUM>(25))));
  EXPECT_EQ("family 72", record_of(manager.get_db_by_family(DEV_FAMILY_GENERIC)));
  // Devices: the pcf record (its name differs in letter case from the parts
  // list's, and the first entry of a device decides), else the family's.
  EXPECT_EQ("pcf QZ7Y_P1", record_of(manager.get_db_by_device(qz7y_d1)));
  EXPECT_EQ("pcf xk12_pcf", record_of(manager.get_db_by_device(xk12)));
  EXPECT_EQ("family 1", record_of(manager.get_db_by_device(qz7y_d2)));
  EXPECT_EQ("family 72", record_of(manager.get_db_by_device(kvline_device)));
  EXPECT_EQ("device 990", record_of(manager.get_db_by_device(DEV_DEVICE_GENERIC)));
  // Parts: their own record, else their device's.
  EXPECT_EQ("pcf QZ7Y_P1", record_of(manager.get_db_by_part(qz7y_part)));
  EXPECT_EQ("part " + std::to_string(DEV_PART_GENERIC), record_of(manager.get_db_by_part(DEV_PART_GENERIC)));
  // Each entry must be a record index below 78, which also rules out 0xFFFFFFFF, the mark for no
  // record. Apart from the generic part, a part has to share the entry of its device.
  for (int part = DEV_PART_INVALID + 1; part < DEV_PART_MAX; ++part) {
    ASSERT_LT(manager.m_part_table[part], 78u) << part;
    if (part != DEV_PART_GENERIC) {
      EXPECT_EQ(manager.m_device_table[catalogue.get_device_of(part)], manager.m_part_table[part]);
    }
  }
  // Value 0 of each table names the first record not keyed by it: here the
  // row that KVLINE's record gave up.
  EXPECT_EQ(24u, manager.m_family_table[0]);
  EXPECT_EQ(0u, manager.m_device_table[0]);
  EXPECT_EQ(0u, manager.m_part_table[0]);
}

TEST(DevInfoGenerate, WithoutAPartsListDevicesTakeTheirFamilysRecord) {
  DatabaseDir dir;
  // With no parts list written, no device can be linked to a pcf record although the database
  // contains such records. The list stays empty and this is not an error.
  TestManager manager = dir.generate(DevInfoCsv::standard());
  EXPECT_TRUE(manager.m_part_pcf_list.empty());
  const DEV_PART_MANAGER catalogue;
  // The comparison is between table entries, not record contents, so a device has to lead to the
  // very same record as its family.
  for (int device = 1; device < DEV_DEVICE_GENERIC; ++device) {
    const DEV_FAMILY_ENUM family = catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(device));
    ASSERT_EQ(manager.m_family_table[family], manager.m_device_table[device]) << device;
  }
}

TEST(DevInfoGenerate, AMissingFamilyIsNotifiedOnceAndMappedToGeneric) {
  DatabaseDir dir;
  zordev_test::TempDir notes;
  // Notifications are written as files into this directory, one for each message, so counting the
  // files counts the notifications. The setting has to be in force before generate() runs.
  const ScopedSetting notify("ZOR_NOTIFY_DIR", notes.path().string());
  DevInfoCsv csv = DevInfoCsv::standard();
  csv.rekey(family_name(2), 1, "pcf_e");
  TestManager manager = dir.generate(csv);

  std::vector<std::string> messages;
  for (const auto& entry : std::filesystem::directory_iterator(notes.path()))
    messages.push_back(zordev_test::read_text(entry.path().string()));
  ASSERT_EQ(1u, messages.size());
  const std::string& message = messages[0];
  // The header lines end in CR LF and an empty line separates them from the body, which uses plain
  // LF. The body is therefore searched for together with the CR LF pair in front of it.
  EXPECT_NE(std::string::npos, message.find("Subject: ZORDEV Dev Info Manager notification\r\n"));
  EXPECT_NE(std::string::npos, message.find(ZOR_COMMON::email_address_of(ZOR_COMMON_INI_EMAIL_ADDR_DEVELOPERS)));
  EXPECT_NE(std::string::npos, message.find(ZOR_COMMON::email_address_of(ZOR_COMMON_INI_EMAIL_ADDR_DEVICE_DATA)));
  EXPECT_NE(std::string::npos, message.find(ZOR_COMMON::email_address_of(ZOR_COMMON_INI_EMAIL_ADDR_PROGRAMMER)));
  // The message shows the family's user string in capitals, so the expected name is converted in
  // the same way before the comparison.
  std::string upper = dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(2));
  stl_toupper(upper);
  EXPECT_NE(std::string::npos, message.find("\r\n\r\nMissing family " + upper +
                                            " (2) from Dev Info CSV.\n\n"
                                            "Forcing this family to use Generic database.\n\n"
                                            "Please add the family support as soon as possible.\n"));

  // The generic record's position is read from the table and confirmed by its key first. Otherwise
  // the comparisons after it could agree on a wrong record.
  const DWORD generic = manager.m_family_table[DEV_FAMILY_GENERIC];
  EXPECT_EQ(DEV_FAMILY_GENERIC, manager.get_device_database()[generic].family);
  EXPECT_EQ(generic, manager.m_family_table[2]);
  const DEV_PART_MANAGER catalogue;
  for (int device = 1; device < DEV_DEVICE_GENERIC; ++device)
    if (catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(device)) == 2) {
      EXPECT_EQ(generic, manager.m_device_table[device]);
    }
}

// The generic family is what a missing family falls back to, so it cannot itself be replaced. The
// two blocks reach this by different checks: with generic alone missing, its own turn in the loop
// reports it; with family 5 missing too, the fallback for family 5 already fails.
TEST(DevInfoGenerate, AMissingGenericFamilyIsAnError) {
  DatabaseDir dir;
  zordev_test::TempDir notes;
  const ScopedSetting notify("ZOR_NOTIFY_DIR", notes.path().string());
  {
    DevInfoCsv csv = DevInfoCsv::standard();
    csv.rekey("GENERIC", 1, "pcf_e");  // the generic family's row comes first
    EXPECT_REPORT(dir.generate(csv), "DEV_FAMILY_ENUM(i) != DEV_FAMILY_GENERIC");
    // No notification may go out in this case, since the check stops before a message about the
    // generic family is written.
    EXPECT_TRUE(std::filesystem::is_empty(notes.path()));
  }
  {
    DevInfoCsv csv = DevInfoCsv::standard();
    csv.rekey("GENERIC", 1, "pcf_e");
    csv.rekey(family_name(5), 1, "pcf_f");
    EXPECT_REPORT(dir.generate(csv), "m_index != DWORD(-1) && m_index < TOTAL_DATABASE_DEVICE");
    // Family 5's notification went out before the failure.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(notes.path()),
                               std::filesystem::directory_iterator()));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.database_path()));
}

// Each value breaks one rule of its column: a bool is empty, FALSE or TRUE in capitals,
// enumeration names match by exact case, a number has neither trailing letters nor a minus sign,
// and a text has at most 255 characters because its length is stored in one byte.
TEST(DevInfoGenerate, BadValuesEndGenerationBeforeTheTargetIsTouched) {
  const struct {
    std::string key;
    std::string member;
    std::string value;
    std::string report;
  } cases[] = {
      {"QZSERIES", "support_ob", "true", "string == \"\" || string == \"FALSE\" || string == \"TRUE\""},
      {"QZSERIES", "default_prog_mode", "zorio_avst_x8", "found"},
      {"QZSERIES", "ekp_alg_family", "DEV_FAMILY_NOPE", "found"},
      {"QZSERIES", "jtag_program_startup_tck", "12a", "string.empty() || converted"},
      {"QZSERIES", "dummy_byte", "-1", "string.empty() || converted"},
      {"QZSERIES", "cfg_dev", std::string(256, 'x'), "string.size() <= 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    DatabaseDir dir;
    // The word "earlier" stands in for a previous database. Finding it unchanged afterwards shows
    // that a failed generation leaves the existing file alone.
    zordev_test::write_text(dir.database_path(), "earlier");
    DevInfoCsv csv = DevInfoCsv::standard();
    csv.set(c.key, c.member, c.value);
    EXPECT_REPORT(dir.generate(csv), c.report);
    EXPECT_EQ("earlier", zordev_test::read_text(dir.database_path()));
  }
  // Identifier fields take only the names of their tables.
  DatabaseDir dir;
  DevInfoCsv csv = DevInfoCsv::standard();
  // QZ7Y_D1 is a device that the catalogue knows, yet it is refused here: the identifier columns
  // are resolved through their own name tables, not through the catalogue. The lower case family
  // name below fails because the match is exact.
  csv.rekey("xk12_pcf", 2, "QZ7Y_D1");
  EXPECT_REPORT(dir.generate(csv), "found");
  csv = DevInfoCsv::standard();
  csv.rekey(family_name(1), 0, "qzseries");
  EXPECT_REPORT(dir.generate(csv), "found");
  EXPECT_FALSE(std::filesystem::exists(dir.database_path()));
}

// The accepted cases sit right beside the refused ones: 255 passes and 0x100, which is 256, does
// not; 0xFFFF passes and 65536 does not. For texts, the bytes 0x01 and 0x7F stand for the control
// characters below and above the printable range.
TEST(DevInfoGenerate, NumbersTooLargeAndControlBytesAreRefusedWithTheirLineAndMember) {
  const struct {
    std::string key;
    std::string member;
    std::string value;
    const char* report;  // null: accepted
  } cases[] = {
      {"QZSERIES", "dummy_byte", "1000", "value <= width_maximum"},
      {"QZSERIES", "dummy_byte", "0x100", "value <= width_maximum"},
      {"QZSERIES", "dummy_word", "65536", "value <= width_maximum"},
      {"QZSERIES", "cfg_dev", std::string("CFG\x01"), "is_printable(string)"},
      {"xk12_pcf", "pcf", std::string("xk12\x7F"), "is_printable(string)"},
      {"QZSERIES", "dummy_byte", "255", nullptr},
      {"QZSERIES", "dummy_word", "0xFFFF", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member + " " + c.value);
    DatabaseDir dir;
    DevInfoCsv csv = DevInfoCsv::standard();
    // The pcf is a key column, so it is changed by rekeying the row instead of setting an ordinary
    // member.
    if (c.member == "pcf")
      csv.rekey(c.key, 1, c.value);
    else
      csv.set(c.key, c.member, c.value);
    if (!c.report) {
      dir.generate(csv);
      continue;
    }
    zordev_test::write_text(dir.database_path(), "earlier");
    // The line number and member name go to the standard error stream, not into the report text.
    // Capturing starts just before generate() and has to be ended by GetCapturedStderr before the
    // next round can start its own.
    testing::internal::CaptureStderr();
    EXPECT_REPORT(dir.generate(csv), c.report);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find(", member " + c.member + ":")) << said;
    EXPECT_NE(std::string::npos, said.find("line ")) << said;
    EXPECT_EQ("earlier", zordev_test::read_text(dir.database_path()));
  }
}

TEST(DevInfoGenerate, AnUnwritableTargetIsReported) {
  DatabaseDir dir;
  zordev_test::write_text(dir.csv_path(), DevInfoCsv::standard().text());
  TestManager manager(true);
  // The target's parent directories do not exist and are not created, so replacing the file fails.
  EXPECT_REPORT(manager.generate_device_database(FIO_PATH(dir.csv_path()), FIO_PATH(dir.file("no/such/dir/x.pcf"))),
                "fio_replace_file(target, data, size)");
  // A directory in the target's place: written beside it, not renamed over it.
  std::filesystem::create_directories(dir.file("taken.pcf/inside"));
  // Generation requires a manager that holds no records yet, so the second attempt gets a new one
  // instead of reusing the first.
  TestManager again(true);
  EXPECT_REPORT(again.generate_device_database(FIO_PATH(dir.csv_path()), FIO_PATH(dir.file("taken.pcf"))),
                "fio_replace_file(target, data, size)");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.pcf/inside")));
  // After the failed replacement no temporary file may remain beside the target.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(".")))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
}

TEST(DevInfoGenerate, ALoadedManagerCannotGenerate) {
  DatabaseDir dir;
  dir.generate(DevInfoCsv::standard());
  TestManager loaded;
  // The target is a new name, so its absence afterwards proves that the refusal came before any
  // writing. The loaded records must also survive the refused call.
  const std::string target = dir.file("again.pcf");
  EXPECT_REPORT(loaded.generate_device_database(FIO_PATH(dir.csv_path()), FIO_PATH(target)),
                "m_device_database == NULL");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(78u, loaded.m_device_database.size());
}

// ---- name tables and enumeration writing

TEST(DevInfoNames, IdentifierNamesBothWays) {
  TestManager manager(true);
  EXPECT_EQ("GENERIC", manager.convert_id_enum_to_string("family", DEV_FAMILY_GENERIC));
  EXPECT_EQ(family_name(1), manager.convert_id_enum_to_string("family", 1));
  EXPECT_EQ("", manager.convert_id_enum_to_string("family", 0));
  EXPECT_EQ("GENERIC", manager.convert_id_enum_to_string("device", DEV_DEVICE_GENERIC));
  EXPECT_EQ("", manager.convert_id_enum_to_string("device", 0));
  EXPECT_EQ("GENERIC", manager.convert_id_enum_to_string("part", DWORD(DEV_PART_GENERIC)));
  EXPECT_EQ("", manager.convert_id_enum_to_string("part", DWORD(DEV_PART_INVALID)));

  EXPECT_REPORT(manager.convert_id_enum_to_string("family", 73), "id < DWORD(DEV_FAMILY_MAX)");
  EXPECT_REPORT(manager.convert_id_enum_to_string("device", 991), "id < DWORD(DEV_DEVICE_MAX)");
  EXPECT_REPORT(manager.convert_id_enum_to_string("part", DWORD(DEV_PART_MAX)), "id < DWORD(DEV_PART_MAX)");
  // Device 5 is within range but has no entry in the name table, so it fails by a different check
  // than 991, which is out of range. The value 0 is the exception: it gives an empty name instead
  // of a report.
  EXPECT_REPORT(manager.convert_id_enum_to_string("device", 5), "found");
  EXPECT_REPORT(manager.convert_id_enum_to_string("ENUM", 5), "Unsupported type name");

  // Every family name of the enumeration table names that family.
  for (const char* name : {"QZSERIES", "QZSERIES2", "XKCONFIG", "JVMESH", "WQGRID", "ZTCELL", "YRCORE"}) {
    // Five bytes hold exactly one stored enumeration: the tag and a DWORD. The value is therefore
    // read back from offset 1.
    BYTE buffer[5] = {};
    BYTE* data = buffer;
    const TestManager::STREAM_SCOPE scope(manager, buffer, sizeof buffer);
    DWORD index = 0;
    manager.dump_enum_to_database(&data, index, std::string("DEV_FAMILY_") + name, "");
    const DWORD value = CompiledFile::read_dword(std::vector<BYTE>(buffer, buffer + 5), 1);
    EXPECT_STREQ(name, dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(value)));
  }
}

// The DEV_FAMILY_ entries are typed by hand; each must hold the catalogue's
// value of the family it names, and the writer must store that value.
TEST(DevInfoNames, EveryFamilyEntryOfTheEnumerationTableIsTheCataloguesValue) {
  constexpr std::string_view kPrefix = "DEV_FAMILY_";
  TestManager manager(true);
  // Counts the entries that carry the prefix. Without the final comparison with 7, a changed
  // prefix or an emptied table would let the loop pass without checking anything.
  size_t family_entries = 0;
  for (const zordev::dev_info::NameEntry& entry : zordev::dev_info::kEnumNames) {
    if (!entry.name.starts_with(kPrefix)) continue;
    ++family_entries;
    const std::string name(entry.name);
    SCOPED_TRACE(name);
    // Cutting the prefix off leaves the name the catalogue knows: DEV_FAMILY_WQGRID becomes
    // WQGRID, which is family 15. The catalogue's value serves as the reference for both the table
    // entry and the stored bytes.
    const DEV_FAMILY_ENUM family = dstr_get_dev_family_enum_by_string(name.substr(kPrefix.size()).c_str());
    EXPECT_NE(DEV_FAMILY_INVALID, family);
    EXPECT_EQ(DWORD(family), entry.value);

    BYTE buffer[5] = {};
    BYTE* data = buffer;
    const TestManager::STREAM_SCOPE scope(manager, buffer, sizeof buffer);
    DWORD index = 0;
    manager.dump_enum_to_database(&data, index, name, "");
    EXPECT_EQ(DWORD(family), CompiledFile::read_dword(std::vector<BYTE>(buffer, buffer + 5), 1));
  }
  EXPECT_EQ(7u, family_entries);
}

TEST(DevInfoNames, EnumerationWriter) {
  TestManager manager(true);
  BYTE buffer[5] = {};
  BYTE* data = buffer;
  const TestManager::STREAM_SCOPE scope(manager, buffer, sizeof buffer);
  // What an empty value becomes depends on the type name. A plain enumeration without a type name
  // stores 0xFFFFFFFF, while an empty family, device or part stores the invalid value of that
  // identifier, 0 for the first two.
  const struct {
    const char* value;
    const char* type_name;
    DWORD stored;
  } cases[] = {
      {"", "", 0xFFFFFFFF},
      {"NPCF_BLOCK_CRAM", "", 37},
      {"NPCF_BLOCK_ERAM", "", 38},
      {"NPCF_BLOCK_CB_HEADER2", "", 6},
      {"ZORIO_AVST_X8", "", 20},
      {"NPCF_BLOCK_POSTAMBLE", "", 39},
      {"GENERIC", "device", 990},
      {"", "device", 0},
      {"GENERIC", "family", 72},
      {"", "family", 0},
      {"", "part", DWORD(DEV_PART_INVALID)},
      {"GENERIC", "part", DWORD(DEV_PART_GENERIC)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The write position restarts at 0, so each case overwrites the same five bytes, and an index
    // of 5 afterwards shows that exactly one value was written.
    DWORD index = 0;
    manager.dump_enum_to_database(&data, index, c.value, c.type_name);
    EXPECT_EQ(5u, index);
    EXPECT_EQ(ZORDEV_MANAGER_ENUM, buffer[0]);
    EXPECT_EQ(c.stored, CompiledFile::read_dword(std::vector<BYTE>(buffer, buffer + 5), 1));
  }
  DWORD index = 0;
  // A pcf is a text, so it is not a type name that the enumeration writer supports. The next two
  // fail in the table search instead, one for its lower case and one for a device that the table
  // does not list.
  EXPECT_REPORT(manager.dump_enum_to_database(&data, index, "GENERIC", "pcf"), "type_name.empty()");
  EXPECT_REPORT(manager.dump_enum_to_database(&data, index, "generic", "family"), "found");
  EXPECT_REPORT(manager.dump_enum_to_database(&data, index, "QZ7Y_D1", "device"), "found");
}

// ---- the parts list

TEST(DevInfoPartsList, ReadsUsedLinesInFileOrder) {
  DatabaseDir dir;
  dir.write_parts_list(devinfo_test::kPartsList);
  TestManager manager(true);
  manager.parse_zor_parts();
  manager.parse_zor_parts();  // replaces, never appends
  // The list was parsed twice, so six entries here would mean that the second run appended to the
  // first.
  ASSERT_EQ(3u, manager.m_part_pcf_list.size());
  EXPECT_EQ(dstr_get_dev_part_enum_by_string("QZ7Y114R31C6"), manager.m_part_pcf_list[0].part);
  EXPECT_EQ(dstr_get_dev_device_enum_by_string("QZ7Y_D1"), manager.m_part_pcf_list[0].device);
  EXPECT_EQ("qz7y_p1", manager.m_part_pcf_list[0].pcf);
  EXPECT_EQ("pcf_d", manager.m_part_pcf_list[1].pcf);
  EXPECT_EQ(dstr_get_dev_part_enum_by_string("XK12A"), manager.m_part_pcf_list[2].part);
  EXPECT_EQ("xk12_pcf", manager.m_part_pcf_list[2].pcf);

  // Names the catalogue does not know give its invalid values.
  dir.write_parts_list("NOPART NODEVICE a b c d some_pcf\n");
  manager.parse_zor_parts();
  ASSERT_EQ(1u, manager.m_part_pcf_list.size());
  EXPECT_EQ(DEV_PART_INVALID, manager.m_part_pcf_list[0].part);
  EXPECT_EQ(DEV_DEVICE_INVALID, manager.m_part_pcf_list[0].device);

  // A list that has disappeared empties what an earlier run read, so no stale entries can feed a
  // later generation.
  std::filesystem::remove(dir.parts_path());
  manager.parse_zor_parts();
  EXPECT_TRUE(manager.m_part_pcf_list.empty());
}

TEST(DevInfoPartsList, TheShippedListResolvesEveryDevice) {
  const ScopedSetting suite("ZOR_SUITE_ROOT", zordev_test::built_share_dir());
  TestManager manager(true);
  manager.parse_zor_parts();
  // One entry is expected for each part strictly between the invalid value and the generic one,
  // which is why both ends are subtracted.
  EXPECT_EQ(size_t(DEV_PART_GENERIC - DEV_PART_INVALID - 1), manager.m_part_pcf_list.size());
  for (const ZORDEV_PART_PCF& entry : manager.m_part_pcf_list) {
    ASSERT_NE(DEV_PART_INVALID, entry.part);
    ASSERT_NE(DEV_DEVICE_INVALID, entry.device);
    ASSERT_FALSE(entry.pcf.empty());
  }
}

}  // namespace
