// The device catalogue stand-in over the generated tables.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "zordev/host/dev_catalogue.h"

namespace {

// Both ends are excluded, so the invalid marker, the generic part and anything beyond them are
// rejected. A failed name lookup returns DEV_PART_INVALID, which lets this also check that a name
// was found.
bool is_real_part(int part) { return part > DEV_PART_INVALID && part < DEV_PART_GENERIC; }

// Filters on family, flags and status alone; the four criteria between them stay at ANY. The
// return value of filter_part_list is dropped, so callers judge a filter only by the list it
// leaves.
std::vector<int> filtered(const std::string& family, bool production, bool active,
                          bool include_generic = false, const std::string& status = "any") {
  std::vector<int> parts{12345};  // must be replaced, not appended to
  DEV_PART_MANAGER().filter_part_list(&parts, family, "ANY", "ANY", "ANY", "ANY", production, active,
                                      include_generic, status);
  return parts;
}

// The numbers that compiled files and the command line carry: parts count
// from 1 in catalogue order, and the generic family, device and part come
// last.
TEST(DevCatalogue, ConstantsAndNumbering) {
  EXPECT_STREQ("QZ7Y114R31C6", dstr_get_user_string(DEV_PART_INVALID + 1));
  // Subtracting both markers leaves the count of real parts: with markers at 0 and 2002, 2002 - 0
  // - 1 = 2001 parts.
  EXPECT_GT(DEV_PART_GENERIC - DEV_PART_INVALID - 1, 2000);  // a few thousand parts
  // The casts choose the overload: a family or device enum names that kind, while a plain int is
  // taken as a part number.
  EXPECT_STREQ("GENERIC", dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(72)));
  EXPECT_STREQ("GENERIC", dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(990)));
  EXPECT_STREQ("GENERIC", dstr_get_user_string(DEV_PART_GENERIC));
  EXPECT_TRUE(dstr_is_valid_dev_family_enum(DEV_FAMILY_GENERIC));
  EXPECT_FALSE(dstr_is_valid_dev_family_enum(DEV_FAMILY_INVALID));
  // MAX is a bound and not a member, so the valid range ends with the generic entry just tested.
  EXPECT_FALSE(dstr_is_valid_dev_family_enum(DEV_FAMILY_MAX));
  EXPECT_TRUE(dstr_is_valid_dev_device_enum(DEV_DEVICE_GENERIC));
  EXPECT_FALSE(dstr_is_valid_dev_device_enum(DEV_DEVICE_INVALID));
  EXPECT_FALSE(dstr_is_valid_dev_device_enum(DEV_DEVICE_MAX));
  EXPECT_STREQ("GENERIC", dstr_get_user_string(DEV_FAMILY_GENERIC));
}

TEST(DevCatalogue, EveryDeviceAndPartHasAValidOwner) {
  const DEV_PART_MANAGER catalogue;
  std::set<std::string> device_names;
  // The generic device is left out of the loop because its family is the generic one, outside the
  // 1 to 71 required here. It is checked on its own below.
  for (int d = 1; d < DEV_DEVICE_GENERIC; ++d) {
    const auto device = static_cast<DEV_DEVICE_ENUM>(d);
    const DEV_FAMILY_ENUM family = catalogue.get_family_of(device);
    ASSERT_GE(family, 1) << d;
    ASSERT_LE(family, 71) << d;
    // insert reports false for a name already seen. Device names must be unique, or the lookup by
    // name on the next line could not lead back to each number.
    ASSERT_TRUE(device_names.insert(dstr_get_user_string(device)).second) << d;
    ASSERT_EQ(d, dstr_get_dev_device_enum_by_string(dstr_get_user_string(device)));
  }
  EXPECT_EQ(DEV_FAMILY_GENERIC, catalogue.get_family_of(DEV_DEVICE_GENERIC));
  std::set<int> families_used;
  for (int p = DEV_PART_INVALID + 1; p < DEV_PART_GENERIC; ++p) {
    const DEV_DEVICE_ENUM device = catalogue.get_device_of(p);
    ASSERT_GE(device, 1) << p;
    ASSERT_LT(device, DEV_DEVICE_GENERIC) << p;
    ASSERT_EQ(p, dstr_get_dev_part_enum_by_string(dstr_get_user_string(p))) << p;
    families_used.insert(catalogue.get_family_of(device));
  }
  // Owners were held to 1 to 71 in the device loop, so 71 distinct values mean that each real
  // family has at least one part.
  EXPECT_EQ(71u, families_used.size());
  EXPECT_EQ(DEV_DEVICE_GENERIC, catalogue.get_device_of(DEV_PART_GENERIC));
}

