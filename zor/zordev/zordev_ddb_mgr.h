// Internal: the embedded naming data (grammar and OPN table), its loaders and
// lookups. Only the grammar manager and ZORDEV_MGR call this; nothing here is
// exported: the tests, benchmarks and fuzzers, which load blobs of their own,
// link the library's objects (zordev_internal).
//
// Both blobs are zlib streams. Inflated, each starts with the ten bytes
// "ZORDEV_DDB" and ends with a four-byte check value: the CRC-32/BZIP2 of every
// byte before it, least significant byte first.
//   Grammar: eight sections back to back. A section is one or more entries and
//   a zero byte; an entry is a key, one or more values (each a non-empty string
//   and a zero byte) and a zero byte ending the values.
//   OPN table: a little-endian 32-bit entry count, then one part number per
//   entry as a base-128 varint (seven bits a byte, low bits first, bit 7 set
//   on every byte but the last; at most five bytes, at most 0xFFFFFFFF).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zordev/host/host_types.h"

enum class ZORDEV_DDB_GRAMMAR_ENUM : DWORD {
  STRIP_SPEEDGRADE = 0,  // package name -> ordering part numbers
  STRIP_PACKAGE = 1,     // programmer name -> package names
  ZOR_PART_PCF = 2,      // part pcf name -> programmer names
  ZOR_FAMILY_PCF = 3,    // family pcf name -> programmer names
  DEV_PART_PCF = 4,      // part pcf name -> device names
  DEV_FAMILY_PCF = 5,    // family pcf name -> device names
  PCF_FAMILY_PCF = 6,    // family pcf name -> part pcf names
  FAMILY = 7,            // family name -> part pcf names
  MAX = 8,
};

// The allocator of an inflated blob: its bytes are left as allocated rather
// than zero-filled, as the inflation writes every byte that is read after
// it (a zero fill of the grammar costs a few percent of its load).
template <typename T>
struct ZORDEV_DDB_UNFILLED_ALLOCATOR : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = ZORDEV_DDB_UNFILLED_ALLOCATOR<U>;
  };
  ZORDEV_DDB_UNFILLED_ALLOCATOR() = default;
  // Implicit, as the copies an allocator's rebinding makes are.
  template <typename U>
  ZORDEV_DDB_UNFILLED_ALLOCATOR(const ZORDEV_DDB_UNFILLED_ALLOCATOR<U>&) noexcept {}  // NOLINT
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using ZORDEV_DDB_BYTES = std::vector<BYTE, ZORDEV_DDB_UNFILLED_ALLOCATOR<BYTE>>;

class ZORDEV_DDB_GRAMMAR_TABLES;
struct ZORDEV_DDB_SECTION;        // one loaded section (zordev_ddb_mgr_internal.h)
struct ZORDEV_DDB_SECTION_INDEX;  // its reverse-lookup index, built on demand

namespace zordev_ddb_testing {
// The reverse lookup as a plain scan: every entry in key order, every value
// of its list, until one equals the normalised name. The reference that the
// indexed lookup must agree with (tests, benchmarks).
std::string linear_reverse_lookup(const ZORDEV_DDB_GRAMMAR_TABLES& tables,
                                             ZORDEV_DDB_GRAMMAR_ENUM section, std::string& name);
// The reverse lookup as the first lookups of a section make it, by a search
// of the section's bytes; it must agree with the plain scan (tests).
std::string searched_reverse_lookup(const ZORDEV_DDB_GRAMMAR_TABLES& tables,
                                               ZORDEV_DDB_GRAMMAR_ENUM section, std::string& name);
}  // namespace zordev_ddb_testing

// The eight sections of a loaded grammar. Read-only once loaded.
//
// The names stay in the inflated blob, each where the blob stores it with its
// zero terminator; a section holds its entries in byte-wise key order
// (unsigned bytes, a proper prefix first) and its values in stored order,
// each list contiguous. A hash index per section maps every listed name to
// its occurrence under the smallest key, so that a reverse lookup gives
// exactly what the scan over the entries in key order gives, without the
// scan. The first few reverse lookups in a section search its bytes, the next
// builds that section's index (once, thread-safe); loading only verifies and
// lays out the tables.
class ZORDEV_DDB_GRAMMAR_TABLES {
 public:
  // Decodes and verifies a grammar blob of `cmp_length` compressed bytes that
  // must inflate to exactly `length` bytes. Every failed check is reported.
  ZORDEV_DDB_GRAMMAR_TABLES(const BYTE* blob, DWORD cmp_length, DWORD length);
  ~ZORDEV_DDB_GRAMMAR_TABLES();
  ZORDEV_DDB_GRAMMAR_TABLES(const ZORDEV_DDB_GRAMMAR_TABLES&) = delete;
  ZORDEV_DDB_GRAMMAR_TABLES& operator=(const ZORDEV_DDB_GRAMMAR_TABLES&) = delete;

