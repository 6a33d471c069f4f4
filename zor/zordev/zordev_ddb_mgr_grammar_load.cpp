// The naming data's grammar, loaded: its strings read one after the other,
// each section built while its entries are parsed, with every check the
// format asks for.
#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_cursor.h"
#include "zordev/zordev_ddb_mgr_internal.h"

namespace zordev::ddb {

namespace {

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
// string starts before offset 8, the magic's length.
static_assert(kMagicLength >= 8);
[[gnu::always_inline]] inline QWORD print_of(const BYTE* blob, ZORDEV_DDB_NAME name) {
  QWORD word = coding::load_le<QWORD>(blob + name.offset + name.length - 8, 8);
  if (name.length < 8) word >>= 8 * (8 - name.length);
  return word + name.length;
}

// The zero bytes of the inflated grammar from an offset on, in order: the
// grammar is zero-terminated strings, read one after the other. A 64-byte
// block's zeros are kept as a mask, found sixteen bytes at a time, so that
// a string's end costs a bit scan and no loop (BM_GrammarPaired <= 1.3).
// No block passes the end.
class Zeros {
 public:
  Zeros(const BYTE* data, DWORD size, DWORD from) : m_data(data), m_size(size), m_block(from) {
    if (from < m_size) load_block();
  }
  // The offset of the first zero byte not yet taken, or the size when none
  // is left.
  [[gnu::always_inline]] DWORD next() {
    while (m_mask == 0)
      if (!load_next_block()) return m_size;
    return m_block + static_cast<DWORD>(std::countr_zero(m_mask));
  }
  // Takes the zero that next() returned.
  [[gnu::always_inline]] void take() { m_mask &= m_mask - 1; }
  const BYTE* data() const { return m_data; }
  DWORD size() const { return m_size; }

 private:
  // The block after this one; false when this one reached the end.
  bool load_next_block() {
    if (QWORD(m_block) + 64 >= m_size) return false;
    m_block += 64;
    load_block();
    return true;
  }
  void load_block() {
    const DWORD count = std::min<DWORD>(64, m_size - m_block);
    m_mask = count == 64 ? block_zeros(m_data + m_block) : tail_zeros(m_data + m_block, count);
  }
  static QWORD block_zeros(const BYTE* block) {
#if defined(__SSE2__)
    const auto zeros16 = [block](unsigned part) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
      return QWORD(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
    };
    return zeros16(0) | zeros16(1) << 16 | zeros16(2) << 32 | zeros16(3) << 48;
#else
    return tail_zeros(block, 64);
#endif
  }
  static QWORD tail_zeros(const BYTE* bytes, DWORD count) {
    QWORD mask = 0;
    for (DWORD at = 0; at < count; ++at) mask |= QWORD(bytes[at] == 0) << at;
    return mask;
  }

