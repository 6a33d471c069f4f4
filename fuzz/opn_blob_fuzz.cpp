// Fuzz target: the OPN blob loader (load_opn_blob) and the lookups over a
// table that loaded. See naming_blob() for the mode byte.
#include <algorithm>
#include <memory>

#include "fuzz_support.h"
#include "zordev/zordev_ddb_mgr.h"

namespace {

// The first entries, one past the end, and the index of each entry's part:
// the smallest index holding that part, so never after the entry itself.
void look_up(const ZORDEV_DDB_OPN_TABLE& table) {
  const DWORD checked = std::min<DWORD>(table.size(), 64);
  for (DWORD index = 0; index < checked; ++index) {
    const int part = table.entry(index);
    const int first = table.index_of(part);
    if (first < 0 || DWORD(first) > index || table.entry(DWORD(first)) != part)
      zordev_fuzz::finding("an OPN entry's part has the wrong index");
  }
  if (table.entry(table.size()) != -1) zordev_fuzz::finding("an OPN entry past the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zordev_fuzz::NamingBlob blob = zordev_fuzz::naming_blob(zordev_fuzz::split_mode(data, size));
  std::unique_ptr<ZORDEV_DDB_OPN_TABLE> table;
  if (!zordev_fuzz::run_rejecting([&] {
        table = zordev_ddb_testing::load_opn_blob(blob.compressed.data(), static_cast<DWORD>(blob.compressed.size()),
                                                  blob.length);
      }))
    return 0;
  zordev_fuzz::must_not_report("a lookup in a loaded OPN table", [&] { look_up(*table); });
  return 0;
}
