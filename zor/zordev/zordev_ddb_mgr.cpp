// The embedded naming data: decoding and verifying the grammar and OPN blobs,
// the process-wide tables and their lookups.
#include "zordev/zordev_ddb_mgr.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev_ddb_data.h"

namespace {

constexpr const char* kFile = "zordev_ddb_mgr";
constexpr DWORD kMagicLength = 10;
constexpr DWORD kCheckLength = 4;
constexpr DWORD kOpnCountOffset = kMagicLength;
constexpr DWORD kOpnFirstEntry = kMagicLength + 4;
constexpr DWORD kSlack = 100;  // room beyond the expected length, so a longer stream is seen as such
constexpr DWORD kMaxTestLength = 0x01000000;
constexpr DWORD kSectionCount = DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX);

std::atomic<int> g_embedded_loads{0};

// The condition texts of the two blobs' inflation checks.
struct BlobTexts {
  const char* uncompress;
  const char* length;
};

constexpr BlobTexts kGrammarTexts{
    "zlib_uncompress(data, &data_size, ZORDDB_GRAMMAR_DATA, ZORDDB_GRAMMAR_CMP_LENGTH) == ZLIB_OK",
    "data_size == ZORDDB_GRAMMAR_LENGTH"};
constexpr BlobTexts kOpnTexts{"zlib_uncompress(data, &data_size, ZORDDB_OPN_DATA, ZORDDB_OPN_CMP_LENGTH) == ZLIB_OK",
                              "data_size == ZORDDB_OPN_LENGTH"};

using zordev::byte_stream::Reader;

// The naming data's checks of a read past its end.
constexpr const char* kInside = "index < data_size";

// A reader of the inflated naming data up to `end`.
Reader reader_of(const ZORDEV_DDB_BYTES& data, DWORD end) { return Reader(data.data(), end, kFile); }

// The most a deflate stream can inflate to per compressed byte.
constexpr QWORD kMostInflatedPerByte = 1032;

// Maps the whole pages of a fresh buffer that inflating `cmp_length` bytes
// can write, in one system call where Linux can: the first write of each
// page is otherwise a fault of its own, some 2 us apiece here, and the
// grammar's buffer spans over a hundred pages (bench/cli). A kernel that
// cannot leaves the pages to fault as they are written.
void map_pages_of(ZORDEV_DDB_BYTES& buffer, DWORD cmp_length) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const QWORD writable = std::min<QWORD>(buffer.size(), kMostInflatedPerByte * cmp_length);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + writable) & ~(page - 1);
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)buffer;
  (void)cmp_length;
#endif
}

// Inflates a blob, checks its length, magic and check value, and returns the
// bytes (check value included).
ZORDEV_DDB_BYTES inflate_verified(const BYTE* blob, DWORD cmp_length, DWORD length, const BlobTexts& texts) {
  ZORDEV_DDB_BYTES data(QWORD(length) + kSlack);
  map_pages_of(data, cmp_length);
  DWORD data_size = static_cast<DWORD>(data.size());
  ZORDEV_CHECK(kFile, zlib_uncompress(data.data(), &data_size, blob, cmp_length) == ZLIB_OK, texts.uncompress);
  ZORDEV_CHECK(kFile, data_size == length, texts.length);
  // Our own guard: the magic and the check value must both fit.
  ZORDEV_CHECK(kFile, data_size >= kMagicLength + kCheckLength, "data_size >= 14");
  data.resize(data_size);
  ZORDEV_CHECK(kFile, std::memcmp(data.data(), "ZORDEV_DDB", kMagicLength) == 0,
               "memcmp(data, \"ZORDEV_DDB\", 10) == 0");
  const DWORD covered = data_size - kCheckLength;
  const DWORD crc32 =
      ~ZOR_COMMON::msb_calculate_crc32(data.data(), 0, covered * 8, 0xFFFFFFFFu, 0x04C11DB7u, true);
  ZORDEV_CHECK(kFile, BYTE(crc32) == data[data_size - 4], "BYTE(crc32) == data[data_size-4]");
  ZORDEV_CHECK(kFile, BYTE(crc32 >> 8) == data[data_size - 3], "BYTE(crc32 >> 8) == data[data_size-3]");
  ZORDEV_CHECK(kFile, BYTE(crc32 >> 16) == data[data_size - 2], "BYTE(crc32 >> 16) == data[data_size-2]");
  ZORDEV_CHECK(kFile, BYTE(crc32 >> 24) == data[data_size - 1], "BYTE(crc32 >> 24) == data[data_size-1]");
  return data;
}

}  // namespace

