// The typed database byte stream: the bounds-checked writer, the byte-wise
// check of an end marker, and the compression of a payload behind an
// uncompressed header.
#include "zordev/zordev_byte_stream.h"

#include <cstring>

#include "zordev/host/host_common.h"
#include "zordev/zordev_check.h"

// Serialises typed values into a fixed-capacity buffer and compresses or restores a payload that
// may follow a plain header. The tagged write functions emit a type byte and then the value,
// moving the caller's index forward through low-level puts that check the remaining room before
// storing anything. Source values can be checked beforehand for width and for control characters,
// with the offending line and member named. Violations end in MSG_INTERNAL_ERROR::report, which
// does not return.
void ZORDEV_STREAM_BUFFER::outside(const char* file) {
  MSG_INTERNAL_ERROR::report("data inside the stream buffer", kZordevModule, file, __LINE__);
}

namespace zordev::byte_stream {

void check_source_width(const char* file, DWORD value, DWORD count, DWORD line, const char* member) {
  // One byte allows up to 255 and two bytes up to 65535. Four or more take the fixed maximum,
  // because shifting a 32-bit value by 32 is undefined.
  const DWORD maximum = count >= 4 ? 0xFFFFFFFFu : (DWORD{1} << (8 * count)) - 1;
  if (value <= maximum) return;
  // The detailed message has to come first, since the report after it never returns.
  MSG_INTERNAL_ERROR::report_varg(kZordevModule, file, __LINE__, "line %u, member %s: %u does not fit %u byte%s",
                                  line, member, value, count, count == 1 ? "" : "s");
  MSG_INTERNAL_ERROR::report("value <= width_maximum", kZordevModule, file, __LINE__);
}

void check_source_text(const char* file, const std::string& text, DWORD line, const char* member) {
  const size_t at = first_control_byte(text);
  if (at == std::string::npos) return;
  MSG_INTERNAL_ERROR::report_varg(kZordevModule, file, __LINE__, "line %u, member %s: control byte 0x%02X in the text",
                                  line, member, static_cast<unsigned char>(text[at]));
  MSG_INTERNAL_ERROR::report("is_printable(string)", kZordevModule, file, __LINE__);
}

void Writer::require(DWORD index, DWORD count) const {
  // Subtracting avoids a wrapping sum: index 5 plus count 0xFFFFFFFF would give 4 in 32 bits and
  // seem to fit. Testing index first keeps the subtraction from going below zero. With capacity 10
  // and index 8, a count of 2 passes and 3 does not.
  ZORDEV_CHECK(m_file, index <= m_capacity && count <= m_capacity - index, "index + count <= capacity");
}

void Writer::put_byte(DWORD& index, BYTE value) {
  require(index, 1);
  m_data[index++] = value;
}

void Writer::put_le(DWORD& index, DWORD value, unsigned count) {
  require(index, count);
  coding::store_le(m_data + index, value, count);
  index += count;
}

void Writer::put_text_bytes(DWORD& index, const std::string& text) {
  require(index, static_cast<DWORD>(text.size()));
  // No terminating NUL is stored; the length byte written by write_string is what delimits the
  // text.
  std::memcpy(m_data + index, text.data(), text.size());
  index += static_cast<DWORD>(text.size());
}

void Writer::write_bool(DWORD& index, const std::string& text, Dialect dialect) {
  // Only the Device dialect accepts an empty text, and it is stored as 0, the same as "FALSE".
  if (dialect == Dialect::Device)
    ZORDEV_CHECK(m_file, text.empty() || text == "FALSE" || text == "TRUE",
                 "string == \"\" || string == \"FALSE\" || string == \"TRUE\"");
  else
    ZORDEV_CHECK(m_file, text == "FALSE" || text == "TRUE", "string == \"FALSE\" || string == \"TRUE\"");
  put_byte(index, ZORDEV_MANAGER_BOOL);
  put_byte(index, text == "TRUE" ? 1 : 0);
}

void Writer::write_string(DWORD& index, const std::string& text, Dialect dialect, bool allow_empty,
                          ZORDEV_MANAGER_TYPE type) {
  if (dialect == Dialect::Device) {
    ZORDEV_CHECK(m_file, !text.empty() || allow_empty, "string.size() > 0 || allow_empty");
    ZORDEV_CHECK(m_file, type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING,
                 "type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING");
  } else {
    ZORDEV_CHECK(m_file, !text.empty(), "string.size() > 0");
    // Outside the Device dialect the caller's type and allow_empty have no effect: the text must
    // not be empty and is tagged as a plain string.
    type = ZORDEV_MANAGER_STRING;
  }
  // The length byte cannot express more; truncating would corrupt the text.
  ZORDEV_CHECK(m_file, text.size() <= 255, "string.size() <= 255");
  // "AB" takes four bytes: the tag, the length 2, then 'A' and 'B'.
  put_byte(index, type);
  put_byte(index, static_cast<BYTE>(text.size()));
  put_text_bytes(index, text);
}

void Writer::write_number(DWORD& index, DWORD value, DWORD count) {
  ZORDEV_CHECK(m_file, count == 1 || count == 2 || count == 4, "count == 1 || count == 2 || count == 4");
  // The tag records the width, so count decides both the type byte and how many value bytes follow
  // it.
  const BYTE tag = count == 1 ? ZORDEV_MANAGER_BYTE : count == 2 ? ZORDEV_MANAGER_WORD : ZORDEV_MANAGER_DWORD;
  put_byte(index, tag);
  put_le(index, value, count);
}

void Writer::write_enum(DWORD& index, DWORD value) {
  put_byte(index, ZORDEV_MANAGER_ENUM);
  put_le(index, value, 4);
}

// Without a tag, nothing in the stream identifies these four bytes; a reader has to expect them at
// this position.
void Writer::write_untagged_dword(DWORD& index, DWORD value) { put_le(index, value, 4); }

void confirm_end_bytewise(Cursor& in, char last) {
  in.expect(in.take_byte() == 'E', "data[index++] == 'E'");
  in.expect(in.take_byte() == 'N', "data[index++] == 'N'");
  in.expect(in.take_byte() == 'D', "data[index++] == 'D'");
  const bool matches = in.take_byte() == static_cast<BYTE>(last);
  in.expect(matches, last == '1' ? "data[index++] == '1'" : "data[index++] == '2'");
}

std::unique_ptr<BYTE[]> compress(const BYTE* data, DWORD offset, DWORD count, DWORD& new_count,
                                 const char* file) {
  ZORDEV_CHECK(file, offset < count, "offset < count");
  // zlib's own bound is always enough room, and far less than ten times the
  // input for large payloads.
  const QWORD capacity = coding::compress_capacity(count - offset);
  ZORDEV_CHECK(file, offset + capacity <= 0xFFFFFFFFull, "offset + compressed size <= 0xFFFFFFFF");
  auto scratch = std::make_unique<BYTE[]>(capacity);
  DWORD new_memory_count = static_cast<DWORD>(capacity);
  ZORDEV_CHECK(file, zlib_compress(scratch.get(), &new_memory_count, &data[offset], count - offset) == ZLIB_OK,
               "zlib_compress(new_data, &new_memory_count, &data[offset], count - offset) == ZLIB_OK");
  auto result = std::make_unique<BYTE[]>(QWORD(offset) + new_memory_count);
  std::memcpy(result.get(), data, offset);
  std::memcpy(result.get() + offset, scratch.get(), new_memory_count);
  new_count = offset + new_memory_count;
  return result;
}

std::unique_ptr<BYTE[]> decompress(const BYTE* data, DWORD compressed_count, DWORD original_count,
                                   const char* file) {
  ZORDEV_CHECK(file, compressed_count > 0 && original_count > 0, "decompressed_count > 0 && original_count > 0");
  ZORDEV_CHECK(file, QWORD(original_count) <= QWORD(compressed_count) * coding::kMaxInflateRatio,
               "original_count <= decompressed_count * 1032");
  // Not zero-filled: a successful inflate writes every byte (checked below).
  auto decompressed_data = std::make_unique_for_overwrite<BYTE[]>(original_count);
  DWORD new_dcmp_size = original_count;
  ZORDEV_CHECK(file, zlib_uncompress(decompressed_data.get(), &new_dcmp_size, data, compressed_count) == ZLIB_OK,
               "zlib_uncompress(decompressed_data, &new_dcmp_size, data, decompressed_count) == ZLIB_OK");
  ZORDEV_CHECK(file, new_dcmp_size == original_count, "new_dcmp_size == original_count");
  return decompressed_data;
}

}  // namespace zordev::byte_stream
