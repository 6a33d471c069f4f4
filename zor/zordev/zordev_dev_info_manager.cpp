// The device information database: construction, lookups and searches, the
// stream operations, loading zor_dev_info.pcf and the debug report.
//
// zor_dev_info.pcf, all integers little-endian:
//   0   8  "ZORIO_DM"
//   8  32  the source-layout identifier ZORDEV_DEV_INFO_CSV_MD5
//  40   4  memory_size, the length of the inflated payload
//  44   …  the payload as one zlib stream
//  -2   2  two zero bytes, never read
// Payload: version 1, record count 78, member count 86 (untagged dwords);
// the records, each its 86 tagged members and "END1"; "END2"; then the
// family, device and part tables, each a marker byte (8, 10, 11), its entry
// count and one record index (or 0xFFFFFFFF) per value. Entries are not
// checked when loading; an index past the records is refused by the lookup
// that meets it.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_database_file.h"
#include "zordev/zordev_dev_info_manager_auto_export.h"
#include "zordev/zordev_dev_info_manager_internal.h"

using zordev::byte_stream::Cursor;
using zordev::byte_stream::Dialect;
using zordev::byte_stream::read_at;
using zordev::byte_stream::read_member_at;
using zordev::byte_stream::Writer;
using zordev::dev_info::for_each_member;
using zordev::dev_info::kExportFile;
using zordev::dev_info::kFile;
using zordev::dev_info::kVersion;
using zordev::dev_info::MemberDescriptor;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");


// The lower bound matters because keys arrive here as int, where an enumeration holding 0xFFFFFFFF
// becomes -1 and would pass a test of the upper bound alone. below(72, 73) holds; below(73, 73)
// and below(-1, 73) do not.
bool below(int value, int bound) { return value >= 0 && value < bound; }

// What a search keys on: the bound of its values, the invalid value, the
// record member and the texts of its checks.
struct KeyKind {
  // Exclusive: values run from 0 to bound - 1.
  int bound;
  // Passing the bound test does not settle this value: find_keyed accepts it only with
  // allow_invalid, while find_pcf answers it with "no match" and no report.
  int invalid;
  // Returns int for all three kinds, so that one search serves the two enumerations and the plain
  // int part.
  int (*key)(const ZORDEV_DEVICE_INFO& record);
  // Used by find_keyed alone; find_pcf is handed its own text, because its condition has no
  // allow_invalid part.
  const char* precondition_text;
  const char* id_text;
};

int family_key(const ZORDEV_DEVICE_INFO& record) { return record.family; }
int device_key(const ZORDEV_DEVICE_INFO& record) { return record.device; }
int part_key(const ZORDEV_DEVICE_INFO& record) { return record.part; }

KeyKind family_kind() {
  return {DEV_FAMILY_MAX, DEV_FAMILY_INVALID, family_key,
          "m_device_database != NULL && family < DEV_FAMILY_MAX && (allow_invalid || family != "
          "DEV_FAMILY_INVALID)",
          "id < DEV_FAMILY_MAX"};
}

KeyKind device_kind() {
  return {DEV_DEVICE_MAX, DEV_DEVICE_INVALID, device_key,
          "m_device_database != NULL && device < DEV_DEVICE_MAX && (allow_invalid || device != "
          "DEV_DEVICE_INVALID)",
          "id < DEV_DEVICE_MAX"};
}

KeyKind part_kind() {
  return {DEV_PART_MAX, DEV_PART_INVALID, part_key,
          "m_device_database != NULL && part < DEV_PART_MAX && (allow_invalid || part != DEV_PART_INVALID)",
          "id < DEV_PART_MAX"};
}

