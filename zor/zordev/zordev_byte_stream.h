// Internal: the typed byte stream both compiled databases carry, with one
// bounds-checked writer and reader. The device and flash managers differ in a
// few acceptance rules and messages (the Dialect); each reports with its own
// file name.
//
// Stream layout: every value is a tag byte (ZORDEV_MANAGER_TYPE) and its
// payload, little-endian: bool 1 byte (0/1), byte 1, word 2, dword/enum 4,
// text = 1 length byte + that many bytes (no terminator). Records end with
// "END1", the database with "END2". Untagged dwords (counts, table entries)
// are 4 bytes without a tag.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "zordev/host/host_gen.h"
#include "zordev/host/host_types.h"
#include "zordev/zordev_manager_type.h"

// The reads are forced inline: a record's decoder calls them dozens of times,
// where the compiler's size heuristics would otherwise keep them out of line.
// This, with the one cold exit below, holds the loaders' goals in bench/
// (BM_DevInfoPaired and BM_FlashPaired <= 1.5).
#if defined(__GNUC__)
#define ZORDEV_STREAM_INLINE [[gnu::always_inline]] inline
#else
#define ZORDEV_STREAM_INLINE inline
#endif

namespace zordev::byte_stream {

enum class Dialect { Device, Flash };

// Writes into a buffer of fixed capacity. A write that would pass the end is
// reported ("index + count <= capacity") and nothing is written.
class Writer {
 public:
  Writer(BYTE* data, DWORD capacity, const char* file) : m_data(data), m_capacity(capacity), m_file(file) {}

  void put_byte(DWORD& index, BYTE value);
  void put_le(DWORD& index, DWORD value, unsigned count);  // count 1, 2 or 4
  void put_text_bytes(DWORD& index, const std::string& text);

  void write_bool(DWORD& index, const std::string& text, Dialect dialect);
  // Device: tag `type` (1 or 2), empty text when allow_empty. Flash: tag 2,
  // never empty. Texts over 255 bytes are refused.
  void write_string(DWORD& index, const std::string& text, Dialect dialect, bool allow_empty,
                    ZORDEV_MANAGER_TYPE type);
  // Tag 4, 5 or 6 for count 1, 2, 4 and the low `count` bytes of value.
  void write_number(DWORD& index, DWORD value, DWORD count);
  void write_enum(DWORD& index, DWORD value);
  void write_untagged_dword(DWORD& index, DWORD value);


 private:
  void require(DWORD index, DWORD count) const;
  BYTE* m_data;
  DWORD m_capacity;
  const char* m_file;
};

// Checks of one source field before it is written, so that a value is never
// cut down or a control byte carried into a name. A failure first says on
// stderr which `line` of the source and which `member` it is, then reports:
// a number too large for `count` (1, 2 or 4) bytes ("value <= width_maximum"),
// a text holding a byte below 0x20 or 0x7F ("is_printable(string)"; bytes from
// 0x80 on are left to the text's encoding).
void check_source_width(const char* file, DWORD value, DWORD count, DWORD line, const char* member);
// The position of the first byte of `text` that no source text may hold
// (gen_is_control_byte); std::string::npos when there is none.
inline size_t first_control_byte(const std::string& text) {
  const auto at = std::find_if(text.begin(), text.end(), gen_is_control_byte);
  return at == text.end() ? std::string::npos : static_cast<size_t>(at - text.begin());
}
void check_source_text(const char* file, const std::string& text, DWORD line, const char* member);

// What the checks of a source row need to know of one member.
struct SourceMember {
  const char* name;
  bool text;
  DWORD width;  // 1 or 2 for a number the writer stores in that many bytes; else 0
};

// Those checks for every field of a source row: `member_of(i)` describes
// field i, and `to_number(text, &converted)` is the manager's reading of a
// number (a field it cannot read is left to the writer's own check).
template <typename MemberOf, typename ToNumber>
void check_source_row(const char* file, const std::vector<std::string>& fields, DWORD line, MemberOf member_of,
                      ToNumber to_number) {
  for (DWORD i = 0; i < fields.size(); ++i) {
    const SourceMember member = member_of(i);
    if (member.text) check_source_text(file, fields[i], line, member.name);
    if (member.width == 0) continue;
    bool converted = false;
    const DWORD value = to_number(fields[i], &converted);
    if (converted) check_source_width(file, value, member.width, line, member.name);
  }
}

// The little-endian value of the `count` (1 to 4) bytes at `at`. On a
// little-endian host the stream's bytes are already the value's.
ZORDEV_STREAM_INLINE DWORD load_le(const BYTE* at, unsigned count) {
  DWORD value = 0;
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(&value, at, count);
  else
    for (unsigned i = 0; i < count; ++i) value |= DWORD(at[i]) << (8 * i);
  return value;
}

// Reads from a buffer of known size. A read that would pass the end is
// reported ("index + count <= size") and nothing is read. The reads are
// inline, as the loaders decode thousands of values per file; every report
// leaves through one cold function.
class Reader {
 public:
  Reader(const BYTE* data, DWORD size, const char* file) : m_data(data), m_size(size), m_file(file) {}