TEST(DevCatalogue, InvalidValuesGiveEmptyNamesAndInvalidRelations) {
  const DEV_PART_MANAGER catalogue;
  // These values lie below, at and above the edges of the numbering. Each must give an empty
  // string and an invalid owner, never a null pointer or a read outside the tables.
  for (int part : {DEV_PART_INVALID, DEV_PART_MAX, -1}) {
    EXPECT_STREQ("", dstr_get_user_string(part)) << part;
    EXPECT_EQ(DEV_DEVICE_INVALID, catalogue.get_device_of(part)) << part;
  }
  EXPECT_STREQ("", dstr_get_user_string(DEV_DEVICE_MAX));
  EXPECT_STREQ("", dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(-3)));
  EXPECT_EQ(DEV_FAMILY_INVALID, catalogue.get_family_of(DEV_DEVICE_INVALID));
  EXPECT_EQ(DEV_FAMILY_INVALID, catalogue.get_family_of(static_cast<DEV_DEVICE_ENUM>(5000)));
}

TEST(DevCatalogue, NameLookupsIgnoreCaseAndDoNotTrim) {
  const int part = dstr_get_dev_part_enum_by_string("QZ7Y114R31C6");
  ASSERT_TRUE(is_real_part(part));
  EXPECT_EQ(part, dstr_get_dev_part_enum_by_string("qz7y114r31c6"));
  // A blank on either side or a missing tail is a miss: the whole name has to match, apart from
  // case.
  EXPECT_EQ(DEV_PART_INVALID, dstr_get_dev_part_enum_by_string(" QZ7Y114R31C6"));
  EXPECT_EQ(DEV_PART_INVALID, dstr_get_dev_part_enum_by_string("QZ7Y114R31C6 "));
  EXPECT_EQ(DEV_PART_INVALID, dstr_get_dev_part_enum_by_string("QZ7Y114R31"));
  EXPECT_EQ(DEV_PART_INVALID, dstr_get_dev_part_enum_by_string(""));
  EXPECT_EQ(DEV_PART_INVALID, dstr_get_dev_part_enum_by_string(nullptr));
  const DEV_DEVICE_ENUM device = dstr_get_dev_device_enum_by_string("qz7y_d1");
  EXPECT_STREQ("QZ7Y_D1", dstr_get_user_string(device));
  EXPECT_EQ(DEV_DEVICE_INVALID, dstr_get_dev_device_enum_by_string("QZ7Y_D1\t"));
  EXPECT_EQ(DEV_DEVICE_INVALID, dstr_get_dev_device_enum_by_string(nullptr));
  EXPECT_EQ(1, dstr_get_dev_family_enum_by_string("qzseries"));
  EXPECT_EQ(DEV_FAMILY_INVALID, dstr_get_dev_family_enum_by_string(" QZSERIES"));
}

TEST(DevCatalogue, ExampleNamesArePresent) {
  const DEV_PART_MANAGER catalogue;
  const int c6 = dstr_get_dev_part_enum_by_string("QZ7Y114R31C6");
  const int i7 = dstr_get_dev_part_enum_by_string("QZ7Y114R31I7");
  ASSERT_TRUE(is_real_part(c6));
  ASSERT_TRUE(is_real_part(i7));
  // Numbers follow catalogue order, so C6 has to come before I7 within the same stem.
  EXPECT_LT(c6, i7);
  const DEV_DEVICE_ENUM device = catalogue.get_device_of(c6);
  EXPECT_STREQ("QZ7Y_D1", dstr_get_user_string(device));
  EXPECT_STREQ("QZSERIES", dstr_get_user_string(catalogue.get_family_of(device)));
  const int xk12a = dstr_get_dev_part_enum_by_string("XK12A");
  ASSERT_TRUE(is_real_part(xk12a));
  EXPECT_STREQ("XK12", dstr_get_user_string(catalogue.get_device_of(xk12a)));
}

