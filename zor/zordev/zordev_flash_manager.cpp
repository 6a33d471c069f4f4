// The flash manager's construction, the device-to-flash map, the per-device
// queries and its view of the shared database byte stream.
#include "zordev/zordev_flash_manager.h"

#include <cstdint>

#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
#include "zordev/host/host_msg.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_flash_manager_internal.h"
#include "zordev/zordev_flash_match_internal.h"

using zordev::byte_stream::Cursor;
using zordev::byte_stream::Dialect;
using zordev::byte_stream::read_at;
using zordev::byte_stream::read_member_at;
using zordev::byte_stream::Writer;
using zordev::flash::kFile;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");

}  // namespace

// Stringizing the member list keeps each name at its member's position. A list longer than
// TOTAL_DATABASE_MEMBER does not compile, but a shorter one would leave null pointers at the end.
const char* const ZORDEV_FLASH_MANAGER::m_name_list[TOTAL_DATABASE_MEMBER] = {
#define ZORDEV_SFL_NAME(type, name) #name,
    ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SFL_NAME)
#undef ZORDEV_SFL_NAME
};

ZORDEV_FLASH_MANAGER::ZORDEV_FLASH_MANAGER(bool /*unused*/, DWORD device_count, bool skip_load, bool print)
    : m_print_mode(print ? 1 : 0),
      m_version(0),
      m_device_count(device_count),
      m_flash_count(0),
      m_ini_count(0),
      m_type_count(0) {
  // The counts stay 0 and the map and records stay empty here, so a later query through
  // require_device is reported even when `device` is below `device_count`.
  if (skip_load) return;
  // Loading comes first: the map does not exist while the records are read.
  initialize_flash_database(FIO_PATH(database_path()));
  // The later checks take an empty map to mean that nothing was loaded, so a loaded manager needs
  // at least one device.
  ZORDEV_CHECK(kFile, device_count > 0, "count > 0");
  m_device_to_flash_map.assign(device_count, INVALID_DWORD);
}

// Static, like database_file_fault, so a caller can get the path and ask for its fault before a
// loading construction, which reports a bad file and does not return.
std::string ZORDEV_FLASH_MANAGER::database_path() { return gen_get_device_db_fullpath() + "/programmer/zor_flash.pcf"; }

std::string ZORDEV_FLASH_MANAGER::database_file_fault(FIO_PATH database_file) {
  return zordev::database_file::fault(database_file.fullpath(), zordev::flash::kDatabaseFormat);
}

// Memberwise copying is enough because the map holds slot numbers, not pointers: a copied entry
// selects the same slot in the copied records.
ZORDEV_FLASH_MANAGER::ZORDEV_FLASH_MANAGER(const ZORDEV_FLASH_MANAGER& other) = default;
ZORDEV_FLASH_MANAGER& ZORDEV_FLASH_MANAGER::operator=(const ZORDEV_FLASH_MANAGER& other) = default;
ZORDEV_FLASH_MANAGER::~ZORDEV_FLASH_MANAGER() = default;

// The pointer leads into m_flash_database and lasts only while that vector keeps its storage.
// Refused records leave cleared slots, so take the number of valid records from get_flash_count(),
// not from a non-null result.
const ZORDEV_SFL_FLASH_INFO* ZORDEV_FLASH_MANAGER::get_flash_database() const {
  return m_flash_database.empty() ? nullptr : m_flash_database.data();
}

// The shared precondition of the per-device queries. The constructor gives the map m_device_count
// entries, so the `device` bound also keeps the unchecked vector index in range.
void ZORDEV_FLASH_MANAGER::require_device(DWORD device) const {
  ZORDEV_CHECK(kFile,
               !m_device_to_flash_map.empty() && device < m_device_count && !m_flash_database.empty() &&
                   m_flash_count > 0,
               "m_device_to_flash_map != NULL && device < m_device_count && m_flash_database != NULL && "
               "m_flash_count > 0");
}

// Passing false makes an unmapped device a report here; otherwise INVALID_DWORD would be used as a
// subscript far past the records.
const ZORDEV_SFL_FLASH_INFO& ZORDEV_FLASH_MANAGER::mapped_record(DWORD device) const {
  return m_flash_database[get_flash_mapping_index(device, false)];
}