// The position of the first record keyed by `value`, or INVALID_DWORD.
DWORD find_keyed(const std::vector<ZORDEV_DEVICE_INFO>& records, int value, bool allow_invalid,
                 const KeyKind& kind) {
  // An empty database is a reported error here, not a miss, so a manager in generate mode must
  // hold records before it searches.
  ZORDEV_CHECK(kFile, !records.empty() && below(value, kind.bound) && (allow_invalid || value != kind.invalid),
               kind.precondition_text);
  for (DWORD i = 0; i < records.size(); ++i) {
    const int id = kind.key(records[i]);
    // The stored key is checked before it is compared, so an out-of-range key in any record up to
    // the match ends the search with a report, even if a later record would have matched.
    ZORDEV_CHECK(kFile, below(id, kind.bound), kind.id_text);
    if (id == value) return i;
  }
  return INVALID_DWORD;
}

// The position of the first record whose pcf matches, ignoring case, the pcf
// that the first parts-list entry with `value` names; INVALID_DWORD for none.
DWORD find_pcf(const std::vector<ZORDEV_DEVICE_INFO>& records, const std::vector<ZORDEV_PART_PCF>& list,
               int value, const KeyKind& kind, int (*entry_key)(const ZORDEV_PART_PCF& entry),
               const char* precondition_text) {
  ZORDEV_CHECK(kFile, !records.empty() && below(value, kind.bound), precondition_text);
  // This comes after the bound check: the invalid value is a legal question with no answer,
  // whereas a value out of range is reported.
  if (value == kind.invalid) return INVALID_DWORD;
  std::string name;
  for (const ZORDEV_PART_PCF& entry : list) {
    if (entry_key(entry) != value) continue;
    name = entry.pcf;
    // The first entry decides even when its pcf is empty; later entries for the same value are not
    // tried.
    break;
  }
  // Records keyed by family, device or part have an empty pcf, so an empty name must not reach the
  // comparison below, where it could match one of them.
  if (name.empty()) return INVALID_DWORD;
  for (DWORD i = 0; i < records.size(); ++i)
    if (ZOR_COMMON::compare_string(records[i].pcf, name, false)) return i;
  return INVALID_DWORD;
}

// Chosen for text members, since the constraint on the template below excludes std::string. The
// number stays 0, so only the type tells a text from a numeric 0.
ZORDEV_DEVICE_INFO_VALUE describe(const MemberDescriptor& descriptor, const std::string& member) {
  return {descriptor.name, descriptor.type, 0, member};
}
template <typename M>
  requires(std::is_arithmetic_v<M> || std::is_enum_v<M>)
ZORDEV_DEVICE_INFO_VALUE describe(const MemberDescriptor& descriptor, M member) {
  // Going through DWORD gives all numeric members one spelling: a BYTE of 65 becomes "65" and not
  // a letter, true becomes "1", and an enumeration holding 0xFFFFFFFF becomes "4294967295".
  const DWORD number = static_cast<DWORD>(member);
  return {descriptor.name, descriptor.type, number, std::to_string(number)};
}

}  // namespace

ZORDEV_DEV_INFO_MANAGER::ZORDEV_DEV_INFO_MANAGER(bool generate_mode, DWORD print_mode)
    : m_print_mode(print_mode),
      m_family_table(DEV_FAMILY_MAX, INVALID_DWORD),
      m_device_table(DEV_DEVICE_MAX, INVALID_DWORD),
      m_part_table(static_cast<size_t>(DEV_PART_MAX), INVALID_DWORD) {
  if (generate_mode) return;
  initialize_device_database(FIO_PATH(database_path()));
}

std::string ZORDEV_DEV_INFO_MANAGER::database_file_fault(FIO_PATH database_file) {
  return zordev::database_file::fault(database_file.fullpath(), zordev::dev_info::kDatabaseFormat);
}

std::string ZORDEV_DEV_INFO_MANAGER::database_path() {
  return gen_get_device_db_fullpath() + "/programmer/zor_dev_info.pcf";
}

ZORDEV_DEV_INFO_MANAGER ZORDEV_DEV_INFO_MANAGER::read_stored_database(FIO_PATH database_file) {
  ZORDEV_DEV_INFO_MANAGER stored(true);
  stored.initialize_device_database(database_file);
  return stored;
}

