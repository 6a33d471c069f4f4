// The indexed reverse lookup against the plain scan over the same tables:
// every value and key of every section of the shipped grammar, names that no
// section lists, and generated grammars in which names are listed under
// several keys and entries are stored out of key order.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/packed_data.h"
#include "test_support.h"
#include "zordev/host/host_common.h"
#include "zordev/zordev_ddb_mgr.h"

namespace {

using Section = ZORDEV_DDB_GRAMMAR_ENUM;
using Bytes = std::vector<BYTE>;
using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

constexpr DWORD kSections = DWORD(Section::MAX);

Section section_at(DWORD s) { return static_cast<Section>(s); }

using Scanned = std::map<std::string, std::string>;

// The scan's answer for every listed name of a section, from one pass over
// the entries in key order: each name keeps the first key that lists it.
Scanned scanned_keys(const ZORDEV_DDB_GRAMMAR_TABLES& tables, Section s) {
  Scanned keys;
  for (DWORD e = 0; e < tables.entry_count(s); ++e)
    for (std::string_view value : tables.values(s, e)) keys.emplace(value, tables.key(s, e));
  return keys;
}

// The indexed lookup of `name` gives the scan's answer; with `linear`, the
// exported scan is asked as well and agrees on the result and on the
// normalised text it leaves in the caller's string. Returns the result.
std::string expect_same(const ZORDEV_DDB_GRAMMAR_TABLES& tables, Section s, const std::string& name,
                        const Scanned& scanned, bool linear = true) {
  std::string indexed_name = name;
  const std::string indexed = tables.reverse_lookup(s, indexed_name);
  const auto found = scanned.find(indexed_name);
  EXPECT_EQ(found == scanned.end() ? "" : found->second, indexed)
      << "section " << DWORD(s) << ", name \"" << name << "\"";
  if (linear) {
    std::string linear_name = name;
    EXPECT_EQ(zordev_ddb_testing::linear_reverse_lookup(tables, s, linear_name), indexed)
        << "section " << DWORD(s) << ", name \"" << name << "\"";
    EXPECT_EQ(linear_name, indexed_name);
  }
  return indexed;
}

// Every value and every key of every section in that section (every
// `stride`-th of them also through the exported scan), and names listed
// nowhere or elsewhere: every `stride`-th name of the whole grammar, as it is
// and changed slightly.
void expect_index_matches_scan(const ZORDEV_DDB_GRAMMAR_TABLES& tables, DWORD stride) {
  std::vector<std::string> names;
  for (DWORD s = 0; s < kSections; ++s)
    for (DWORD e = 0; e < tables.entry_count(section_at(s)); ++e) {
      names.emplace_back(tables.key(section_at(s), e));
      for (std::string_view value : tables.values(section_at(s), e)) names.emplace_back(value);
    }
  for (DWORD s = 0; s < kSections; ++s) {
    SCOPED_TRACE(testing::Message() << "section " << s);
    const Section section = section_at(s);
    const Scanned scanned = scanned_keys(tables, section);
    DWORD asked = 0;
    for (DWORD e = 0; e < tables.entry_count(section); ++e) {
      const std::string key(tables.key(section, e));
      expect_same(tables, section, key, scanned, ++asked % stride == 0);
      for (std::string_view value : tables.values(section, e))
        ASSERT_FALSE(expect_same(tables, section, std::string(value), scanned, ++asked % stride == 0).empty())
            << value;
    }
    for (size_t n = s % stride; n < names.size(); n += stride) {
      const std::string& name = names[n];
      expect_same(tables, section, name, scanned);
      expect_same(tables, section, name + "0", scanned);
      expect_same(tables, section, name.substr(0, name.size() - 1), scanned);
      expect_same(tables, section, " " + name + "\t", scanned);  // found as its normalised form
    }
    const std::vector<std::string> absent = {"", " ", "\t\n", "NOSUCH", "#", std::string(300, 'Q'),
                                             std::string("QZ7Y114R31C6\0X", 14)};
    for (const std::string& name : absent) EXPECT_EQ("", expect_same(tables, section, name, scanned));
  }
}

// The search that a section's first lookups make gives the scan's answer
// for every `stride`-th key and value of the section, each a little changed,
// and for names listed nowhere.
void expect_search_matches_scan(const ZORDEV_DDB_GRAMMAR_TABLES& tables, DWORD stride) {
  for (DWORD s = 0; s < kSections; ++s) {
    const Section section = section_at(s);
    std::vector<std::string> names = {"", "NOSUCH", std::string("QZ7Y114R31C6\0X", 14)};
    DWORD asked = 0;
    for (DWORD e = 0; e < tables.entry_count(section); ++e) {
      if (++asked % stride == 0) names.emplace_back(tables.key(section, e));
      for (std::string_view value : tables.values(section, e))
        if (++asked % stride == 0) names.emplace_back(value);
    }
    for (const std::string& listed : std::vector<std::string>(names))
      if (!listed.empty()) names.insert(names.end(), {listed + "0", listed.substr(1), " " + listed + "\t"});
    for (const std::string& name : names) {
      std::string scanned_name = name;
      std::string searched_name = name;
      EXPECT_EQ(zordev_ddb_testing::linear_reverse_lookup(tables, section, scanned_name),
                zordev_ddb_testing::searched_reverse_lookup(tables, section, searched_name))
          << "section " << s << ", name \"" << name << "\"";
    }
  }
}

TEST(DdbIndex, ShippedGrammarEveryValueKeyAndAbsentName) {
  const ZORDEV_DDB_GRAMMAR_TABLES& tables = zordev_ddb::grammar_tables();
  expect_index_matches_scan(tables, 23);
  expect_search_matches_scan(tables, 97);
  // The lower-case spelling of a listed name finds its key in both.
  EXPECT_EQ("QZ7Y114R31", expect_same(tables, Section::STRIP_SPEEDGRADE, " qz7y114r31i7 ",
                                      scanned_keys(tables, Section::STRIP_SPEEDGRADE)));
}

// ---------------------------------------------------------------- generated grammars

// A grammar image of the given sections, stored in the given entry order.
Bytes image_of(const std::vector<Entries>& sections) {
  return zordev_packed::with_check_value(zordev_packed::grammar_image(sections));
}

std::unique_ptr<ZORDEV_DDB_GRAMMAR_TABLES> load(const Bytes& image) {
  const zordev_packed::NamingBlob blob = zordev_packed::naming_blob(image);
  return zordev_ddb_testing::load_grammar_blob(blob.compressed.data(), DWORD(blob.compressed.size()), blob.length);
}

// Short names over a small alphabet, so that one name is often listed under
// several keys, keys are often prefixes of one another, and bytes above 0x7F
// sort after the letters.
std::string random_name(std::mt19937& random) {
  static const char kAlphabet[] = {'A', 'B', 'Z', '0', '_', '\xC3'};
  const int length = 1 + static_cast<int>(random() % 3);
  std::string name;
  for (int i = 0; i < length; ++i) name += kAlphabet[random() % sizeof kAlphabet];
  return name;
}

// Eight sections of unique keys in random order, each key with a list of
// distinct names.
std::vector<Entries> random_grammar(std::mt19937& random) {
  std::vector<Entries> sections(kSections);
  for (Entries& section : sections) {
    std::vector<std::string> keys;
    const int key_count = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < key_count; ++k) {
      const std::string key = random_name(random);
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      std::vector<std::string> values;
      const int value_count = 1 + static_cast<int>(random() % 12);
      for (int v = 0; v < value_count; ++v) {
        const std::string value = random_name(random);
        if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
      }
      section.emplace_back(key, values);
    }
  }
  return sections;
}