bool ZORDEV_FLASH_MANAGER::flash_id_database_mapping(bool silicon_mode, DWORD device_index, const BYTE* id,
                                                     DWORD id_count) {
  ZORDEV_CHECK(kFile, !m_device_to_flash_map.empty(), "m_device_to_flash_map != NULL");
  ZORDEV_CHECK(kFile, device_index < m_device_count, "device_index < m_device_count");
  ZORDEV_CHECK(kFile, !m_flash_database.empty() && m_flash_count > 0,
               "m_flash_database != NULL && m_flash_count > 0");
  // A null buffer is accepted with a count of 0 and then stands for an empty answer; the
  // three-argument overload relies on this.
  ZORDEV_CHECK(kFile, id != nullptr || id_count == 0, "id != NULL || id_count == 0");
  // A device that matches nothing ends unmapped, whatever it was before.
  DWORD& entry = m_device_to_flash_map[device_index];
  // The search gets m_flash_count rather than the vector's size, which keeps the cleared slots at
  // the end out of it.
  const zordev::flash::IdMatch match =
      zordev::flash::find_record(m_flash_database.data(), m_flash_count, silicon_mode, id, id_count);
  // An answer that only an unloaded record tells apart is that part's.
  const bool claimed =
      !silicon_mode && !m_gated_variants.empty() &&
      zordev::flash::gated_claim(m_gated_variants, m_flash_database.data(), m_flash_count, id, id_count, match);
  // `entry` refers into the map, so this line stores the result. A claim by a gated variant
  // discards even a slot that was found, and false is returned as for no match.
  entry = claimed ? INVALID_DWORD : match.slot;
  if (entry == INVALID_DWORD) return false;
  // The message counts devices from 1 but records from 0: device_index 0 mapped to slot 4 prints
  // device 1 at index 4.
  msg_local_debug(kZordevModule, MSG_D_LEVEL_2,
                  silicon_mode ? "Found Device %d silicon id at index %d" : "Found Device %d device id at index %d",
                  static_cast<int>(device_index + 1), static_cast<int>(entry));
  ZORDEV_CHECK(kFile, entry < m_flash_count,
               "m_device_to_flash_map[device_index] >= 0 && m_device_to_flash_map[device_index] < m_flash_count");
  return true;
}

bool ZORDEV_FLASH_MANAGER::flash_id_database_mapping(bool silicon_mode, DWORD device_index, BYTE* id) {
  // The buffer must hold three bytes, as nothing here can check its length. Records that compare a
  // later position, such as byte 5, need the four-argument form.
  return flash_id_database_mapping(silicon_mode, device_index, id, id ? SFL_ID_BYTE_COUNT : 0);
}

DWORD ZORDEV_FLASH_MANAGER::get_flash_mapping_index(DWORD device, bool allow_invalid) const {
  // This must come before the subscript, which has no bounds check of its own.
  require_device(device);
  const DWORD index = m_device_to_flash_map[device];
  if (!allow_invalid) ZORDEV_CHECK(kFile, index != INVALID_DWORD, "index != INVALID_DWORD");
  return index;
}

// No identification bytes are compared. INVALID_DWORD is the largest DWORD and fails the index
// bound, so this method cannot unmap a device; flash_id_database_mapping can.
void ZORDEV_FLASH_MANAGER::set_flash_mapping_index(DWORD device, DWORD index) {
  ZORDEV_CHECK(kFile,
               !m_device_to_flash_map.empty() && device < m_device_count && !m_flash_database.empty() &&
                   m_flash_count > 0 && index < m_flash_count,
               "m_device_to_flash_map != NULL && device < m_device_count && m_flash_database != NULL && "
               "m_flash_count > 0 && index < m_flash_count");
  m_device_to_flash_map[device] = index;
}

const ZORDEV_SFL_FLASH_INFO* ZORDEV_FLASH_MANAGER::get_default_flash(std::string name) const {
  for (DWORD slot = 0; slot < m_flash_count; ++slot) {
    const ZORDEV_SFL_FLASH_INFO& record = m_flash_database[slot];
    // The lowest matching slot wins. Null can also mean that records of this name exist but none
    // is marked default.
    if (record.default_dev && gen_stricmp(record.device_name.c_str(), name.c_str()) == 0) return &record;
  }
  return nullptr;
}

// For die_count this defines sfl_get_die_count(device), returning mapped_record(device).die_count.
// Results are returned by value, so text members are copied and outlive the manager's records.
#define ZORDEV_SFL_DEFINE_ACCESSOR(type, name) \
  type ZORDEV_FLASH_MANAGER::sfl_get_##name(DWORD device) const { return mapped_record(device).name; }
ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SFL_DEFINE_ACCESSOR)
#undef ZORDEV_SFL_DEFINE_ACCESSOR

DWORD ZORDEV_FLASH_MANAGER::sfl_get_chain_longest_program_utime() const {
  ZORDEV_CHECK(kFile, m_device_count > 0, "m_device_count > 0");
  DWORD longest = 0;
  // Kept apart from `longest`, because a mapped record may itself hold a time of 0.
  bool found = false;
  for (DWORD device = 0; device < m_device_count; ++device) {
    // Unmapped devices are skipped, not reported: times of 700, unmapped and 1500 give 1500.
    const DWORD index = get_flash_mapping_index(device, true);
    if (index == INVALID_DWORD) continue;
    if (m_flash_database[index].program_utime > longest) longest = m_flash_database[index].program_utime;
    found = true;
  }
  ZORDEV_CHECK(kFile, found, "found");
  return longest;
}

std::string ZORDEV_FLASH_MANAGER::to_string(DWORD value, bool byte_sized) const {
  // 255 gives "-1" when byte_sized and "255" otherwise. check_answer passes false, so a memory
  // type index of -1, reduced to its low byte, is written as "255".
  if (value == INVALID_DWORD || (byte_sized && value == 255)) return "-1";
  // "%d" of the 32 bits: 2^31 and above print negative.
  return std::to_string(static_cast<std::int32_t>(value));
}