// Memberwise, so m_index and the print mode are copied along with the data. Nothing is printed
// again, since printing belongs to loading.
ZORDEV_DEV_INFO_MANAGER::ZORDEV_DEV_INFO_MANAGER(const ZORDEV_DEV_INFO_MANAGER& other) = default;
ZORDEV_DEV_INFO_MANAGER& ZORDEV_DEV_INFO_MANAGER::operator=(const ZORDEV_DEV_INFO_MANAGER& other) = default;
ZORDEV_DEV_INFO_MANAGER::~ZORDEV_DEV_INFO_MANAGER() = default;

// ---- lookups and searches

ZORDEV_DEVICE_INFO* ZORDEV_DEV_INFO_MANAGER::lookup(const std::vector<DWORD>& table, int value,
                                                    const char* bound_text) {
  // The sign is tested before the cast, so the failure does not depend on how a negative value
  // converts to unsigned.
  ZORDEV_CHECK(kFile, value >= 0 && DWORD(value) < table.size(), bound_text);
  // m_index is overwritten even when the value has no record, so a miss also forgets the previous
  // hit.
  m_index = table[static_cast<size_t>(value)];
  // Only INVALID_DWORD means "no record". Any other entry goes on to copy_database, which reports
  // one past the records: with 78 records, 77 is copied and 78 is reported.
  return m_index == INVALID_DWORD ? nullptr : copy_database();
}

// Answers from the loaded table in one step, unlike search_family, which scans the records and
// compares their own family member.
ZORDEV_DEVICE_INFO* ZORDEV_DEV_INFO_MANAGER::get_db_by_family(DEV_FAMILY_ENUM family) {
  return lookup(m_family_table, family, "family < DEV_FAMILY_MAX");
}

ZORDEV_DEVICE_INFO* ZORDEV_DEV_INFO_MANAGER::get_db_by_device(DEV_DEVICE_ENUM device) {
  return lookup(m_device_table, device, "device < DEV_DEVICE_MAX");
}

ZORDEV_DEVICE_INFO* ZORDEV_DEV_INFO_MANAGER::get_db_by_part(int part) {
  return lookup(m_part_table, part, "part < DEV_PART_MAX");
}

// The pointer leads into the manager's own vector: the caller must not delete it, and it dangles
// once the manager is destroyed or its records are replaced.
const ZORDEV_DEVICE_INFO* ZORDEV_DEV_INFO_MANAGER::get_device_database() {
  return has_records() ? m_device_database.data() : nullptr;
}

ZORDEV_DEVICE_INFO* ZORDEV_DEV_INFO_MANAGER::copy_database() {
  // Works on the m_index left by the last lookup or search, so a search that returned false must
  // not be followed by this call: INVALID_DWORD fails the check.
  ZORDEV_CHECK(kExportFile, m_index < TOTAL_DATABASE_DEVICE, "m_index < TOTAL_DATABASE_DEVICE");
  // Every held database has exactly TOTAL_DATABASE_DEVICE records.
  ZORDEV_CHECK(kExportFile, has_records(), "m_device_database != NULL");
  return new ZORDEV_DEVICE_INFO(m_device_database[m_index]);
}

bool ZORDEV_DEV_INFO_MANAGER::search_family(DEV_FAMILY_ENUM family, bool allow_invalid) {
  // Cleared before the search, whose checks can end in a report; no earlier hit is then left in
  // m_index. The other searches do the same.
  m_index = INVALID_DWORD;
  m_index = find_keyed(m_device_database, family, allow_invalid, family_kind());
  return m_index != INVALID_DWORD;
}

bool ZORDEV_DEV_INFO_MANAGER::search_device(DEV_DEVICE_ENUM device, bool allow_invalid) {
  m_index = INVALID_DWORD;
  m_index = find_keyed(m_device_database, device, allow_invalid, device_kind());
  return m_index != INVALID_DWORD;
}

