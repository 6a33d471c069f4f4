// Internal: what the rooms of the naming data share — the report file name,
// the frame of both blobs, where a grammar name lies, its hash and the walk
// over an entry's list. The blob room (zordev_ddb_mgr_blob.cpp) inflates and
// verifies a blob; the grammar is loaded in zordev_ddb_mgr_grammar_load.cpp
// and looked up in zordev_ddb_mgr_grammar_lookup.cpp; the OPN table is
// decoded in zordev_ddb_mgr_opn.cpp; the process-wide tables live in
// zordev_ddb_mgr.cpp.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "zordev/host/host_types.h"
#include "zordev/zordev_ddb_mgr.h"

// A name of the grammar: where the inflated blob holds it, without its
// terminator.
struct ZORDEV_DDB_NAME {
  DWORD offset;
  DWORD length;
};

struct ZORDEV_DDB_SECTION {
  struct Entry {
    ZORDEV_DDB_NAME key;
    DWORD value_count;
    // Where its first value starts, after the key's terminator; the others
    // follow it, each after a terminator.
    DWORD list() const { return key.offset + key.length + 1; }
  };
  std::vector<Entry> entries;  // in key order
  bool stored_in_key_order = true;  // the blob holds the entries in this order
};

// The reverse-lookup index of one section, built by the first lookup that
// needs it once the first few have searched: most processes ask one or two
// questions of one section, and hashing every name of all eight sections
// would cost more than the load.
struct ZORDEV_DDB_SECTION_INDEX {
  // Lookups answered so far; the first few search the section's bytes,
  // which costs less than building the index (a one-question process such as
  // `zordev name full-name`: bench/cli, and BM_ReverseLookupFirst).
  std::atomic<DWORD> lookups{0};
  std::once_flag built;
  // Open addressing with linear probing, a power of two in size: every
  // distinct name at its occurrence under the smallest key. Eight bytes a
  // slot, as the first lookup writes them all: a name is found again from
  // where it starts, up to its terminator.
  struct Slot {
    DWORD start;  // where the blob holds the name, + 1; 0 marks an empty slot
    DWORD entry;  // the position of the entry whose list holds it
  };
  std::vector<Slot> slots;
};

namespace zordev::ddb {

// Every room of the naming data reports as one subsystem.
inline constexpr const char* kFile = "zordev_ddb_mgr";

// Both blobs, inflated: the magic "ZORDEV_DDB", the content, the check value.
inline constexpr DWORD kMagicLength = 10;
inline constexpr DWORD kCheckLength = 4;
inline constexpr DWORD kSectionCount = DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX);

// The condition texts of a blob's inflation checks.
struct BlobTexts {
  const char* uncompress;
  const char* length;
};
inline constexpr BlobTexts kGrammarTexts{
    "zlib_uncompress(data, &data_size, ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH) == ZLIB_OK",
    "data_size == ZORDDB_GRAMMAR_LENGTH"};
inline constexpr BlobTexts kOpnTexts{
    "zlib_uncompress(data, &data_size, ZORDDB_OPN_DATA, ZORDDB_OPN_CMP_LENGTH) == ZLIB_OK",
    "data_size == ZORDDB_OPN_LENGTH"};

// Inflates a blob, checks its length, magic and check value, and returns the
// bytes (check value included). Every failed check is reported.
ZORDEV_DDB_BYTES inflate_verified(const BYTE* blob, DWORD cmp_length, DWORD length, const BlobTexts& texts);

using Entry = ZORDEV_DDB_SECTION::Entry;
using Slot = ZORDEV_DDB_SECTION_INDEX::Slot;

inline std::string_view view(const ZORDEV_DDB_BYTES& names, ZORDEV_DDB_NAME name) {
  return {reinterpret_cast<const char*>(names.data()) + name.offset, name.length};
}

inline QWORD load_word(const char* at, size_t count) {
  QWORD word = 0;
  std::memcpy(&word, at, count);
  return word;
}

// The high and low halves of the full product, folded: one multiplication
// mixes every bit of both words.
inline QWORD folded_product(QWORD a, QWORD b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<QWORD>(product) ^ static_cast<QWORD>(product >> 64);
}

// A hash of a name from its first and last words (overlapping when it is
// shorter than sixteen bytes) and any words between: names are mostly 8 to
// 15 bytes, where a library hash's byte loop and call cost more than the
// set it serves (BM_GrammarPaired <= 1.3). The load's key set and the
// lookup's index both hash with it.
inline DWORD hash_of(std::string_view text) {
  const char* at = text.data();
  const size_t size = text.size();
  QWORD first = 0;
  QWORD last = 0;
  if (size >= 8) {
    first = load_word(at, 8);
    last = load_word(at + size - 8, 8);
    for (size_t middle = 8; middle + 8 < size; middle += 8)
      first = folded_product(first ^ load_word(at + middle, 8), 0x9E3779B97F4A7C15ull);
  } else if (size >= 4) {
    first = load_word(at, 4);
    last = load_word(at + size - 4, 4);
  } else if (size > 0) {
    first = QWORD(BYTE(at[0])) | QWORD(BYTE(at[size / 2])) << 8 | QWORD(BYTE(at[size - 1])) << 16;
  }
  return static_cast<DWORD>(folded_product(first ^ 0xA0761D6478BD642Full, last ^ 0xE7037ED1A0B428DBull ^ size));
}

// Calls `visit` with each value of the entry's list in stored order until it
// returns true; true when it did. Loading proved the list: value_count
// non-empty names from `list()` on, each ended by a zero byte.
template <typename Visit>
bool any_value(const ZORDEV_DDB_BYTES& names, const Entry& entry, Visit visit) {
  DWORD offset = entry.list();
  for (DWORD n = 0; n < entry.value_count; ++n) {
    const void* zero = std::memchr(names.data() + offset, 0, names.size() - offset);
    const DWORD length = static_cast<DWORD>(static_cast<const BYTE*>(zero) - names.data()) - offset;
    if (visit(ZORDEV_DDB_NAME{offset, length})) return true;
    offset += length + 1;
  }
  return false;
}

}  // namespace zordev::ddb