// ---------------------------------------------------------------- grammar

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

namespace {

using Entry = ZORDEV_DDB_SECTION::Entry;
using Slot = ZORDEV_DDB_SECTION_INDEX::Slot;

std::string_view view(const ZORDEV_DDB_BYTES& names, ZORDEV_DDB_NAME name) {
  return {reinterpret_cast<const char*>(names.data()) + name.offset, name.length};
}

QWORD load_word(const char* at, size_t count) {
  QWORD word = 0;
  std::memcpy(&word, at, count);
  return word;
}

// The high and low halves of the full product, folded: one multiplication
// mixes every bit of both words.
QWORD folded_product(QWORD a, QWORD b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<QWORD>(product) ^ static_cast<QWORD>(product >> 64);
}

// A hash of a name from its first and last words (overlapping when it is
// shorter than sixteen bytes) and any words between: names are mostly 8 to
// 15 bytes, where a library hash's byte loop and call cost more than the
// set it serves (BM_GrammarPaired <= 1.3).
DWORD hash_of(std::string_view text) {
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

// a < b as unsigned bytes, a proper prefix first: a word at a time, where a
// library comparison of ten-byte keys costs more to call than to run
// (BM_GrammarPaired <= 1.3).
bool precedes(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t at = 0;
  for (; at + 8 <= common; at += 8) {
    QWORD left = load_word(a.data() + at, 8);
    QWORD right = load_word(b.data() + at, 8);
    if (left == right) continue;
    if constexpr (std::endian::native == std::endian::little) {
      left = __builtin_bswap64(left);
      right = __builtin_bswap64(right);
    }
    return left < right;
  }
  for (; at < common; ++at)
    if (a[at] != b[at]) return BYTE(a[at]) < BYTE(b[at]);
  return a.size() < b.size();
}

DWORD power_of_two_above(QWORD count) {
  DWORD size = 2;
  while (size < count) size *= 2;
  return size;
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

// A set of numbered names used while a section loads: each slot keeps the
// name's hash beside its number, so growing never hashes a name again. The
// load stays at most one half. Small when cleared, as most lists are short.
// Written by hand in place of a standard hash set for the proofs of unique
// names at load: BM_GrammarPaired <= 1.3.
class NumberSet {
 public:
  NumberSet() : m_slots(kFirstSize, 0) {}

  // The slot that holds a name for which `same(number)` holds, or the empty
  // slot where such a name goes.
  template <typename Same>
  QWORD& find(DWORD hash, Same same) {
    const DWORD mask = static_cast<DWORD>(m_slots.size()) - 1;
    for (DWORD at = hash & mask;; at = (at + 1) & mask) {
      QWORD& slot = m_slots[at];
      if (slot == 0 || (hash_in(slot) == hash && same(number_in(slot)))) return slot;
    }
  }
  // Fills an empty slot that find() returned; slot references die here.
  void insert(QWORD& slot, DWORD hash, DWORD number) {
    slot = (QWORD(hash) << 32) | (QWORD(number) + 1);
    if (++m_used * 2 > m_slots.size()) grow();
  }
  static bool empty(QWORD slot) { return slot == 0; }

  void clear() {
    if (m_slots.size() == kFirstSize)
      std::fill(m_slots.begin(), m_slots.end(), 0);
    else
      m_slots.assign(kFirstSize, 0);
    m_used = 0;
  }

 private:
  static constexpr size_t kFirstSize = 16;
  static DWORD hash_in(QWORD slot) { return static_cast<DWORD>(slot >> 32); }
  static DWORD number_in(QWORD slot) { return static_cast<DWORD>(slot) - 1; }

  void grow() {
    std::vector<QWORD> old(m_slots.size() * 2, 0);
    old.swap(m_slots);
    const DWORD mask = static_cast<DWORD>(m_slots.size()) - 1;
    for (QWORD slot : old) {
      if (slot == 0) continue;
      DWORD at = hash_in(slot) & mask;
      while (m_slots[at] != 0) at = (at + 1) & mask;
      m_slots[at] = slot;
    }
  }

  std::vector<QWORD> m_slots;
  DWORD m_used = 0;
};

// A name's print: its last eight bytes, those before it cleared when it is
// shorter, and its length. Equal for equal names, and different for most
// names of one list, which mostly differ in their last characters (grades,
// packages). The eight bytes before a terminator lie inside the blob: no
// string starts before offset 8.
[[gnu::always_inline]] inline QWORD print_of(const BYTE* blob, ZORDEV_DDB_NAME name) {
  const BYTE* const end = blob + name.offset + name.length;
  QWORD word = 0;
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(&word, end - 8, 8);
  else
    for (DWORD at = 0; at < 8; ++at) word |= QWORD(end[at - 8]) << (8 * at);
  if (name.length < 8) word >>= 8 * (8 - name.length);
  return word + name.length;
}

// The strings of the grammar one after the other: `index` is where the next
// one starts, and the zeros are those from there on. Each read keeps the
// checks, and their order, of a walk over the bytes. Inline, as the reads
// run once per string and the loader keeps the reader in registers
// (BM_GrammarPaired <= 1.3).
class StringReader {
 public:
  StringReader(const Reader& in, DWORD index) : m_zeros(in, index), m_index(index) {
    ZORDEV_CHECK(kFile, index >= 8, "index >= 8");
  }

  [[gnu::always_inline]] bool at_end() const { return m_index >= m_zeros.size(); }
  // Whether a terminator (a zero byte) starts here; not at the end.
  [[gnu::always_inline]] bool at_zero() { return m_zeros.next() == m_index; }

  // A non-empty string and its terminator, with a byte after them.
  [[gnu::always_inline]] ZORDEV_DDB_NAME read_string() {
    ZORDEV_CHECK(kFile, !at_end(), "index < data_size");
    const DWORD end = m_zeros.next();
    ZORDEV_CHECK(kFile, end != m_index, "data[index] != 0");
    ZORDEV_CHECK(kFile, end < m_zeros.size(), "index < data_size && data[index] == 0");
    const ZORDEV_DDB_NAME name{m_index, end - m_index};
    take_zero(end);
    return name;
  }
  // The next value of a list into `name`, as read_string() reads it, with
  // its print; false, and nothing read, at the list's terminator.
  [[gnu::always_inline]] bool read_value(ZORDEV_DDB_NAME& name, QWORD& print) {
    const DWORD end = m_zeros.next();
    if (end == m_index) return false;
    // One comparison proves both checks of a value with a byte after its
    // terminator, as every value of a sound blob has.
    if (QWORD(end) + 1 >= m_zeros.size()) [[unlikely]] {
      ZORDEV_CHECK(kFile, end < m_zeros.size(), "index < data_size && data[index] == 0");
      ZORDEV_CHECK(kFile, QWORD(end) + 1 < m_zeros.size(), "index < data_size");
    }
    name = {m_index, end - m_index};
    print = print_of(m_zeros.data(), name);
    m_zeros.take();
    m_index = end + 1;
    return true;
  }
  // The terminator here (an entry's or a section's), with a byte after it.
  [[gnu::always_inline]] void read_terminator() {
    ZORDEV_CHECK(kFile, !at_end() && at_zero(), "index < data_size && data[index] == 0");
    take_zero(m_index);
  }
  // A section's terminator where one is; the end may follow it.
  [[gnu::always_inline]] bool read_section_end() {
    if (!at_zero()) return false;
    m_zeros.take();
    ++m_index;
    return true;
  }

 private:
  [[gnu::always_inline]] void take_zero(DWORD at) {
    m_zeros.take();
    m_index = at + 1;
    ZORDEV_CHECK(kFile, !at_end(), "index < data_size");
  }

  Reader::Zeros m_zeros;
  DWORD m_index;
};

// Builds one section while its entries are parsed, checking what the format
// forbids at the point where the entry's reader meets it: a value repeated in
// its list, a key repeated in the section. A value is proved new by its
// print's bit in a filter of its list, names being compared only where the
// bit was set; the generator stores keys in ascending order, so a key is
// proved new by one comparison with the previous key, a hash set taking over
// for keys out of order. Only the entries are kept: a list is found again
// from where it starts.
class SectionBuilder {
 public:
  explicit SectionBuilder(const ZORDEV_DDB_BYTES& names) : m_names(names) {}

  // One entry: its key, its values, the list's terminator. The list's count
  // and print bits stay in registers while it is read.
  void read_entry(StringReader& in) {
    const ZORDEV_DDB_NAME key = in.read_string();
    // Stored before the list is read, so that only the count lives through
    // its loop.
    m_entries.push_back({key, 0});
    DWORD count = 0;
    QWORD prints_seen = 0;
    ZORDEV_DDB_NAME name;
    for (QWORD print; in.read_value(name, print); ++count) check_new_value(name, print, count, prints_seen);
    ZORDEV_CHECK(kFile, count, "contents.size()");
    m_entries.back().value_count = count;
    ZORDEV_CHECK(kFile, !key_seen_before(static_cast<DWORD>(m_entries.size()) - 1), "map->find(key) == map->end()");
    in.read_terminator();
  }

  // The section's entries in key order, no spare capacity kept; the builder
  // starts the next section, its buffers' capacity kept.
  ZORDEV_DDB_SECTION finish() {
    if (!m_keys_ascending) sort_entries();
    ZORDEV_DDB_SECTION section;
    section.entries.assign(m_entries.begin(), m_entries.end());
    section.stored_in_key_order = m_keys_ascending;
    m_entries.clear();
    m_keys_ascending = true;
    m_keys.clear();
    return section;
  }

 private:
  // Lists up to this long are searched by comparison.
  static constexpr DWORD kShortList = 32;

  // A short list keeps its names in a fixed array and a bit per print in a
  // word: a name whose bit no earlier name of the list set is new without
  // more ado; the rare shared bit and the long list leave the loop
  // (BM_GrammarPaired <= 1.3).
  [[gnu::always_inline]] void check_new_value(ZORDEV_DDB_NAME name, QWORD print, DWORD count, QWORD& prints_seen) {
    bool listed = false;
    if (count < kShortList) {
      const QWORD bit = QWORD{1} << ((print * 0x9E3779B97F4A7C15ull) >> 58);
      listed = (prints_seen & bit) != 0 && short_list_holds(name, print, count);
      prints_seen |= bit;
      m_short[count] = name;
      m_short_prints[count] = print;
    } else {
      listed = long_list_holds(name, print, count);
    }
    ZORDEV_CHECK(kFile, !listed, "std::find(contents.begin(), contents.end(), content) == contents.end()");
  }

  std::string_view key_text(DWORD entry) const { return view(m_names, m_entries[entry].key); }
  std::string_view long_text(DWORD at) const { return view(m_names, m_long[at]); }

  [[gnu::noinline]] bool short_list_holds(ZORDEV_DDB_NAME name, QWORD print, DWORD count) const {
    const std::string_view text = view(m_names, name);
    for (DWORD at = 0; at < count; ++at)
      if (m_short_prints[at] == print && view(m_names, m_short[at]) == text) return true;
    return false;
  }

  // A list that grows past the short array keeps every name with its
  // print, and a filter of 16 384 bits set by the prints: a name whose bit is
  // clear is new, one whose bit is set (about one in seventy in the longest
  // lists) is compared with the names of equal print. A hash set cost
  // several times more per name (BM_GrammarPaired <= 1.3).
  [[gnu::noinline]] bool long_list_holds(ZORDEV_DDB_NAME name, QWORD print, DWORD count) {
    if (count == kShortList) {
      m_long.assign(m_short.begin(), m_short.end());
      m_long_prints.clear();
      m_long_filter.fill(0);
      for (const QWORD earlier : m_short_prints) note_long(earlier);
    }
    const bool listed = filter_holds(print) && long_list_has(view(m_names, name), print);
    m_long.push_back(name);
    note_long(print);
    return listed;
  }

  static DWORD filter_bit(QWORD print) { return static_cast<DWORD>((print * 0x9E3779B97F4A7C15ull) >> 50); }
  bool filter_holds(QWORD print) const {
    return (m_long_filter[filter_bit(print) / 64] >> (filter_bit(print) % 64) & 1) != 0;
  }
  void note_long(QWORD print) {
    m_long_filter[filter_bit(print) / 64] |= QWORD{1} << (filter_bit(print) % 64);
    m_long_prints.push_back(print);
  }
  bool long_list_has(std::string_view text, QWORD print) const {
    for (size_t at = 0; at < m_long_prints.size(); ++at)
      if (m_long_prints[at] == print && long_text(static_cast<DWORD>(at)) == text) return true;
    return false;
  }

  // While every key so far ascends, a new key above the last one is new; the
  // first that does not ascend moves the proof to a hash set of all keys.
  bool key_seen_before(DWORD entry) {
    const std::string_view key = key_text(entry);
    if (m_keys_ascending) {
      if (entry == 0 || precedes(key_text(entry - 1), key)) return false;
      m_keys_ascending = false;
      for (DWORD earlier = 0; earlier < entry; ++earlier)
        insert_if_new(m_keys, key_text(earlier), earlier, [this](DWORD other) { return key_text(other); });
    }
    return !insert_if_new(m_keys, key, entry, [this](DWORD other) { return key_text(other); });
  }

  // Adds `number` for `text` unless a number with the same text is there;
  // true when it was added.
  template <typename TextOf>
  static bool insert_if_new(NumberSet& set, std::string_view text, DWORD number, TextOf text_of) {
    const DWORD hash = hash_of(text);
    QWORD& slot = set.find(hash, [&](DWORD other) { return text_of(other) == text; });
    if (!NumberSet::empty(slot)) return false;
    set.insert(slot, hash, number);
    return true;
  }

  // Only the entries move; each still starts its list where it did.
  void sort_entries() {
    std::sort(m_entries.begin(), m_entries.end(),
              [this](const Entry& a, const Entry& b) { return view(m_names, a.key) < view(m_names, b.key); });
  }

  const ZORDEV_DDB_BYTES& m_names;
  std::vector<Entry> m_entries;
  bool m_keys_ascending = true;
  std::array<ZORDEV_DDB_NAME, kShortList> m_short{};  // the current list's first names
  std::array<QWORD, kShortList> m_short_prints{};     // their prints
  std::vector<ZORDEV_DDB_NAME> m_long;              // every name of a long current list
  std::vector<QWORD> m_long_prints;                 // their prints
  std::array<QWORD, 256> m_long_filter{};           // a bit per print
  NumberSet m_keys;  // every key so far, once they stopped ascending
};

// Whether the name that starts at `offset` (a verified name, so a terminator
// follows it inside the blob) is `text`: a text without a zero byte, as
// the bytes then say where the name ends. A text with one is no name.
bool holds_at(const ZORDEV_DDB_BYTES& names, DWORD offset, std::string_view text) {
  return text.size() < names.size() - offset && names[offset + text.size()] == 0 &&
         std::memcmp(names.data() + offset, text.data(), text.size()) == 0 &&
         text.find('\0') == std::string_view::npos;
}

// The first place from `from` on where `needle` (a zero byte, a name of at
// least one byte, a zero byte) lies wholly before `stop`, or `stop`. With
// SSE2, sixteen places at a time are tested for the name's first and last
// bytes, and only those that have both are compared whole: zero bytes end
// every name, so a search keyed on the terminators steps a few bytes at a
// time (BM_ReverseLookupFirst, bench/cli).
const char* find_name_between_zeros(const char* from, const char* stop, std::string_view needle) {
  const size_t size = needle.size();
  if (stop < from || static_cast<size_t>(stop - from) < size) return stop;
  const char* const last_start = stop - size;
  const char first = needle[1];
  const char last = needle[size - 2];
  const char* at = from;
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  // Both loads of sixteen bytes end before `stop`.
  for (; static_cast<size_t>(stop - at) >= size + 14; at += 16) {
    const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + size - 2));
    unsigned places = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at_first, firsts), _mm_cmpeq_epi8(at_last, lasts))));
    for (; places != 0; places &= places - 1) {
      const char* const start = at + std::countr_zero(places);
      if (start <= last_start && std::memcmp(start, needle.data(), size) == 0) return start;
    }
  }
