// The naming data's grammar, looked up: the reverse lookup (a search of a
// section's bytes for its first questions, then the section's hash index),
// the forward lookup and the read access in key order.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zordev/zordev_check.h"
#include "zordev/zordev_ddb_mgr_internal.h"

namespace zordev::ddb {

namespace {

DWORD power_of_two_above(QWORD count) {
  DWORD size = 2;
  while (size < count) size *= 2;
  return size;
}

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

}  // namespace

}  // namespace zordev::ddb

using zordev::ddb::any_value;
using zordev::ddb::Entry;
using zordev::ddb::find_entry;
using zordev::ddb::find_name_between_zeros;
using zordev::ddb::index_in_key_order;
using zordev::ddb::kFile;
using zordev::ddb::list_of;
using zordev::ddb::view;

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
