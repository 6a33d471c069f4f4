// ZORDEV_MGR on the shipped data: OPN enumerations and hashes, the
// enumerated-name tables, and part-name resolution with its filter passes.
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_cfg.h"
#include "zordev/zordev_ddb_mgr.h"
#include "zordev/zordev_device_grammar_mgr.h"
#include "zordev/zordev_mgr.h"

namespace {

constexpr QWORD kNoHash = 0xFFFFFFFFFFFFFFFFull;

// ---------------------------------------------------------------- OPNs

TEST(MgrOpn, EnumerationRoundTripsOverTheWholeTable) {
  const ZORDEV_DDB_OPN_TABLE& table = zordev_ddb::opn_table();
  int listed = 0;
  for (DWORD e = 0; e < table.size(); ++e) {
    const int part = table.entry(e);
    const std::string name = ZORDEV_MGR::get_opn(e);
    if (part == DEV_PART_INVALID || part == DEV_PART_GENERIC) {
      ASSERT_EQ("", name) << e;
      continue;
    }
    ++listed;
    ASSERT_EQ(e, ZORDEV_MGR::get_opn_enum(name)) << name;
  }
  EXPECT_GT(listed, 2000);
}

TEST(MgrOpn, EnumerationEdges) {
  const DWORD count = zordev_ddb::opn_table().size();
  EXPECT_EQ("", ZORDEV_MGR::get_opn(count));
  EXPECT_EQ("", ZORDEV_MGR::get_opn(0xFFFFFFFFu));
  EXPECT_EQ(DEV_PART_GENERIC, zordev_ddb::opn_entry(count - 1));
  EXPECT_EQ("", ZORDEV_MGR::get_opn(count - 1));  // the generic part
  const DWORD c6 = ZORDEV_MGR::get_opn_enum("QZ7Y114R31C6");
  EXPECT_EQ("QZ7Y114R31C6", ZORDEV_MGR::get_opn(c6));
  EXPECT_EQ(c6, ZORDEV_MGR::get_opn_enum("qz7y114r31c6"));
  EXPECT_EQ(c6 + 1, ZORDEV_MGR::get_opn_enum("QZ7Y114R31I7"));
  EXPECT_EQ("", ZORDEV_MGR::get_opn(c6 + 2));  // a retired enumeration holds 0
  EXPECT_EQ(INVALID_DWORD, ZORDEV_MGR::get_opn_enum("QZ7Y114R31C6 "));  // not trimmed
  EXPECT_EQ(INVALID_DWORD, ZORDEV_MGR::get_opn_enum("NOSUCH"));
  EXPECT_EQ(INVALID_DWORD, ZORDEV_MGR::get_opn_enum("GENERIC"));
  // A catalogue part that the OPN table does not list.
  ASSERT_NE(DEV_PART_INVALID, dstr_get_dev_part_enum_by_string("JD6S013H35A7"));
  EXPECT_EQ(INVALID_DWORD, ZORDEV_MGR::get_opn_enum("JD6S013H35A7"));
  // The catalogue spells some names in lower case; get_opn upper-cases.
  const DWORD lower = ZORDEV_MGR::get_opn_enum("QP1L017R27I9");
  ASSERT_NE(INVALID_DWORD, lower);
  EXPECT_EQ("QP1L017R27I9", ZORDEV_MGR::get_opn(lower));
}

TEST(MgrOpn, HashIsTheLow48BitsOfTheDigestOfTheUpperCasedName) {
  // The first six bytes of SHA-256("QZ7Y114R31C6"), first byte lowest.
  EXPECT_EQ(0xB0C01CF0019Cull, ZORDEV_MGR::get_opn_hash("QZ7Y114R31C6"));
  EXPECT_EQ(ZORDEV_MGR::get_opn_hash("QZ7Y114R31C6"), ZORDEV_MGR::get_opn_hash("qz7y114r31c6"));
  EXPECT_EQ(kNoHash, ZORDEV_MGR::get_opn_hash("NOSUCH"));
  EXPECT_EQ(kNoHash, ZORDEV_MGR::get_opn_hash(" QZ7Y114R31C6"));
  EXPECT_EQ(kNoHash, ZORDEV_MGR::get_opn_hash("GENERIC"));
}

TEST(MgrOpn, HashRoundTripsToTheCatalogueSpellingUpperCased) {
  for (int part = DEV_PART_INVALID + 1; part < DEV_PART_GENERIC; part += 97) {
    const std::string name = dstr_get_user_string(part);
    const QWORD hash = ZORDEV_MGR::get_opn_hash(name);
    ASSERT_EQ(0u, hash >> 48) << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(upper, ZORDEV_MGR::get_opn_from_hash(hash)) << name;
    ASSERT_EQ(upper, ZORDEV_MGR::get_opn_from_hash(hash | 0xABCD000000000000ull)) << name;
  }
  const QWORD lower = ZORDEV_MGR::get_opn_hash("qp1l017r27i9");
  EXPECT_EQ("QP1L017R27I9", ZORDEV_MGR::get_opn_from_hash(lower));
  EXPECT_EQ("", ZORDEV_MGR::get_opn_from_hash(ZORDEV_MGR::get_opn_hash("QZ7Y114R31C6") ^ 1));
  EXPECT_EQ("", ZORDEV_MGR::get_opn_from_hash(kNoHash));
}

// ---------------------------------------------------------------- enumerated names

TEST(MgrEnumNames, ValuesAtTheEdgesOfEachTable) {
  struct Case {
    ZOR_ENUM_TYPE kind;
    DWORD value;
    const char* name;  // nullptr: not supported
  };
  const Case cases[] = {
      {ZOR_ENUM_TYPE_BLOCK, 0, nullptr},
      {ZOR_ENUM_TYPE_BLOCK, 1, "CC_CS_0"},
      {ZOR_ENUM_TYPE_BLOCK, 75, "TR_S4_AR"},
      {ZOR_ENUM_TYPE_BLOCK, 76, nullptr},
      {ZOR_ENUM_TYPE_FLASH_REGION, 1, "UFM1"},
      {ZOR_ENUM_TYPE_FLASH_REGION, 8, "DONE_BITS"},
      {ZOR_ENUM_TYPE_FLASH_REGION, 9, nullptr},
      {ZOR_ENUM_TYPE_FLASH_REGION, 0, nullptr},
      {ZOR_ENUM_TYPE_OPTION_BIT, 1, "RESERVED1"},
      {ZOR_ENUM_TYPE_OPTION_BIT, 20, "RESERVED20"},
      {ZOR_ENUM_TYPE_OPTION_BIT, 21, "AES_KEYS"},
      {ZOR_ENUM_TYPE_OPTION_BIT, 42, "BRENK_RU"},
      {ZOR_ENUM_TYPE_OPTION_BIT, 43, nullptr},
      {ZOR_ENUM_TYPE_SETTING, 1, "HPS_CONFIG_ORDER_HPS_FIRST"},
      {ZOR_ENUM_TYPE_SETTING, 20, "HPS_DAP_SPLIT_MODE_USE_HPS_PINS"},
      {ZOR_ENUM_TYPE_SETTING, 21, nullptr},
      {ZOR_ENUM_TYPE_SETTING, 0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.value);
    std::string name = "untouched";
    EXPECT_EQ(c.name != nullptr, ZORDEV_MGR::zor_check_type_enum_supported(c.kind, c.value, &name));
    EXPECT_EQ(c.name != nullptr ? c.name : "untouched", name);
    EXPECT_EQ(c.name != nullptr, ZORDEV_MGR::zor_check_type_enum_supported(c.kind, c.value, nullptr));
    if (c.name == nullptr) continue;
    DWORD value = 0;
    EXPECT_TRUE(ZORDEV_MGR::zor_check_type_name_supported(c.kind, c.name, &value));
    EXPECT_EQ(c.value, value);
  }
}

TEST(MgrEnumNames, NamesAreUpperCasedNotTrimmed) {
  DWORD value = 99;
  EXPECT_TRUE(ZORDEV_MGR::zor_check_type_name_supported(ZOR_ENUM_TYPE_FLASH_REGION, "cfm0", &value));
  EXPECT_EQ(5u, value);
  value = 99;
  EXPECT_FALSE(ZORDEV_MGR::zor_check_type_name_supported(ZOR_ENUM_TYPE_FLASH_REGION, " CFM0", &value));
  EXPECT_EQ(99u, value);
  EXPECT_FALSE(ZORDEV_MGR::zor_check_type_name_supported(ZOR_ENUM_TYPE_FLASH_REGION, "CFM", &value));
  // Entry 0 takes part in the comparison.
  EXPECT_TRUE(ZORDEV_MGR::zor_check_type_name_supported(ZOR_ENUM_TYPE_SETTING, "", &value));
  EXPECT_EQ(0u, value);
  EXPECT_TRUE(ZORDEV_MGR::zor_check_type_name_supported(ZOR_ENUM_TYPE_BLOCK, "rt_vio_m_lab", nullptr));
}

TEST(MgrEnumNames, KindOutsideTheFourIsReported) {
  std::string name;
  DWORD value = 0;
  for (int kind : {4, -1, 1000}) {
    EXPECT_REPORT(ZORDEV_MGR::zor_check_type_enum_supported(static_cast<ZOR_ENUM_TYPE>(kind), 1, &name),
                  "zor_enum_type < ZOR_ENUM_TYPE_MAX");
    EXPECT_REPORT(ZORDEV_MGR::zor_check_type_name_supported(static_cast<ZOR_ENUM_TYPE>(kind), "UFM1", &value),
                  "zor_enum_type < ZOR_ENUM_TYPE_MAX");
  }
}

// ---------------------------------------------------------------- part names

TEST(MgrPartName, FromDeviceTriesThePassesInOrder) {
  struct Case {
    const char* device;
    const char* part;
  };
  const Case cases[] = {
      {"QZ7Y_D1", "QZ7Y114R31C6"},   // production, active: pass 0
      {"qz7y_d1", "QZ7Y114R31C6"},
      {"WQ5M_D1", "WQ5M030M12I7"},   // production, retired: pass 1
      {"QZ7Y_D11", "QZ7Y354R31C6"},  // engineering sample, active: pass 2
      {"WQ5M_D21", "WQ5M630M12I7"},  // engineering sample, retired: pass 3
      {"QP1L_D1", "qp1l017r27i9"},   // the catalogue's spelling, unchanged
      {"XK12", "XK12A"},
      {"GENERIC", ""},               // a valid device without parts
  };
  for (const Case& c : cases) EXPECT_EQ(c.part, ZORDEV_MGR::get_part_name_from_dev(c.device)) << c.device;
  // Every device of the catalogue resolves to one of its own parts.
  const DEV_PART_MANAGER catalogue;
  for (int d = DEV_DEVICE_INVALID + 1; d < DEV_DEVICE_GENERIC; d += 7) {
    const auto device = static_cast<DEV_DEVICE_ENUM>(d);
    const std::string part = ZORDEV_MGR::get_part_name_from_dev(dstr_get_user_string(device));
    ASSERT_EQ(device, catalogue.get_device_of(dstr_get_dev_part_enum_by_string(part.c_str()))) << d;
  }
}

// The parts of each QZ6R device stand in several statuses, the ones a pass
// before them would take coming first in part order: only the passes' order
// picks these parts.
TEST(MgrPartName, FromDeviceTheFirstPassThatFindsAPartDecides) {
  struct Case {
    const char* device;
    const char* part;
  };
  const Case cases[] = {
      {"QZ6R_D1", "QZ6R125U23A8"},  // ES retired, ES active, production retired, production active
      {"QZ6R_D2", "QZ6R200F35A8"},  // ES retired, ES active, production retired, ES retired
      {"QZ6R_D3", "QZ6R275W28A8"},  // ES retired, ES active, ES retired, ES retired
  };
  for (const Case& c : cases) EXPECT_EQ(c.part, ZORDEV_MGR::get_part_name_from_dev(c.device)) << c.device;
}

TEST(MgrPartName, FromDeviceReportsAnUnknownDevice) {
  EXPECT_REPORT(ZORDEV_MGR::get_part_name_from_dev("NOSUCH"), "Device is not valid in DEV database");
  EXPECT_REPORT(ZORDEV_MGR::get_part_name_from_dev(" QZ7Y_D1"), "Device is not valid in DEV database");
  EXPECT_REPORT(ZORDEV_MGR::get_part_name_from_dev(""), "Device is not valid in DEV database");
}

TEST(MgrPartName, FromPcf) {
  EXPECT_EQ("XK12A", ZORDEV_MGR::get_part_name_from_pcf("xk12_pcf"));
  EXPECT_EQ("XK4C101A", ZORDEV_MGR::get_part_name_from_pcf("XK4C_PCF"));
  // Only parts whose name the grammar lists as a programmer name are found.
  EXPECT_EQ("", ZORDEV_MGR::get_part_name_from_pcf("QZ7Y_P1"));
  EXPECT_EQ("", ZORDEV_MGR::get_part_name_from_pcf(" XK12_PCF"));
  EXPECT_EQ("", ZORDEV_MGR::get_part_name_from_pcf("NOSUCH"));
  // An empty pcf name does not match the parts that have none, such as a
  // part outside the grammar, which would otherwise be the answer.
  ASSERT_EQ("", ZORDEV_DEVICE_GRAMMAR_MGR::get_zor_part_pcf("QP1L017R27I9"));
  EXPECT_EQ("", ZORDEV_MGR::get_part_name_from_pcf(""));
}

TEST(MgrPartName, PossibleFullName) {
  EXPECT_EQ("QZ7Y114R31C6", ZORDEV_MGR::get_possible_full_name("QZ7Y114"));     // programmer name
  EXPECT_EQ("QZ7Y114R31C6", ZORDEV_MGR::get_possible_full_name("qz7y114r31"));  // package name
  EXPECT_EQ("QZ7Y114R31I7", ZORDEV_MGR::get_possible_full_name("qz7y114r31i7"));
  EXPECT_EQ("QP1L017R27I9", ZORDEV_MGR::get_possible_full_name("qp1l017r27i9"));  // outside the grammar
  EXPECT_EQ("XK12A", ZORDEV_MGR::get_possible_full_name("xk12a"));
}

// A package or programmer name stands for its part only when both are at
// least five characters long and share the first five: VH10T does, VH1T is
// too short.
TEST(MgrPartName, PossibleFullNameNeedsFiveSharedCharacters) {
  struct Case {
    const char* name;
    const char* part;
  };
  const Case cases[] = {
      {"VH10T", "VH10TM16C5"},      // programmer name of five characters
      {"vh10tm16", "VH10TM16C5"},   // its package name
      {"VH1TR27", "VH1TR27C5"},     // a package name of seven
      {"VH1TR27C5", "VH1TR27C5"},   // the part's own name
      {"VH1T", ""},                 // programmer name of four
      {"VH10", ""},                 // five characters of no name
  };
  for (const bool trace : {false, true}) {
    const ScopedSetting grammar_trace("ZORDEV_ENABLE_GRAMMAR_DEBUG", trace ? "1" : "0");
    for (const Case& c : cases) {
      zordev_test::CaptureStdout out;
      testing::internal::CaptureStderr();
      EXPECT_EQ(c.part, ZORDEV_MGR::get_possible_full_name(c.name)) << c.name << (trace ? " (traced)" : "");
      testing::internal::GetCapturedStderr();
    }
  }
}

TEST(MgrPartName, PossibleFullNameMissIsReportedAndReturns) {
  for (const char* name : {"QZ7Y", " QZ7Y114", "nosuch"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ("", ZORDEV_MGR::get_possible_full_name(name)) << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "Unable to retrieve full device name from database for " + upper))
        << name;
  }
}

}  // namespace