#endif
  for (; at <= last_start; ++at)
    if (at[1] == first && std::memcmp(at, needle.data(), size) == 0) return at;
  return stop;
}

// Walks the lists as the scan does, so a name listed under several keys
// keeps the first occurrence: the one under the smallest key.
std::vector<Slot> index_in_key_order(const ZORDEV_DDB_BYTES& names, const ZORDEV_DDB_SECTION& section) {
  QWORD value_count = 0;
  for (const Entry& entry : section.entries) value_count += entry.value_count;
  std::vector<Slot> index(power_of_two_above(value_count * 3 / 2 + 1), Slot{0, 0});
  const DWORD mask = static_cast<DWORD>(index.size()) - 1;
  for (DWORD at_entry = 0; at_entry < section.entries.size(); ++at_entry) {
    any_value(names, section.entries[at_entry], [&](ZORDEV_DDB_NAME name) {
      const std::string_view text = view(names, name);
      DWORD at = hash_of(text) & mask;
      while (index[at].start != 0 && !holds_at(names, index[at].start - 1, text)) at = (at + 1) & mask;
      if (index[at].start == 0) index[at] = {name.offset + 1, at_entry};
      return false;
    });
  }
  return index;
}

// An entry's list in stored order, as views into the names.
std::vector<std::string_view> list_of(const ZORDEV_DDB_BYTES& names, const Entry& entry) {
  std::vector<std::string_view> list;
  list.reserve(entry.value_count);
  any_value(names, entry, [&](ZORDEV_DDB_NAME name) {
    list.push_back(view(names, name));
    return false;
  });
  return list;
}