TEST(DdbIndex, GeneratedGrammarsWithSharedNamesAndUnsortedKeys) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const auto tables = load(image_of(random_grammar(random)));
    expect_index_matches_scan(*tables, 1);
    expect_search_matches_scan(*tables, 1);
    // Every name the alphabet can spell, listed or not.
    for (DWORD s = 0; s < kSections; ++s) {
      const Scanned scanned = scanned_keys(*tables, section_at(s));
      for (int n = 0; n < 64; ++n) expect_same(*tables, section_at(s), random_name(random), scanned);
    }
  }
}

// A section's index is built by its first reverse lookup. Threads that all
// start with fresh tables, each asking every section at once, get the
// scan's answers, and a forward lookup or a list read before any reverse
// lookup needs no index.
TEST(DdbIndex, FirstLookupsFromManyThreadsAgreeWithTheScan) {
  std::mt19937 random(20261218);
  const Bytes image = image_of(random_grammar(random));
  const auto scanned = load(image);
  std::vector<std::vector<std::pair<std::string, std::string>>> expected(kSections);  // name, key
  for (DWORD s = 0; s < kSections; ++s)
    for (int n = 0; n < 64; ++n) {
      std::string name = random_name(random);
      std::string copy = name;
      expected[s].emplace_back(name, zordev_ddb_testing::linear_reverse_lookup(*scanned, section_at(s), copy));
    }
  for (int round = 0; round < 10; ++round) {
    const auto tables = load(image);
    EXPECT_EQ(scanned->values(Section::FAMILY, 0), tables->values(Section::FAMILY, 0));
    std::string key(scanned->key(Section::STRIP_PACKAGE, 0));
    EXPECT_FALSE(tables->forward_lookup(Section::STRIP_PACKAGE, key).empty());
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (DWORD k = 0; k < kSections; ++k) {
          const DWORD s = (k + DWORD(t)) % kSections;  // each thread starts in another section
          for (const auto& [name, key] : expected[s]) {
            std::string copy = name;
            wrong[t] += tables->reverse_lookup(section_at(s), copy) != key;
          }
        }
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(8, 0), wrong) << "round " << round;
  }
}

// The case the index exists to get right: a name under several keys gives
// the smallest key byte-wise, wherever the blob stores it.
TEST(DdbIndex, NameUnderSeveralKeysGivesTheSmallestKey) {
  std::vector<Entries> sections(kSections, Entries{{"K", {"V"}}});
  // Stored neither first nor last.
  sections[3] = {{"ZZ", {"SHARED", "ONLY_ZZ"}},
                 {"AB", {"SHARED", "Y"}},
                 {"\xC3", {"SHARED"}},
                 {"ABC", {"X", "SHARED"}},
                 {"A", {"Y"}}};
  const auto tables = load(image_of(sections));
  const Scanned scanned = scanned_keys(*tables, Section::ZOR_FAMILY_PCF);
  EXPECT_EQ("AB", expect_same(*tables, Section::ZOR_FAMILY_PCF, "shared", scanned));
  EXPECT_EQ("A", expect_same(*tables, Section::ZOR_FAMILY_PCF, "Y", scanned));
  EXPECT_EQ("ABC", expect_same(*tables, Section::ZOR_FAMILY_PCF, "X", scanned));
  EXPECT_EQ("ZZ", expect_same(*tables, Section::ZOR_FAMILY_PCF, "ONLY_ZZ", scanned));
  EXPECT_EQ("", expect_same(*tables, Section::ZOR_FAMILY_PCF, "AB", scanned));
  EXPECT_EQ("K", expect_same(*tables, Section::FAMILY, "V", scanned_keys(*tables, Section::FAMILY)));
}

}  // namespace
