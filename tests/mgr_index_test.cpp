// The indexes of ZORDEV_MGR against the walks over the catalogue that they
// replace: get_possible_full_name for the names of every part (its own,
// package and programmer names, lower case, near misses), and
// get_opn_from_hash for the hash of every part and hashes no part has.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "zordev/host/dev_catalogue.h"
#include "zordev/host/host_cfg.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_ddb_mgr.h"
#include "zordev/zordev_device_grammar_mgr.h"
#include "zordev/zordev_mgr.h"

namespace {

using G = ZORDEV_DEVICE_GRAMMAR_MGR;

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::vector<int> catalogue_parts() {
  std::vector<int> parts;
  for (int part = DEV_PART_INVALID + 1; part != DEV_PART_GENERIC && part != DEV_PART_MAX; ++part)
    parts.push_back(part);
  return parts;
}

// ---------------------------------------------------------------- full name

// What the walk compares for one part; the conversions depend on the part's
// name only, so they are computed once per part.
struct PartNames {
  int part;
  std::string name;
  std::string package;
  std::string programmer;
};

std::vector<PartNames> part_names() {
  std::vector<PartNames> names;
  for (int part : catalogue_parts()) {
    const std::string name = upper(dstr_get_user_string(part));
    names.push_back({part, name, G::get_package_name(name, false), G::get_zor_name(name, false, false)});
  }
  return names;
}

// The walk: the first part, in part order, whose name equals the upper-cased
// name, or which shares its first five characters and whose package or
// programmer name equals it ignoring case.
std::string walked_full_name(const std::vector<PartNames>& parts, const std::string& typed) {
  const std::string name = upper(typed);
  for (const PartNames& p : parts) {
    if (p.name == name) return p.name;
    if (p.name.size() < 5 || name.size() < 5 || p.name.compare(0, 5, name, 0, 5) != 0) continue;
    if (ZOR_COMMON::compare_string(name, p.package, false) || ZOR_COMMON::compare_string(name, p.programmer, false))
      return p.name;
  }
  return "";
}

TEST(MgrIndex, FullNameOfEveryNameOfEveryPartIsTheWalksAnswer) {
  const std::vector<PartNames> parts = part_names();
  std::vector<std::string> names;
  for (const PartNames& p : parts) {
    for (const std::string& name : {p.name, p.package, p.programmer}) {
      names.push_back(name);
      names.push_back(lower(name));
      names.push_back(name + "X");
      names.push_back(name.substr(0, 4));
      names.push_back(" " + name);
    }
  }
  // Every package and programmer name of the grammar, listed by a part or not.
  const ZORDEV_DDB_GRAMMAR_TABLES& grammar = zordev_ddb::grammar_tables();
  for (auto section : {ZORDEV_DDB_GRAMMAR_ENUM::STRIP_SPEEDGRADE, ZORDEV_DDB_GRAMMAR_ENUM::STRIP_PACKAGE})
    for (DWORD e = 0; e < grammar.entry_count(section); ++e) names.emplace_back(grammar.key(section, e));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  testing::internal::CaptureStderr();  // every miss is reported on stderr
  int found = 0;
  for (const std::string& name : names) {
    const std::string expected = walked_full_name(parts, name);
    ASSERT_EQ(expected, ZORDEV_MGR::get_possible_full_name(name)) << "\"" << name << "\"";
    found += expected.empty() ? 0 : 1;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(found, 8000);
  EXPECT_GT(names.size() - found, 8000u);
}

// With the grammar trace on the walk runs, tracing each candidate; its answer
// is the index's.
TEST(MgrIndex, FullNameWithTheTraceOnWalksTheParts) {
  for (const char* name : {"QZ7Y114", "qz7y114r31", "QZ7Y114R31I7"}) {
    const std::string indexed = ZORDEV_MGR::get_possible_full_name(name);
    ASSERT_NE("", indexed) << name;
    const ScopedSetting trace("ZORDEV_ENABLE_GRAMMAR_DEBUG", "1");
    zordev_test::CaptureStdout out;
    EXPECT_EQ(indexed, ZORDEV_MGR::get_possible_full_name(name)) << name;
    EXPECT_NE(std::string::npos, out.text().find("Map Flow   : Strip Speedgrade\n")) << name;
  }
}

// ---------------------------------------------------------------- hash

QWORD digest48(const std::string& name) {
  const std::unique_ptr<BYTE[]> digest(ZOR_COMMON::get_block_sha(reinterpret_cast<const BYTE*>(name.data()),
                                                                 static_cast<DWORD>(name.size()), 32));
  QWORD hash = 0;
  for (int k = 5; k >= 0; --k) hash = (hash << 8) | digest[k];
  return hash;
}

TEST(MgrIndex, NameFromHashOfEveryPartIsTheScansAnswer) {
  std::vector<std::pair<QWORD, std::string>> hashed;  // in part order
  for (int part : catalogue_parts()) {
    const std::string name = upper(dstr_get_user_string(part));
    hashed.emplace_back(digest48(name), name);
  }
  const auto scanned = [&hashed](QWORD hash) -> std::string {
    for (const auto& [h, name] : hashed)
      if (h == (hash & 0xFFFFFFFFFFFFull)) return name;
    return "";
  };
  for (const auto& [hash, name] : hashed) {
    ASSERT_EQ(scanned(hash), ZORDEV_MGR::get_opn_from_hash(hash)) << name;
    ASSERT_EQ(scanned(hash), ZORDEV_MGR::get_opn_from_hash(hash | 0xFFFF000000000000ull)) << name;
    ASSERT_EQ(scanned(hash ^ 0x800000000000ull), ZORDEV_MGR::get_opn_from_hash(hash ^ 0x800000000000ull)) << name;
  }
  for (QWORD hash : {0ull, 1ull, 0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull})
    EXPECT_EQ(scanned(hash), ZORDEV_MGR::get_opn_from_hash(hash)) << hash;
}

}  // namespace