bool ZORDEV_DEV_INFO_MANAGER::search_part(int part, bool allow_invalid) {
  m_index = INVALID_DWORD;
  m_index = find_keyed(m_device_database, part, allow_invalid, part_kind());
  return m_index != INVALID_DWORD;
}

// Goes from device to pcf through the parts list, then from pcf to record. With an empty parts
// list it therefore finds nothing, even if a record is keyed by the device itself.
bool ZORDEV_DEV_INFO_MANAGER::search_pcf_for_device(DEV_DEVICE_ENUM device) {
  m_index = INVALID_DWORD;
  m_index = find_pcf(
      m_device_database, m_part_pcf_list, device, device_kind(),
      [](const ZORDEV_PART_PCF& entry) { return int(entry.device); },
      "m_device_database != NULL && device < DEV_DEVICE_MAX");
  return m_index != INVALID_DWORD;
}

bool ZORDEV_DEV_INFO_MANAGER::search_pcf_for_part(int part) {
  m_index = INVALID_DWORD;
  m_index = find_pcf(
      m_device_database, m_part_pcf_list, part, part_kind(), [](const ZORDEV_PART_PCF& entry) { return entry.part; },
      "m_device_database != NULL && part < DEV_PART_MAX");
  return m_index != INVALID_DWORD;
}

// The result keeps the order in which for_each_member visits the members; print_database depends
// on the four key members coming first.
std::vector<ZORDEV_DEVICE_INFO_VALUE> ZORDEV_DEV_INFO_MANAGER::list_members(const ZORDEV_DEVICE_INFO& info) {
  std::vector<ZORDEV_DEVICE_INFO_VALUE> values;
  values.reserve(TOTAL_DEVICE_DATABASE_MEMBER);
  for_each_member(info, [&](const MemberDescriptor& descriptor, const auto& member) {
    // The member's static type selects the describe overload, so a member that is neither a text,
    // a number nor an enumeration fails to compile.
    values.push_back(describe(descriptor, member));
  });
  return values;
}

// ---- the byte stream

void ZORDEV_DEV_INFO_MANAGER::dump_bool_to_database(BYTE** data, DWORD& index, std::string text) {
  // The writer is built anew for each call and limited by the buffer of the current STREAM_SCOPE,
  // so a scope must name the buffer that *data points into. The position lives in index alone,
  // which the caller passes on from call to call.
  Writer(*data, m_stream.room(*data, kFile), kFile).write_bool(index, text, Dialect::Device);
}

void ZORDEV_DEV_INFO_MANAGER::dump_string_to_database(BYTE** data, DWORD& index, bool allow_empty,
                                                      std::string text, ZORDEV_MANAGER_TYPE type) {
  Writer(*data, m_stream.room(*data, kFile), kFile).write_string(index, text, Dialect::Device, allow_empty, type);
}

void ZORDEV_DEV_INFO_MANAGER::dump_value_to_database(BYTE** data, DWORD& index, std::string text, DWORD count) {
  // A typing error in a timing or a size must not become a silent 0.
  bool converted = false;
  const DWORD value = get_dword_from_string(text, &converted);
  // An empty text is let through with the value 0, while a text such as "12x" is reported before
  // anything is written.
  ZORDEV_CHECK(kFile, text.empty() || converted, "string.empty() || converted");
  Writer(*data, m_stream.room(*data, kFile), kFile).write_number(index, value, count);
}

void ZORDEV_DEV_INFO_MANAGER::dump_dword_database(BYTE** data, DWORD& index, DWORD value) {
  // Untagged values carry no type marker, so they must be read back with get_dword and not with
  // get_dword_data, which expects a tagged member.
  Writer(*data, m_stream.room(*data, kFile), kFile).write_untagged_dword(index, value);
}

DWORD ZORDEV_DEV_INFO_MANAGER::get_dword_from_string(std::string text, bool* ok) {
  return ZOR_COMMON::convert_string_to_dword(text, false, ok, nullptr, true);
}