  const BYTE* m_data;
  DWORD m_size;
  DWORD m_block;  // where the block of the mask starts
  QWORD m_mask = 0;
};

// The grammar's strings are read one after the other through a cursor, the
// zeros from its position on being those of a Zeros scanner over the same
// bytes. Each read keeps the checks, and their order, of a walk over the
// bytes. Inline, as the reads run once per string and the loader keeps the
// cursor and the scanner in registers (BM_GrammarPaired <= 1.3).
using Cursor = ReportingCursor;

// Takes the bytes up to the zero at `end` that zeros.next() returned, and
// that zero; a byte must follow it.
[[gnu::always_inline]] inline void take_through(Cursor& in, Zeros& zeros, DWORD end) {
  zeros.take();
  in.skip(end + 1 - in.index());
  in.expect(!in.at_end(), "index < data_size");
}

// Whether a terminator (a zero byte) starts here; not at the end.
[[gnu::always_inline]] inline bool at_zero(const Cursor& in, Zeros& zeros) { return zeros.next() == in.index(); }

// A non-empty string and its terminator, with a byte after them.
[[gnu::always_inline]] inline ZORDEV_DDB_NAME read_string(Cursor& in, Zeros& zeros) {
  in.expect(!in.at_end(), "index < data_size");
  const DWORD end = zeros.next();
  in.expect(end != in.index(), "data[index] != 0");
  in.expect(end < in.size(), "index < data_size && data[index] == 0");
  const ZORDEV_DDB_NAME name{in.index(), end - in.index()};
  take_through(in, zeros, end);
  return name;
}

// The next value of a list into `name`, as read_string() reads it, with its
// print; false, and nothing read, at the list's terminator.
[[gnu::always_inline]] inline bool read_value(Cursor& in, Zeros& zeros, ZORDEV_DDB_NAME& name, QWORD& print) {
  const DWORD end = zeros.next();
  if (end == in.index()) return false;
  // One comparison proves both checks of a value with a byte after its
  // terminator, as every value of a sound blob has.
  if (QWORD(end) + 1 >= in.size()) [[unlikely]] {
    in.expect(end < in.size(), "index < data_size && data[index] == 0");
    in.expect(QWORD(end) + 1 < in.size(), "index < data_size");
  }
  name = {in.index(), end - in.index()};
  print = print_of(zeros.data(), name);
  zeros.take();
  in.skip(end + 1 - in.index());
  return true;
}

// The terminator here (an entry's or a section's), with a byte after it.
[[gnu::always_inline]] inline void read_terminator(Cursor& in, Zeros& zeros) {
  in.expect(!in.at_end() && at_zero(in, zeros), "index < data_size && data[index] == 0");
  take_through(in, zeros, in.index());
}

// A section's terminator where one is; the end may follow it.
[[gnu::always_inline]] inline bool read_section_end(Cursor& in, Zeros& zeros) {
  if (!at_zero(in, zeros)) return false;
  zeros.take();
  in.skip(1);
  return true;
}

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
  void read_entry(Cursor& in, Zeros& zeros) {
    const ZORDEV_DDB_NAME key = read_string(in, zeros);
    // Stored before the list is read, so that only the count lives through
    // its loop.
    m_entries.push_back({key, 0});
    DWORD count = 0;
    QWORD prints_seen = 0;
    ZORDEV_DDB_NAME name;
    for (QWORD print; read_value(in, zeros, name, print); ++count) check_new_value(name, print, count, prints_seen);
    ZORDEV_CHECK(kFile, count, "contents.size()");
    m_entries.back().value_count = count;
    ZORDEV_CHECK(kFile, !key_seen_before(static_cast<DWORD>(m_entries.size()) - 1), "map->find(key) == map->end()");
    read_terminator(in, zeros);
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

}  // namespace

}  // namespace zordev::ddb

using zordev::ddb::kFile;
using zordev::ddb::kSectionCount;

ZORDEV_DDB_GRAMMAR_TABLES::ZORDEV_DDB_GRAMMAR_TABLES(const BYTE* blob, DWORD cmp_length, DWORD length)
    : m_names(zordev::ddb::inflate_verified(blob, cmp_length, length, zordev::ddb::kGrammarTexts)),
      m_sections(std::make_unique<ZORDEV_DDB_SECTION[]>(kSectionCount)),
      m_indexes(std::make_unique<ZORDEV_DDB_SECTION_INDEX[]>(kSectionCount)) {
  zordev::ReportingCursor in(m_names.data(), static_cast<DWORD>(m_names.size()) - zordev::ddb::kCheckLength,
                             zordev::ddb::kMagicLength, kFile);
  zordev::ddb::Zeros zeros(m_names.data(), in.size(), in.index());
  DWORD pointer_index = 0;
  zordev::ddb::SectionBuilder section(m_names);
  while (!in.at_end()) {
    ZORDEV_CHECK(kFile, pointer_index < kSectionCount, "pointer_index < DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)");
    section.read_entry(in, zeros);
    if (zordev::ddb::read_section_end(in, zeros)) m_sections[pointer_index++] = section.finish();
  }
  ZORDEV_CHECK(kFile, pointer_index == kSectionCount, "pointer_index == DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)");
}

ZORDEV_DDB_GRAMMAR_TABLES::~ZORDEV_DDB_GRAMMAR_TABLES() = default;