// The entry whose list holds `name` first, by a section's index, or
// INVALID_DWORD.
DWORD find_entry(const std::vector<Slot>& index, const ZORDEV_DDB_BYTES& names, std::string_view name) {
  const DWORD mask = static_cast<DWORD>(index.size()) - 1;
  for (DWORD at = hash_of(name) & mask; index[at].start != 0; at = (at + 1) & mask)
    if (holds_at(names, index[at].start - 1, name)) return index[at].entry;
  return INVALID_DWORD;
}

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

ZORDEV_DDB_GRAMMAR_TABLES::ZORDEV_DDB_GRAMMAR_TABLES(const BYTE* blob, DWORD cmp_length, DWORD length)
    : m_names(inflate_verified(blob, cmp_length, length, kGrammarTexts)),
      m_sections(std::make_unique<ZORDEV_DDB_SECTION[]>(kSectionCount)),
      m_indexes(std::make_unique<ZORDEV_DDB_SECTION_INDEX[]>(kSectionCount)) {
  StringReader in(reader_of(m_names, static_cast<DWORD>(m_names.size()) - kCheckLength), kMagicLength);
  DWORD pointer_index = 0;
  SectionBuilder section(m_names);
  while (!in.at_end()) {
    ZORDEV_CHECK(kFile, pointer_index < kSectionCount, "pointer_index < DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)");
    section.read_entry(in);
    if (in.read_section_end()) m_sections[pointer_index++] = section.finish();
  }
  ZORDEV_CHECK(kFile, pointer_index == kSectionCount, "pointer_index == DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)");
}

