// What the benchmarks share: the built databases, the floors' plain file
// read, the scaled grammars and the reference algorithms that the indexed
// lookups are measured against.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_ddb_mgr.h"

namespace zordev_bench {

// A file of the built device-database directory (share/zordev/programmer).
std::string database_file(const char* name);

// The whole file, with nothing but its size query, one open and one read.
std::vector<BYTE> read_whole_file(const std::string& path);

// A grammar blob of `factor` times the shipped grammar: every entry of every
// section once as shipped and once more per further copy, each name of copy k
// given the suffix "_k". Entries are stored in key order, as the generator
// stores the shipped grammar.
struct ScaledGrammar {
  std::vector<BYTE> blob;  // compressed
  DWORD length;            // inflated
};
const ScaledGrammar& scaled_grammar(int factor);

// The last value of the last entry of a section, in key order: the name the
// scan reaches last.
std::string last_value(const ZORDEV_DDB_GRAMMAR_TABLES& tables, ZORDEV_DDB_GRAMMAR_ENUM section);

// A device-database directory whose compiled flash database holds `factor`
// times the shipped records: the Flash Info CSV the build compiles, its record
// rows repeated, compiled by the library's generator into the bench's scratch
// directory. Made once per factor.
const std::string& scaled_flash_dir(int factor);

// The part the catalogue numbers last, and its name.
int last_part();

// get_possible_full_name as the walk over the parts that the naming data
// describes, its conversions made with the plain reverse-lookup scan; the
// upper-cased name of the first part that answers, or "".
std::string linear_full_name(std::string name);

// get_opn_from_hash as the walk over the parts: one digest per part tried.
std::string scanned_opn_from_hash(QWORD hash);

}  // namespace zordev_bench
