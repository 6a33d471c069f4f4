// The embedded naming data's process-wide tables, loaded on first use, and
// the lookups the grammar manager and ZORDEV_MGR make of them; the entry
// points of the tests and fuzzers.
#include "zordev/zordev_ddb_mgr.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "zordev/host/host_gen.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_ddb_mgr_internal.h"
#include "zordev_ddb_data.h"

namespace {

using zordev::ddb::kFile;

constexpr DWORD kMaxTestLength = 0x01000000;

std::atomic<int> g_embedded_loads{0};

// Process-wide tables. Grammar first, then the OPN table, at unload.
struct ProcessTables {
  std::once_flag grammar_once;
  std::once_flag opn_once;
  std::unique_ptr<ZORDEV_DDB_GRAMMAR_TABLES> grammar;
  std::unique_ptr<ZORDEV_DDB_OPN_TABLE> opn;

  ~ProcessTables() {
    grammar.reset();
    opn.reset();
  }
};

ProcessTables& process_tables() {
  static ProcessTables tables;
  return tables;
}

}  // namespace

namespace zordev_ddb {

void normalise(std::string& name) {
  name = gen_remove_leading_and_trailing_white_spaces(name);
  stl_toupper(name);
}

// A load that reports leaves the pointer null, so the next call tries again.
const ZORDEV_DDB_GRAMMAR_TABLES& grammar_tables() {
  ProcessTables& tables = process_tables();
  std::call_once(tables.grammar_once, [&tables] {
    tables.grammar = std::make_unique<ZORDEV_DDB_GRAMMAR_TABLES>(ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH,
                                                                 ZORDDB_GRAMMAR_LENGTH);
    ++g_embedded_loads;
  });
  const ZORDEV_DDB_GRAMMAR_TABLES* mgr = tables.grammar.get();
  ZORDEV_CHECK(kFile, mgr != nullptr, "mgr != NULL");
  return *mgr;
}

const ZORDEV_DDB_OPN_TABLE& opn_table() {
  ProcessTables& tables = process_tables();
  std::call_once(tables.opn_once, [&tables] {
    tables.opn = std::make_unique<ZORDEV_DDB_OPN_TABLE>(ZORDDB_OPN_DATA, ZORDDB_OPN_CMP_LENGTH, ZORDDB_OPN_LENGTH);
    ++g_embedded_loads;
  });
  const ZORDEV_DDB_OPN_TABLE* mgr = tables.opn.get();
  ZORDEV_CHECK(kFile, mgr != nullptr, "mgr != NULL");
  return *mgr;
}

std::string reverse_lookup(ZORDEV_DDB_GRAMMAR_ENUM section, std::string& name) {
  return grammar_tables().reverse_lookup(section, name);
}

std::vector<std::string> forward_lookup(ZORDEV_DDB_GRAMMAR_ENUM section, std::string& key) {
  return grammar_tables().forward_lookup(section, key);
}

int opn_entry(DWORD index) { return opn_table().entry(index); }

int opn_index(int part) { return opn_table().index_of(part); }

}  // namespace zordev_ddb

// ---------------------------------------------------------------- testing

namespace zordev_ddb_testing {

std::unique_ptr<ZORDEV_DDB_GRAMMAR_TABLES> load_grammar_blob(const BYTE* blob, DWORD cmp_length,
                                                            DWORD expected_length) {
  ZORDEV_CHECK(kFile, expected_length < kMaxTestLength, "length < 0x01000000");
  return std::make_unique<ZORDEV_DDB_GRAMMAR_TABLES>(blob, cmp_length, expected_length);
}

std::unique_ptr<ZORDEV_DDB_OPN_TABLE> load_opn_blob(const BYTE* blob, DWORD cmp_length, DWORD expected_length) {
  ZORDEV_CHECK(kFile, expected_length < kMaxTestLength, "length < 0x01000000");
  return std::make_unique<ZORDEV_DDB_OPN_TABLE>(blob, cmp_length, expected_length);
}

int embedded_load_count() { return g_embedded_loads.load(); }

std::string linear_reverse_lookup(const ZORDEV_DDB_GRAMMAR_TABLES& tables, ZORDEV_DDB_GRAMMAR_ENUM type,
                                  std::string& name) {
  zordev_ddb::normalise(name);
  return tables.scanned_lookup(tables.section(type), name);
}

std::string searched_reverse_lookup(const ZORDEV_DDB_GRAMMAR_TABLES& tables, ZORDEV_DDB_GRAMMAR_ENUM type,
                                    std::string& name) {
  zordev_ddb::normalise(name);
  return tables.searched_lookup(tables.section(type), name);
}

}  // namespace zordev_ddb_testing