ZORDEV_DDB_GRAMMAR_TABLES::~ZORDEV_DDB_GRAMMAR_TABLES() = default;

const ZORDEV_DDB_SECTION& ZORDEV_DDB_GRAMMAR_TABLES::section(ZORDEV_DDB_GRAMMAR_ENUM type) const {
  ZORDEV_CHECK(kFile, type < ZORDEV_DDB_GRAMMAR_ENUM::MAX, "type < ZORDEV_DDB_GRAMMAR_ENUM::MAX");
  return m_sections[DWORD(type)];
}

const ZORDEV_DDB_SECTION_INDEX& ZORDEV_DDB_GRAMMAR_TABLES::reverse_index(ZORDEV_DDB_GRAMMAR_ENUM type) const {
  const ZORDEV_DDB_SECTION& mapping = section(type);
  ZORDEV_DDB_SECTION_INDEX& index = m_indexes[DWORD(type)];
  std::call_once(index.built, [&] { index.slots = index_in_key_order(m_names, mapping); });
  return index;
}

std::string ZORDEV_DDB_GRAMMAR_TABLES::reverse_lookup(ZORDEV_DDB_GRAMMAR_ENUM type, std::string& name) const {
  const ZORDEV_DDB_SECTION& mapping = section(type);
  zordev_ddb::normalise(name);
  // A search of the section costs a small part of building the index.
  constexpr DWORD kSearchedLookups = 2;
  if (m_indexes[DWORD(type)].lookups.fetch_add(1, std::memory_order_relaxed) < kSearchedLookups)
    return searched_lookup(mapping, name);
  const DWORD found = find_entry(reverse_index(type).slots, m_names, name);
  if (found == INVALID_DWORD) return "";
  return std::string(view(m_names, mapping.entries[found].key));
}