void ZORDEV_DEV_INFO_MANAGER::get_bool_data(BYTE* data, DWORD& index, bool* value) {
  read_member_at<Dialect::Device>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_DEV_INFO_MANAGER::get_byte_data(BYTE* data, DWORD& index, BYTE* value) {
  read_member_at<Dialect::Device>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_DEV_INFO_MANAGER::get_word_data(BYTE* data, DWORD& index, WORD* value) {
  read_member_at<Dialect::Device>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_DEV_INFO_MANAGER::get_dword_data(BYTE* data, DWORD& index, DWORD* value) {
  read_member_at<Dialect::Device>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_DEV_INFO_MANAGER::get_string_data(BYTE* data, DWORD& index, bool allow_empty, std::string* value) {
  value->clear();
  read_at(data, m_stream.room(data, kFile), index, kFile,
          [&](Cursor& in) { zordev::byte_stream::read_string(in, Dialect::Device, allow_empty, *value); });
}

DWORD ZORDEV_DEV_INFO_MANAGER::get_dword(BYTE* data, DWORD& index) {
  DWORD value = 0;
  read_at(data, m_stream.room(data, kFile), index, kFile,
          [&value](Cursor& in) { value = zordev::byte_stream::read_untagged_dword(in); });
  return value;
}

void ZORDEV_DEV_INFO_MANAGER::confirm_data_type_end(BYTE* data, DWORD& index) {
  read_at(data, m_stream.room(data, kFile), index, kFile,
          [](Cursor& in) { zordev::byte_stream::confirm_end(in, '1'); });
}

void ZORDEV_DEV_INFO_MANAGER::confirm_database_end(BYTE* data, DWORD& index) {
  read_at(data, m_stream.room(data, kFile), index, kFile,
          [](Cursor& in) { zordev::byte_stream::confirm_end(in, '2'); });
}

std::unique_ptr<BYTE[]> ZORDEV_DEV_INFO_MANAGER::compress_data(BYTE* data, DWORD offset, DWORD count,
                                                               DWORD& new_count) {
  // Takes its range from the arguments and does not consult m_stream, so no STREAM_SCOPE is
  // needed, here or in decompress_data.
  return zordev::byte_stream::compress(data, offset, count, new_count, kFile);
}

std::unique_ptr<BYTE[]> ZORDEV_DEV_INFO_MANAGER::decompress_data(BYTE* data, DWORD decompressed_count,
                                                                 DWORD original_count) {
  // Both counts are DWORDs, so swapping them still compiles; the inflated length comes first.
  return zordev::byte_stream::decompress(data, decompressed_count, original_count, kFile);
}

// No stream or file carries a CRC-16; kept for the stream's interface.
WORD ZORDEV_DEV_INFO_MANAGER::calculate_crc16(const BYTE* /*data*/, DWORD /*length*/) { return 0; }

// ---- loading

DWORD ZORDEV_DEV_INFO_MANAGER::get_table_size() {
  // Three markers and counts, then 73 + 991 + DEV_PART_MAX entries.
  return 4271 + 4 * static_cast<DWORD>(DEV_PART_MAX);
}

void ZORDEV_DEV_INFO_MANAGER::initialize_device_database(FIO_PATH device_file) {
  const zordev::database_file::Payload payload =
      zordev::database_file::read(device_file.fullpath(), zordev::dev_info::kDatabaseFormat);
  ZORDEV_CHECK(kFile, payload.size > get_table_size(), "memory_size > get_table_size()");
  m_csv_memory_size = payload.size - get_table_size();

  const STREAM_SCOPE scope(*this, payload.data.get(), payload.size);
  parse_database(payload.data.get(), false);
}

// Both paths return false; a failure shows as a report, not in the result. With records_only the
// parse stops after "END2", leaving the tables as they were and m_csv_memory_size unchecked.
bool ZORDEV_DEV_INFO_MANAGER::parse_database(BYTE* data, bool records_only) {
  DWORD index = 0;
  m_version = get_dword(data, index);
  ZORDEV_CHECK(kFile, m_version == kVersion, "Mismatch version between device file and reader");
  m_device_count = get_dword(data, index);
  m_type_count = get_dword(data, index);
  ZORDEV_CHECK(kFile, m_device_count > 0 && m_type_count > 0, "m_device_count > 0 && m_type_count > 0");
  // The lookups and searches assume exactly this many records.
  ZORDEV_CHECK(kFile, m_device_count == TOTAL_DATABASE_DEVICE, "m_device_count == TOTAL_DATABASE_DEVICE");
  // Loading needs an empty manager. A resize over existing records would keep them and overwrite
  // them one by one, mixing old and new data if a read failed midway.
  ZORDEV_CHECK(kFile, !has_records(), "m_device_database == NULL");

  // The count has been checked by now, so a damaged file cannot choose the size of this
  // allocation. The vector must have its full size before get_database refers to its elements.
  m_device_database.resize(m_device_count);
  for (DWORD record = 0; record < m_device_count; ++record) {
    get_database(data, index, record);
    confirm_data_type_end(data, index);
  }
  confirm_database_end(data, index);
  if (records_only) return false;

  // Ties the two halves together: the records end exactly get_table_size() bytes before the end,
  // so the tables that follow use up the payload with nothing left over.
  ZORDEV_CHECK(kFile, index == m_csv_memory_size, "index == m_csv_memory_size");
  get_table(data, index);
  // Comes last because print modes 2 to 4 go through the tables just read.
  print_loaded_database();
  return false;
}

void ZORDEV_DEV_INFO_MANAGER::get_database(BYTE* data, DWORD& index, DWORD record) {
  ZORDEV_CHECK(kFile, record < m_device_database.size(), "record < m_device_count");
  // The member's C++ type selects its reader, as its source type does (the
  // identifier enumerations read as dwords, texts may be empty): the readers
  // of get_*_data, inline, through one cursor for the whole record rather
  // than one (and one look at the buffer's room) per member. The cursor is a
  // local, so that it stays in registers while BYTE members, which may alias
  // anything, are stored. Spelled out member by member, so that every read
  // is inlined (BM_DevInfoPaired <= 1.5).
  Cursor in(data, m_stream.room(data, kFile), index, kFile);
  ZORDEV_DEVICE_INFO& target = m_device_database[record];
#define ZORDEV_READ_MEMBER(name, type) zordev::byte_stream::read_member<Dialect::Device>(in, target.name);
  ZORDEV_DEVICE_INFO_MEMBERS(ZORDEV_READ_MEMBER)
#undef ZORDEV_READ_MEMBER
  index = in.index();
}

void ZORDEV_DEV_INFO_MANAGER::get_table(BYTE* data, DWORD& index) {
  ZORDEV_CHECK(kFile,
               has_records() && m_family_table.size() == DWORD(DEV_FAMILY_MAX) &&
                   m_device_table.size() == DWORD(DEV_DEVICE_MAX) && m_part_table.size() == DWORD(DEV_PART_MAX),
               "m_device_database != NULL && m_family_table != NULL && m_device_table != NULL && "
               "m_part_table != NULL");
  Cursor in(data, m_stream.room(data, kFile), index, kFile);
  struct Table {
    BYTE marker;
    const char* marker_text;
    const char* count_text;
    std::vector<DWORD>& entries;
  };
  const Table tables[] = {
      {ZORDEV_MANAGER_FAMILY_TBL, "data[index++] == ZORDEV_MANAGER_FAMILY_TBL",
       "get_dword(data, index) == DWORD(DEV_FAMILY_MAX)", m_family_table},
      {ZORDEV_MANAGER_DEVICE_TBL, "data[index++] == ZORDEV_MANAGER_DEVICE_TBL",
       "get_dword(data, index) == DWORD(DEV_DEVICE_MAX)", m_device_table},
      {ZORDEV_MANAGER_PART_TBL, "data[index++] == ZORDEV_MANAGER_PART_TBL",
       "get_dword(data, index) == DWORD(DEV_PART_MAX)", m_part_table},
  };
  for (const Table& table : tables) {
    ZORDEV_CHECK(kFile, in.take_byte() == table.marker, table.marker_text);
    ZORDEV_CHECK(kFile, zordev::byte_stream::read_untagged_dword(in) == table.entries.size(), table.count_text);
    // One bounds check per table, then the entries in order. An entry past
    // the records is kept: the lookup or report through it refuses it
    // (copy_database, print_database), the others still answer.
    const std::span<const BYTE> block = in.take_bytes(QWORD{4} * table.entries.size());
    for (size_t i = 0; i < table.entries.size(); ++i) table.entries[i] = zordev::coding::load_le(&block[4 * i], 4);
  }
  index = in.index();
}

// ---- the debug report

void ZORDEV_DEV_INFO_MANAGER::print_loaded_database() {
  switch (m_print_mode) {
    case 1:
      // The empty name makes print_database identify each record by its own key member; the table
      // modes below pass the name of the value that led to the record.
      for (DWORD record = 0; record < m_device_count; ++record) print_database(record, "");
      break;
    case 2:
      // One record may be printed several times here, once for each family whose entry points to
      // it.
      for (int family = DEV_FAMILY_INVALID + 1; family < DEV_FAMILY_MAX; ++family)
        print_database(m_family_table[family], family == DEV_FAMILY_GENERIC
                                                   ? "Generic"
                                                   : dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(family)));
      break;
    case 3:
      for (int device = DEV_DEVICE_INVALID + 1; device < DEV_DEVICE_MAX; ++device)
        print_database(m_device_table[device], device == DEV_DEVICE_GENERIC
                                                   ? "Generic"
                                                   : dstr_get_user_string(static_cast<DEV_DEVICE_ENUM>(device)));
      break;
    case 4:
      // Starts at 0 and skips the invalid part by comparison, so it does not depend on where
      // DEV_PART_INVALID lies in the range.
      for (int part = 0; part < DEV_PART_MAX; ++part)
        if (part != DEV_PART_INVALID)
          print_database(m_part_table[part], part == DEV_PART_GENERIC ? "Generic" : dstr_get_user_string(part));
      break;
    default:
      break;
  }
}

void ZORDEV_DEV_INFO_MANAGER::print_database(DWORD index, std::string name) {
  ZORDEV_CHECK(kExportFile, index < TOTAL_DATABASE_DEVICE, "index < TOTAL_DATABASE_DEVICE");
  ZORDEV_CHECK(kExportFile, has_records(), "m_device_database != NULL");
  const ZORDEV_DEVICE_INFO& record = m_device_database[index];

  std::string entry = "Dev Info Manager Debug " + std::to_string(index) + "\n\t" + name;
  // A given name counts as the one identification. The keys are then not examined, so the final
  // check can fail only for records printed without a name.
  int id_count = name.empty() ? 0 : 1;
  if (name.empty()) {
    const std::pair<const char*, std::string> keys[] = {
        {"FAMILY : ", convert_id_enum_to_string("family", static_cast<DWORD>(record.family))},
        {"PCF : ", record.pcf},
        {"DEVICE : ", convert_id_enum_to_string("device", static_cast<DWORD>(record.device))},
        {"PART : ", convert_id_enum_to_string("part", static_cast<DWORD>(record.part))},
    };
    for (const auto& [label, text] : keys) {
      // Only keys that are set have a text. A record with just a pcf adds "PCF : " and its name,
      // giving a count of 1; one with both a family and a part would give 2.
      if (text.empty()) continue;
      entry += label + text;
      ++id_count;
    }
  }
  const auto values = list_members(record);
  // The four key members are shown above, not among the values.
  for (size_t i = 4; i < values.size(); ++i) entry += " " + values[i].text;
  entry += "\n";
  std::fputs(entry.c_str(), stdout);
  // Checked after the output, so a record with no key or several has already been written to
  // stdout when it is reported.
  ZORDEV_CHECK(kExportFile, id_count == 1, "id_count == 1");
}