  ZORDEV_STREAM_INLINE BYTE take_byte(DWORD& index) const {
    require(index, 1);
    return m_data[index++];
  }
  ZORDEV_STREAM_INLINE DWORD take_le(DWORD& index, unsigned count) const {  // count 1 to 4
    require(index, count);
    const BYTE* at = m_data + index;
    index += count;
    return load_le(at, count);
  }

  ZORDEV_STREAM_INLINE bool read_bool(DWORD& index) const {
    expect(take_tag(index) == ZORDEV_MANAGER_BOOL, "type == ZORDEV_MANAGER_BOOL");
    const BYTE value = take_byte(index);
    expect(value == 0 || value == 1, "value == 0 || value == 1");
    return value == 1;
  }
  ZORDEV_STREAM_INLINE BYTE read_byte(DWORD& index) const {
    expect(take_tag(index) == ZORDEV_MANAGER_BYTE, "type == ZORDEV_MANAGER_BYTE");
    return take_byte(index);
  }
  ZORDEV_STREAM_INLINE WORD read_word(DWORD& index) const {
    expect(take_tag(index) == ZORDEV_MANAGER_WORD, "type == ZORDEV_MANAGER_WORD");
    return static_cast<WORD>(take_le(index, 2));
  }
  // Device: tags 0, 6, 7. Flash: tag 6.
  ZORDEV_STREAM_INLINE DWORD read_dword(DWORD& index, Dialect dialect) const {
    const BYTE type = take_tag(index);
    if (dialect == Dialect::Device)
      expect(type == ZORDEV_MANAGER_DEVID_ENUM || type == ZORDEV_MANAGER_DWORD || type == ZORDEV_MANAGER_ENUM,
             "type == ZORDEV_MANAGER_DEVID_ENUM || type == ZORDEV_MANAGER_DWORD || type == ZORDEV_MANAGER_ENUM");
    else
      expect(type == ZORDEV_MANAGER_DWORD, "type == ZORDEV_MANAGER_DWORD");
    return take_le(index, 4);
  }
  // Device: tags 1, 2; empty only when allow_empty. Flash: tag 2, empty
  // allowed. Into `text`, reusing its storage; a failed read leaves it as it
  // was.
  ZORDEV_STREAM_INLINE void read_string(DWORD& index, Dialect dialect, bool allow_empty, std::string& text) const {
    const BYTE type = take_tag(index);
    if (dialect == Dialect::Device)
      expect(type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING,
             "type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING");
    else
      expect(type == ZORDEV_MANAGER_STRING, "type == ZORDEV_MANAGER_STRING");
    const BYTE length = take_byte(index);
    if (dialect == Dialect::Device && length == 0) expect(allow_empty, "allow_empty");
    require(index, length);
    // Many members are empty; clearing is inline. Appending to the cleared
    // text costs less than assign's general replacement (BM_FlashPaired <= 1.5).
    text.clear();
    if (length != 0) text.append(reinterpret_cast<const char*>(m_data + index), length);
    index += length;
  }
  ZORDEV_STREAM_INLINE DWORD read_untagged_dword(DWORD& index) const { return take_le(index, 4); }
  // The next `count` elements of `element_size` bytes, bounds checked once
  // for a caller that decodes a whole block; nothing is taken when they do
  // not fit.
  std::span<const BYTE> take_array(DWORD& index, DWORD count, DWORD element_size) const {
    const QWORD bytes = QWORD(count) * element_size;
    expect(index <= m_size && bytes <= m_size - index, "index + count <= size");
    const std::span<const BYTE> block(m_data + index, static_cast<size_t>(bytes));
    index += static_cast<DWORD>(bytes);
    return block;
  }
  // Consumes "END" followed by `last` ('1' or '2'). A marker that is whole
  // and right is taken in one comparison; any other is read byte by byte,
  // so that the report names the first byte that differs.
  ZORDEV_STREAM_INLINE void confirm_end(DWORD& index, char last) const {
    const DWORD marker = DWORD('E') | DWORD('N') << 8 | DWORD('D') << 16 | DWORD(BYTE(last)) << 24;
    if (index <= m_size && 4 <= m_size - index && load_le(m_data + index, 4) == marker) [[likely]] {
      index += 4;
      return;
    }
    confirm_end_bytewise(index, last);
  }

  DWORD size() const { return m_size; }
  // The `count` bytes from `index` for a BlockReader, or null when they do
  // not lie inside the buffer.
  const BYTE* block(DWORD index, DWORD count) const { return fits(index, count) ? m_data + index : nullptr; }
  // Whether `count` bytes from `index` lie inside the buffer, for a reader
  // that refuses damaged input itself before it reads.
  bool fits(DWORD index, DWORD count) const { return index <= m_size && count <= m_size - index; }

  // Untagged data that names its own checks (the naming data): the byte at
  // `index`; an index outside reports `text`.
  ZORDEV_STREAM_INLINE BYTE byte_at(DWORD index, const char* text) const {
    expect(index < m_size, text);
    return m_data[index];
  }