std::string ZORDEV_DDB_GRAMMAR_TABLES::scanned_lookup(const ZORDEV_DDB_SECTION& mapping,
                                                      const std::string& name) const {
  for (const Entry& entry : mapping.entries)
    if (any_value(m_names, entry, [&](ZORDEV_DDB_NAME value) { return view(m_names, value) == name; }))
      return std::string(view(m_names, entry.key));
  return "";
}

// The name between two terminators, searched for in the bytes from the first
// list to the end of the last: where the blob holds the entries in key order,
// the first place found that is no key lies in the list of the first entry,
// in key order, that holds the name. Several times faster than walking the
// lists, for the few lookups of a one-question process (bench/cli,
// BM_ReverseLookupFirst).
std::string ZORDEV_DDB_GRAMMAR_TABLES::searched_lookup(const ZORDEV_DDB_SECTION& mapping,
                                                       const std::string& name) const {
  const std::vector<Entry>& entries = mapping.entries;
  if (!mapping.stored_in_key_order) return scanned_lookup(mapping, name);
  // No value is empty or holds a zero byte.
  if (entries.empty() || name.empty() || name.find('\0') != std::string::npos) return "";
  DWORD end = 0;
  any_value(m_names, entries.back(), [&end](ZORDEV_DDB_NAME value) {
    end = value.offset + value.length + 1;
    return false;
  });
  const std::string needle = std::string(1, '\0') + name + std::string(1, '\0');
  const char* const names = reinterpret_cast<const char*>(m_names.data());
  const char* const stop = names + end;
  for (const char* from = names + entries.front().list() - 1;;) {
    const char* const found = find_name_between_zeros(from, stop, needle);
    if (found == stop) return "";
    const DWORD start = static_cast<DWORD>(found - names) + 1;
    // The entry whose list starts last at or before the name; the name is
    // the next entry's key when it starts there.
    const auto next = std::upper_bound(entries.begin(), entries.end(), start,
                                       [](DWORD offset, const Entry& entry) { return offset < entry.list(); });
    if (next == entries.end() || next->key.offset != start) return std::string(view(m_names, (next - 1)->key));
    from = found + 1;
  }
}