TEST(DevCatalogue, FilterFlagsSplitThePartsIntoFourSets) {
  std::vector<int> all;
  // Each part has one production and one active setting, so the four combinations together must
  // yield each real part exactly once.
  for (bool production : {true, false}) {
    for (bool active : {true, false}) {
      const std::vector<int> parts = filtered("ANY", production, active);
      ASSERT_FALSE(parts.empty()) << production << active;
      EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
      all.insert(all.end(), parts.begin(), parts.end());
    }
  }
  std::sort(all.begin(), all.end());
  // The generic part is not asked for, so the total is one less than its number.
  ASSERT_EQ(static_cast<size_t>(DEV_PART_GENERIC - 1), all.size());
  // After sorting, index i must hold i + 1. A part in two sets beside a lost one keeps the size
  // right but fails here: 1, 2, 2, 4 breaks at index 2, where 3 is due.
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(static_cast<int>(i) + 1, all[i]);
}

TEST(DevCatalogue, FilterCriteria) {
  const DEV_PART_MANAGER catalogue;
  const int family = dstr_get_dev_family_enum_by_string("QZSERIES");
  const std::vector<int> parts = filtered("qzseries", true, true);
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(dstr_get_dev_part_enum_by_string("QZ7Y114R31C6"), parts.front());
  for (int part : parts) EXPECT_EQ(family, catalogue.get_family_of(catalogue.get_device_of(part)));
  // The last devices of the first series are engineering samples.
  const std::vector<int> samples = filtered("QZSERIES", false, true);
  ASSERT_FALSE(samples.empty());
  EXPECT_STREQ("QZ7Y_D11", dstr_get_user_string(catalogue.get_device_of(samples.front())));

  // The generic part is added on request even when the family matches nothing. Without the
  // request, the same query below gives an empty list, which also shows that the old content was
  // cleared.
  std::vector<int> generic_only = filtered("NOSUCHFAMILY", true, true, true);
  EXPECT_EQ(std::vector<int>{DEV_PART_GENERIC}, generic_only);
  EXPECT_TRUE(filtered("NOSUCHFAMILY", true, true).empty());
  EXPECT_TRUE(filtered("ANY", true, true, false, "retired").empty());
  EXPECT_TRUE(filtered("ANY", true, true, false, "bogus").empty());
  // With the active flag set, asking for the status ACTIVE narrows nothing further.
  EXPECT_EQ(filtered("ANY", true, true), filtered("ANY", true, true, false, "ACTIVE"));

  std::vector<int> by_code;
  // The codes are the tail of the part name, R31C6, but the 6 is passed before the c. Lower case
  // must match here too.
  EXPECT_TRUE(catalogue.filter_part_list(&by_code, "QZSERIES", "qz7y_d1", "r31", "6", "c", true, true, false, "any"));
  EXPECT_EQ(std::vector<int>{dstr_get_dev_part_enum_by_string("QZ7Y114R31C6")}, by_code);
}

TEST(DevCatalogue, ShippedPartsListNamesTheExample) {
  const std::string text = zordev_test::read_text(zordev_test::built_share_dir() + "/h/zor_parts.txt");
  // rfind with position 0 can match only at the very start, so this is a test for a prefix.
  ASSERT_EQ(0u, text.rfind("//", 0));
  // The leading newline ties the match to the start of a row, and the closing space ends the last
  // field, so a longer name cannot match.
  EXPECT_NE(std::string::npos, text.find("\nXK12A XK12 XK12A XK12A XKCONFIG PRODUCTION-ACTIVE xk12_pcf "));
  EXPECT_NE(std::string::npos, text.find("\nQZ7Y114R31C6 QZ7Y_D1 "));
}

}  // namespace