 private:
  ZORDEV_STREAM_INLINE void require(DWORD index, DWORD count) const {
    expect(index <= m_size && count <= m_size - index, "index + count <= size");
  }
  // The report names the line of the check that failed.
  // __builtin_LINE rather than std::source_location: clang 14 (the fuzz
  // build) has no std::source_location with this standard library.
  ZORDEV_STREAM_INLINE void expect(bool condition, const char* text, unsigned line = __builtin_LINE()) const {
    if (!condition) [[unlikely]] fail(m_file, text, line);
  }
  // Static, so that a reader's address never escapes: a decoder may keep a
  // local reader and cursor in registers while it stores bytes.
  [[noreturn, gnu::cold, gnu::noinline]] static void fail(const char* file, const char* text, unsigned line);
  ZORDEV_STREAM_INLINE BYTE take_tag(DWORD& index) const { return take_byte(index); }
  void confirm_end_bytewise(DWORD& index, char last) const;
  const BYTE* m_data;
  DWORD m_size;
  const char* m_file;
};

// Reads of a block that Reader::block proved inside the buffer, for the most
// bytes the reads can take: no bounds checks, and the checks of the tags and
// of bool values only noted, so that a record decodes without a branch per
// value (BM_FlashPaired <= 1.5). A block whose note says that a
// check failed is read again through the Reader, which reports the first.
// The flash dialect's rules.
class BlockReader {
 public:
  explicit BlockReader(const BYTE* block) : m_block(block) {}

  bool all_checks_hold() const { return m_checks_hold; }
  DWORD taken() const { return m_taken; }

  template <typename Member>
  ZORDEV_STREAM_INLINE void read_flash_member(Member& member) {
    const BYTE* at = m_block + m_taken;
    if constexpr (std::is_same_v<Member, std::string>) {
      note(at[0] == ZORDEV_MANAGER_STRING);
      const BYTE length = at[1];
      member.clear();
      if (length != 0) member.append(reinterpret_cast<const char*>(at + 2), length);
      m_taken += 2 + length;
    } else if constexpr (std::is_same_v<Member, bool>) {
      note(at[0] == ZORDEV_MANAGER_BOOL);
      note(at[1] <= 1);
      member = at[1] == 1;
      m_taken += 2;
    } else if constexpr (std::is_same_v<Member, BYTE>) {
      note(at[0] == ZORDEV_MANAGER_BYTE);
      member = at[1];
      m_taken += 2;
    } else if constexpr (std::is_same_v<Member, WORD>) {
      note(at[0] == ZORDEV_MANAGER_WORD);
      member = static_cast<WORD>(load_le(at + 1, 2));
      m_taken += 3;
    } else {
      static_assert(std::is_same_v<Member, DWORD> || std::is_same_v<Member, int> || std::is_enum_v<Member>);
      note(at[0] == ZORDEV_MANAGER_DWORD);
      member = static_cast<Member>(load_le(at + 1, 4));
      m_taken += 5;
    }
  }

 private:
  ZORDEV_STREAM_INLINE void note(bool holds) { m_checks_hold &= holds; }

  const BYTE* m_block;
  DWORD m_taken = 0;
  bool m_checks_hold = true;
};

// Reads one record member by its type with the dialect's rules: a text
// (empty allowed, cleared first), a bool, a BYTE, a WORD, or a DWORD read
// into a DWORD, int or enumeration member.
template <Dialect dialect, typename Member>
ZORDEV_STREAM_INLINE void read_member(const Reader& reader, DWORD& index, Member& member) {
  if constexpr (std::is_same_v<Member, std::string>) {
    member.clear();
    reader.read_string(index, dialect, true, member);
  } else if constexpr (std::is_same_v<Member, bool>) {
    member = reader.read_bool(index);
  } else if constexpr (std::is_same_v<Member, BYTE>) {
    member = reader.read_byte(index);
  } else if constexpr (std::is_same_v<Member, WORD>) {
    member = reader.read_word(index);
  } else {
    static_assert(std::is_same_v<Member, DWORD> || std::is_same_v<Member, int> || std::is_enum_v<Member>);
    member = static_cast<Member>(reader.read_dword(index, dialect));
  }
}

// Copies data[0, offset) and appends the zlib stream of data[offset, count).
std::unique_ptr<BYTE[]> compress(const BYTE* data, DWORD offset, DWORD count, DWORD& new_count,
                                 const char* file);
// Inflates `compressed_count` bytes into exactly `original_count` bytes. An
// original_count beyond what deflate can produce from the input is refused
// before anything is allocated.
std::unique_ptr<BYTE[]> decompress(const BYTE* data, DWORD compressed_count, DWORD original_count,
                                   const char* file);

// Deflate expands at most about 1032:1; a larger claim is forged.
inline constexpr QWORD kMaxInflateRatio = 1032;

// The largest zlib stream zlib's compress can produce for `count` bytes
// (compressBound's formula), with room to spare: the most a file can need
// for a payload of that length.
inline constexpr QWORD compress_capacity(QWORD count) {
  return count + (count >> 12) + (count >> 14) + (count >> 25) + 64;
}

}  // namespace zordev::byte_stream