// Clearing the lowest set bit leaves 0 only for a single bit: 8 & 7 is 0, but 12 & 11 is 8. Zero
// would pass that test, so it is excluded first.
bool ZORDEV_FLASH_MANAGER::is_power_of_two(DWORD value) { return value != 0 && (value & (value - 1)) == 0; }

void ZORDEV_FLASH_MANAGER::dump_bool_to_database(BYTE** data, DWORD& index, std::string text) {
  // The room comes from m_stream, so the three dump methods need a current STREAM_SCOPE naming the
  // buffer that *data points to.
  Writer(*data, m_stream.room(*data, kFile), kFile).write_bool(index, text, Dialect::Flash);
}

void ZORDEV_FLASH_MANAGER::dump_string_to_database(BYTE** data, DWORD& index, std::string text) {
  Writer(*data, m_stream.room(*data, kFile), kFile).write_string(index, text, Dialect::Flash, false,
                                                                  ZORDEV_MANAGER_STRING);
}

void ZORDEV_FLASH_MANAGER::dump_value_to_database(BYTE** data, DWORD& index, std::string text, DWORD count) {
  ZORDEV_CHECK(kFile, !text.empty(), "string.size() > 0");
  // A typing error in a timing or a size must not become a silent 0.
  bool converted = false;
  const DWORD value = get_dword_from_string(text, &converted);
  // Checked before the Writer is made, so text that fails to convert leaves the stream untouched.
  ZORDEV_CHECK(kFile, converted, "converted");
  Writer(*data, m_stream.room(*data, kFile), kFile).write_number(index, value, count);
}

// Also serves the dialogue, where check_answer puts "0x" before hexadecimal answers: "FE" arrives
// as "0xFE" and gives 254. Callers must test *ok, since 0 is a valid value too.
DWORD ZORDEV_FLASH_MANAGER::get_dword_from_string(std::string text, bool* ok) const {
  return ZOR_COMMON::convert_string_to_dword(text, true, ok, nullptr, true);
}

// The five typed getters differ only in the type of `value`, so choose one by the member's type in
// the member list.
void ZORDEV_FLASH_MANAGER::get_bool_data(BYTE* data, DWORD& index, bool* value) const {
  read_member_at<Dialect::Flash>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_FLASH_MANAGER::get_byte_data(BYTE* data, DWORD& index, BYTE* value) const {
  read_member_at<Dialect::Flash>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_FLASH_MANAGER::get_word_data(BYTE* data, DWORD& index, WORD* value) const {
  read_member_at<Dialect::Flash>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_FLASH_MANAGER::get_dword_data(BYTE* data, DWORD& index, DWORD* value) const {
  read_member_at<Dialect::Flash>(data, m_stream.room(data, kFile), index, kFile, *value);
}

void ZORDEV_FLASH_MANAGER::get_string_data(BYTE* data, DWORD& index, std::string* value) const {
  read_member_at<Dialect::Flash>(data, m_stream.room(data, kFile), index, kFile, *value);
}

// Reads an untagged value, so it cannot stand in for get_dword_data, which reads a record member.
DWORD ZORDEV_FLASH_MANAGER::get_dword(BYTE* data, DWORD& index) const {
  DWORD value = 0;
  read_at(data, m_stream.room(data, kFile), index, kFile,
          [&value](Cursor& in) { value = zordev::byte_stream::read_untagged_dword(in); });
  return value;
}

void ZORDEV_FLASH_MANAGER::confirm_data_type_end(BYTE* data, DWORD& index) const {
  read_at(data, m_stream.room(data, kFile), index, kFile,
          [](Cursor& in) { zordev::byte_stream::confirm_end(in, '1'); });
}

// Expects the mark '2', where confirm_data_type_end expects '1'; the two checks are not
// interchangeable.
void ZORDEV_FLASH_MANAGER::confirm_database_end(BYTE* data, DWORD& index) const {
  read_at(data, m_stream.room(data, kFile), index, kFile,
          [](Cursor& in) { zordev::byte_stream::confirm_end(in, '2'); });
}

// Compression and decompression use the caller's counts instead of m_stream, so they need no
// STREAM_SCOPE. The caller owns the returned buffer and must keep `new_count`, as the pointer
// carries no size.
std::unique_ptr<BYTE[]> ZORDEV_FLASH_MANAGER::compress_data(const BYTE* data, DWORD offset, DWORD count,
                                                           DWORD& new_count) const {
  return zordev::byte_stream::compress(data, offset, count, new_count, kFile);
}

std::unique_ptr<BYTE[]> ZORDEV_FLASH_MANAGER::decompress_data(const BYTE* data, DWORD decompressed_count,
                                                             DWORD original_count) const {
  return zordev::byte_stream::decompress(data, decompressed_count, original_count, kFile);
}

WORD ZORDEV_FLASH_MANAGER::calculate_crc16(const BYTE* /*data*/, DWORD /*length*/) const { return 0; }