std::vector<std::string> ZORDEV_DDB_GRAMMAR_TABLES::forward_lookup(ZORDEV_DDB_GRAMMAR_ENUM type,
                                                                   std::string& key) const {
  const ZORDEV_DDB_SECTION& mapping = section(type);
  zordev_ddb::normalise(key);
  const auto found = std::lower_bound(mapping.entries.begin(), mapping.entries.end(), key,
                                      [this](const Entry& entry, const std::string& wanted) {
                                        return view(m_names, entry.key) < std::string_view(wanted);
                                      });
  if (found == mapping.entries.end() || view(m_names, found->key) != key) return {};
  const std::vector<std::string_view> list = list_of(m_names, *found);
  return {list.begin(), list.end()};
}

DWORD ZORDEV_DDB_GRAMMAR_TABLES::entry_count(ZORDEV_DDB_GRAMMAR_ENUM type) const {
  return static_cast<DWORD>(section(type).entries.size());
}

std::string_view ZORDEV_DDB_GRAMMAR_TABLES::key(ZORDEV_DDB_GRAMMAR_ENUM type, DWORD entry) const {
  const ZORDEV_DDB_SECTION& mapping = section(type);
  ZORDEV_CHECK(kFile, entry < mapping.entries.size(), "entry < entry_count");
  return view(m_names, mapping.entries[entry].key);
}

