// Fuzz target: the grammar blob loader (load_grammar_blob) and the lookups
// over a grammar that loaded. See naming_blob() for the mode byte.
#include <algorithm>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "zordev/zordev_ddb_mgr.h"

namespace {

// Upper case, digits, "_" and "-" only: what a lookup's normalising keeps
// as it is.
bool is_normalised(std::string_view name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

// The first entries of every section: the forward lookup of a normalised key
// gives its list back, and the indexed reverse lookup of each value agrees
// with the plain scan.
void look_up(const ZORDEV_DDB_GRAMMAR_TABLES& tables) {
  for (DWORD s = 0; s < DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX); ++s) {
    const auto section = static_cast<ZORDEV_DDB_GRAMMAR_ENUM>(s);
    const DWORD entries = std::min<DWORD>(tables.entry_count(section), 8);
    for (DWORD entry = 0; entry < entries; ++entry) {
      const std::string_view key = tables.key(section, entry);
      const std::vector<std::string_view> values = tables.values(section, entry);
      std::string name(key);
      if (is_normalised(key)) {
        const std::vector<std::string> listed = tables.forward_lookup(section, name);
        if (!std::equal(listed.begin(), listed.end(), values.begin(), values.end()))
          zordev_fuzz::finding("a forward lookup lost its list");
      }
      for (const std::string_view value : values) {
        std::string indexed(value);
        std::string scanned(value);
        if (tables.reverse_lookup(section, indexed) !=
            zordev_ddb_testing::linear_reverse_lookup(tables, section, scanned))
          zordev_fuzz::finding("the indexed reverse lookup disagrees with the scan");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zordev_fuzz::NamingBlob blob = zordev_fuzz::naming_blob(zordev_fuzz::split_mode(data, size));
  std::unique_ptr<ZORDEV_DDB_GRAMMAR_TABLES> tables;
  if (!zordev_fuzz::run_rejecting([&] {
        tables = zordev_ddb_testing::load_grammar_blob(blob.compressed.data(),
                                                       static_cast<DWORD>(blob.compressed.size()), blob.length);
      }))
    return 0;
  zordev_fuzz::must_not_report("a lookup in a loaded grammar", [&] { look_up(*tables); });
  return 0;
}