  // The key of the first entry, in key order, whose list holds the normalised
  // name; "" when none does. `name` is normalised in place (trimmed, upper
  // case). A section not below MAX is reported.
  std::string reverse_lookup(ZORDEV_DDB_GRAMMAR_ENUM section, std::string& name) const;
  // A copy of the list under the normalised key; empty when the key is absent.
  std::vector<std::string> forward_lookup(ZORDEV_DDB_GRAMMAR_ENUM section, std::string& key) const;

  // Read access in key order, for checks and tools. A section not below MAX
  // or an entry not below entry_count is reported.
  DWORD entry_count(ZORDEV_DDB_GRAMMAR_ENUM section) const;
  std::string_view key(ZORDEV_DDB_GRAMMAR_ENUM section, DWORD entry) const;
  // The entry's list in stored order; the views point into the tables.
  std::vector<std::string_view> values(ZORDEV_DDB_GRAMMAR_ENUM section, DWORD entry) const;

 private:
  const ZORDEV_DDB_SECTION& section(ZORDEV_DDB_GRAMMAR_ENUM section) const;
  const ZORDEV_DDB_SECTION_INDEX& reverse_index(ZORDEV_DDB_GRAMMAR_ENUM section) const;
  // The reverse lookup of a normalised name by walking the lists in key order.
  std::string scanned_lookup(const ZORDEV_DDB_SECTION& mapping, const std::string& name) const;
  // The same answer by a search of the section's bytes for the name.
  std::string searched_lookup(const ZORDEV_DDB_SECTION& mapping, const std::string& name) const;

  friend std::string zordev_ddb_testing::linear_reverse_lookup(const ZORDEV_DDB_GRAMMAR_TABLES&,
                                                               ZORDEV_DDB_GRAMMAR_ENUM, std::string&);
  friend std::string zordev_ddb_testing::searched_reverse_lookup(const ZORDEV_DDB_GRAMMAR_TABLES&,
                                                                 ZORDEV_DDB_GRAMMAR_ENUM, std::string&);

  ZORDEV_DDB_BYTES m_names;  // the inflated blob
  std::unique_ptr<ZORDEV_DDB_SECTION[]> m_sections;
  std::unique_ptr<ZORDEV_DDB_SECTION_INDEX[]> m_indexes;
};

// The OPN table: OPN enumeration -> part number of the device catalogue.
class ZORDEV_DDB_OPN_TABLE {
 public:
  // Decodes and verifies an OPN blob, as for the grammar.
  ZORDEV_DDB_OPN_TABLE(const BYTE* blob, DWORD cmp_length, DWORD length);

  // M_MAP[index], or -1 when index is not below the number of entries.
  int entry(DWORD index) const;
  // The smallest index whose entry equals part, or -1.
  int index_of(int part) const;
  DWORD size() const;

 private:
  std::unique_ptr<std::vector<DWORD>> M_MAP;
};

// The process-wide tables of the embedded blobs, loaded on first use
// (thread-safe) and kept until the library is unloaded.
namespace zordev_ddb {

const ZORDEV_DDB_GRAMMAR_TABLES& grammar_tables();
const ZORDEV_DDB_OPN_TABLE& opn_table();

std::string reverse_lookup(ZORDEV_DDB_GRAMMAR_ENUM section, std::string& name);
std::vector<std::string> forward_lookup(ZORDEV_DDB_GRAMMAR_ENUM section, std::string& key);
int opn_entry(DWORD index);
int opn_index(int part);

// Trims leading and trailing white space and upper-cases, in place.
void normalise(std::string& name);

}  // namespace zordev_ddb

// Test and fuzzing entry points: load an arbitrary blob into an owned table.
// A claimed inflated length of 16 MiB or more is refused before anything is
// allocated ("length < 0x01000000").
namespace zordev_ddb_testing {

std::unique_ptr<ZORDEV_DDB_GRAMMAR_TABLES> load_grammar_blob(const BYTE* blob, DWORD cmp_length,
                                                                       DWORD expected_length);
std::unique_ptr<ZORDEV_DDB_OPN_TABLE> load_opn_blob(const BYTE* blob, DWORD cmp_length,
                                                              DWORD expected_length);
// How many times the embedded blobs have been decoded in this process.
int embedded_load_count();

}  // namespace zordev_ddb_testing