std::vector<std::string_view> ZORDEV_DDB_GRAMMAR_TABLES::values(ZORDEV_DDB_GRAMMAR_ENUM type, DWORD entry) const {
  const ZORDEV_DDB_SECTION& mapping = section(type);
  ZORDEV_CHECK(kFile, entry < mapping.entries.size(), "entry < entry_count");
  return list_of(m_names, mapping.entries[entry]);
}

// ---------------------------------------------------------------- OPN table

ZORDEV_DDB_OPN_TABLE::ZORDEV_DDB_OPN_TABLE(const BYTE* blob, DWORD cmp_length, DWORD length) {
  const ZORDEV_DDB_BYTES data = inflate_verified(blob, cmp_length, length, kOpnTexts);
  const DWORD data_size = static_cast<DWORD>(data.size());
  M_MAP = std::make_unique<std::vector<DWORD>>();
  // The count sits before the check value: data_size >= 14 was checked.
  const Reader in = reader_of(data, data_size);
  DWORD enum_count = 0;
  for (DWORD k = 0; k < 4; ++k) enum_count |= DWORD(in.byte_at(kOpnCountOffset + k, kInside)) << (8 * k);
  ZORDEV_CHECK(kFile, enum_count > 0, "enum_count > 0");
  // Every entry takes at least one byte, so this bounds the reservation.
  M_MAP->reserve(std::min<DWORD>(enum_count, data_size));
  const Reader numbers = reader_of(data, data_size - kCheckLength);
  DWORD index = kOpnFirstEntry;
  for (DWORD i = 0; i < enum_count; ++i) {
    QWORD dev_enum = 0;
    QWORD shift = 0;
    BYTE byte = 0;
    do {
      ZORDEV_CHECK(kFile, numbers.fits(index, 1), "index < (data_size - 4)");
      byte = numbers.byte_at(index++, kInside);
      // Bits past the 64-bit accumulator are dropped; such a number fails
      // the length check below anyway.
      if (shift < 64) dev_enum |= QWORD(byte & 0x7F) << shift;
      shift += 7;
    } while (byte & 0x80);
    ZORDEV_CHECK(kFile, shift <= 35, "shift <= 35");
    ZORDEV_CHECK(kFile, dev_enum <= QWORD(0xFFFFFFFF), "dev_enum <= QWORD(0xFFFFFFFF)");
    M_MAP->push_back(static_cast<DWORD>(dev_enum));
  }
  ZORDEV_CHECK(kFile, index == numbers.size(), "index == (data_size - 4)");
}

int ZORDEV_DDB_OPN_TABLE::entry(DWORD index) const {
  ZORDEV_CHECK(kFile, M_MAP != nullptr, "M_MAP != NULL");
  return index < M_MAP->size() ? static_cast<int>((*M_MAP)[index]) : -1;
}

int ZORDEV_DDB_OPN_TABLE::index_of(int part) const {
  ZORDEV_CHECK(kFile, M_MAP != nullptr, "M_MAP != NULL");
  const auto found = std::find(M_MAP->begin(), M_MAP->end(), static_cast<DWORD>(part));
  return found == M_MAP->end() ? -1 : static_cast<int>(found - M_MAP->begin());
}

DWORD ZORDEV_DDB_OPN_TABLE::size() const {
  ZORDEV_CHECK(kFile, M_MAP != nullptr, "M_MAP != NULL");
  return static_cast<DWORD>(M_MAP->size());
}

// ---------------------------------------------------------------- process-wide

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
