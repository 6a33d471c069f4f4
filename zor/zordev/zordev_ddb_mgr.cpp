// The embedded naming data: decoding and verifying the grammar and OPN blobs,
// the process-wide tables and their lookups.
#include "zordev/zordev_ddb_mgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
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

// The one reader of the inflated naming data: every byte is read through at(),
// which never leaves [0, end).
class Cursor {
 public:
  Cursor(const std::vector<BYTE>& data, DWORD end) : m_data(data), m_end(end) {}

  DWORD end() const { return m_end; }
  bool before_end(DWORD index) const { return index < m_end; }
  BYTE at(DWORD index) const {
    ZORDEV_CHECK(kFile, index < m_end, "index < data_size");
    return m_data[index];
  }
  // True when index is inside and holds a zero byte.
  bool zero_at(DWORD index) const { return before_end(index) && at(index) == 0; }

 private:
  const std::vector<BYTE>& m_data;
  DWORD m_end;
};

// Inflates a blob, checks its length, magic and check value, and returns the
// bytes (check value included).
std::vector<BYTE> inflate_verified(const BYTE* blob, DWORD cmp_length, DWORD length, const BlobTexts& texts) {
  std::vector<BYTE> data(QWORD(length) + kSlack, 0);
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

// A non-empty string and its terminator; index ends past the terminator.
std::string read_string(const Cursor& in, DWORD& index) {
  ZORDEV_CHECK(kFile, in.before_end(index), "index < data_size");
  ZORDEV_CHECK(kFile, in.at(index) != 0, "data[index] != 0");
  std::string text;
  while (in.before_end(index) && in.at(index) != 0) text += static_cast<char>(in.at(index++));
  ZORDEV_CHECK(kFile, in.zero_at(index), "index < data_size && data[index] == 0");
  ++index;
  ZORDEV_CHECK(kFile, in.before_end(index), "index < data_size");
  return text;
}

// One entry (key, values, list terminator) into `map`.
void parse_entry(const Cursor& in, DWORD& index, ZORDEV_DDB_SECTION* map) {
  const std::string key = read_string(in, index);
  std::vector<std::string> contents;
  while (in.before_end(index) && in.at(index) != 0) {
    std::string content = read_string(in, index);
    ZORDEV_CHECK(kFile, content.size(), "content.size()");
    ZORDEV_CHECK(kFile, std::find(contents.begin(), contents.end(), content) == contents.end(),
                 "std::find(contents.begin(), contents.end(), content) == contents.end()");
    contents.push_back(std::move(content));
  }
  ZORDEV_CHECK(kFile, contents.size(), "contents.size()");
  ZORDEV_CHECK(kFile, in.zero_at(index), "index < data_size && data[index] == 0");
  ZORDEV_CHECK(kFile, map->find(key) == map->end(), "map->find(key) == map->end()");
  map->emplace(key, std::move(contents));
  ++index;
  ZORDEV_CHECK(kFile, in.before_end(index), "index < data_size");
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

// ---------------------------------------------------------------- grammar

ZORDEV_DDB_GRAMMAR_TABLES::ZORDEV_DDB_GRAMMAR_TABLES(const BYTE* blob, DWORD cmp_length, DWORD length) {
  const std::vector<BYTE> data = inflate_verified(blob, cmp_length, length, kGrammarTexts);
  for (auto& section : m_sections) section = std::make_unique<ZORDEV_DDB_SECTION>();
  const Cursor in(data, static_cast<DWORD>(data.size()) - kCheckLength);
  DWORD index = kMagicLength;
  DWORD pointer_index = 0;
  while (in.before_end(index)) {
    ZORDEV_CHECK(kFile, pointer_index < kSectionCount, "pointer_index < DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)");
    parse_entry(in, index, m_sections[pointer_index].get());
    if (in.at(index) == 0) {
      ++index;
      ++pointer_index;
    }
  }
  ZORDEV_CHECK(kFile, pointer_index == kSectionCount, "pointer_index == DWORD(ZORDEV_DDB_GRAMMAR_ENUM::MAX)");
}

const ZORDEV_DDB_SECTION& ZORDEV_DDB_GRAMMAR_TABLES::section(ZORDEV_DDB_GRAMMAR_ENUM type) const {
  ZORDEV_CHECK(kFile, type < ZORDEV_DDB_GRAMMAR_ENUM::MAX, "type < ZORDEV_DDB_GRAMMAR_ENUM::MAX");
  const ZORDEV_DDB_SECTION* mapping = m_sections[DWORD(type)].get();
  ZORDEV_CHECK(kFile, mapping != nullptr, "mapping != NULL");
  return *mapping;
}

std::string ZORDEV_DDB_GRAMMAR_TABLES::reverse_lookup(ZORDEV_DDB_GRAMMAR_ENUM type, std::string& name) const {
  const ZORDEV_DDB_SECTION& mapping = section(type);
  ZORDEV_DDB_MGR::normalise(name);
  for (const auto& [key, values] : mapping)
    if (std::find(values.begin(), values.end(), name) != values.end()) return key;
  return "";
}

std::vector<std::string> ZORDEV_DDB_GRAMMAR_TABLES::forward_lookup(ZORDEV_DDB_GRAMMAR_ENUM type,
                                                                   std::string& key) const {
  const ZORDEV_DDB_SECTION& mapping = section(type);
  ZORDEV_DDB_MGR::normalise(key);
  const auto found = mapping.find(key);
  return found == mapping.end() ? std::vector<std::string>{} : found->second;
}

// ---------------------------------------------------------------- OPN table

ZORDEV_DDB_OPN_TABLE::ZORDEV_DDB_OPN_TABLE(const BYTE* blob, DWORD cmp_length, DWORD length) {
  const std::vector<BYTE> data = inflate_verified(blob, cmp_length, length, kOpnTexts);
  const DWORD data_size = static_cast<DWORD>(data.size());
  M_MAP = std::make_unique<std::vector<DWORD>>();
  // The count sits before the check value: data_size >= 14 was checked.
  const Cursor in(data, data_size);
  DWORD enum_count = 0;
  for (DWORD k = 0; k < 4; ++k) enum_count |= DWORD(in.at(kOpnCountOffset + k)) << (8 * k);
  ZORDEV_CHECK(kFile, enum_count > 0, "enum_count > 0");
  // Every entry takes at least one byte, so this bounds the reservation.
  M_MAP->reserve(std::min<DWORD>(enum_count, data_size));
  const Cursor numbers(data, data_size - kCheckLength);
  DWORD index = kOpnFirstEntry;
  for (DWORD i = 0; i < enum_count; ++i) {
    QWORD dev_enum = 0;
    QWORD shift = 0;
    BYTE byte = 0;
    do {
      ZORDEV_CHECK(kFile, numbers.before_end(index), "index < (data_size - 4)");
      byte = numbers.at(index++);
      // Bits past the 64-bit accumulator are dropped; such a number fails
      // the length check below anyway.
      if (shift < 64) dev_enum |= QWORD(byte & 0x7F) << shift;
      shift += 7;
    } while (byte & 0x80);
    ZORDEV_CHECK(kFile, shift <= 35, "shift <= 35");
    ZORDEV_CHECK(kFile, dev_enum <= QWORD(0xFFFFFFFF), "dev_enum <= QWORD(0xFFFFFFFF)");
    M_MAP->push_back(static_cast<DWORD>(dev_enum));
  }
  ZORDEV_CHECK(kFile, index == numbers.end(), "index == (data_size - 4)");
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

namespace ZORDEV_DDB_MGR {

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

}  // namespace ZORDEV_DDB_MGR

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

}  // namespace zordev_ddb_testing
