// Internal: the typed byte stream both compiled databases carry, with one
// bounds-checked writer and the typed reads over the library's reporting
// cursor (zordev_cursor.h). The device and flash managers differ in a few
// acceptance rules and messages (the Dialect); each reports with its own file
// name.
//
// Stream layout: every value is a tag byte (ZORDEV_MANAGER_TYPE) and its
// payload, little-endian: bool 1 byte (0/1), byte 1, word 2, dword/enum 4,
// text = 1 length byte + that many bytes (no terminator). Records end with
// "END1", the database with "END2". Untagged dwords (counts, table entries)
// are 4 bytes without a tag.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "zordev/host/host_gen.h"
#include "zordev/host/host_types.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_cursor.h"
#include "zordev/zordev_manager_type.h"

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

// The typed reads of the stream, through a reporting cursor: a value that
// would pass the end is reported ("index + count <= size") and nothing more
// is read; a wrong tag or bool byte reports its check.
using Cursor = ReportingCursor;

ZORDEV_STREAM_INLINE BYTE read_tag(Cursor& in) { return in.take_byte(); }

ZORDEV_STREAM_INLINE bool read_bool(Cursor& in) {
  in.expect(read_tag(in) == ZORDEV_MANAGER_BOOL, "type == ZORDEV_MANAGER_BOOL");
  const BYTE value = in.take_byte();
  in.expect(value == 0 || value == 1, "value == 0 || value == 1");
  return value == 1;
}
ZORDEV_STREAM_INLINE BYTE read_byte(Cursor& in) {
  in.expect(read_tag(in) == ZORDEV_MANAGER_BYTE, "type == ZORDEV_MANAGER_BYTE");
  return in.take_byte();
}
ZORDEV_STREAM_INLINE WORD read_word(Cursor& in) {
  in.expect(read_tag(in) == ZORDEV_MANAGER_WORD, "type == ZORDEV_MANAGER_WORD");
  return static_cast<WORD>(in.take_le(2));
}
// Device: tags 0, 6, 7. Flash: tag 6.
ZORDEV_STREAM_INLINE DWORD read_dword(Cursor& in, Dialect dialect) {
  const BYTE type = read_tag(in);
  if (dialect == Dialect::Device)
    in.expect(type == ZORDEV_MANAGER_DEVID_ENUM || type == ZORDEV_MANAGER_DWORD || type == ZORDEV_MANAGER_ENUM,
              "type == ZORDEV_MANAGER_DEVID_ENUM || type == ZORDEV_MANAGER_DWORD || type == ZORDEV_MANAGER_ENUM");
  else
    in.expect(type == ZORDEV_MANAGER_DWORD, "type == ZORDEV_MANAGER_DWORD");
  return in.take_le(4);
}
// Device: tags 1, 2; empty only when allow_empty. Flash: tag 2, empty
// allowed. Into `text`, reusing its storage; a failed read leaves it as it
// was.
ZORDEV_STREAM_INLINE void read_string(Cursor& in, Dialect dialect, bool allow_empty, std::string& text) {
  const BYTE type = read_tag(in);
  if (dialect == Dialect::Device)
    in.expect(type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING,
              "type == ZORDEV_MANAGER_DEVID_STR || type == ZORDEV_MANAGER_STRING");
  else
    in.expect(type == ZORDEV_MANAGER_STRING, "type == ZORDEV_MANAGER_STRING");
  const BYTE length = in.take_byte();
  if (dialect == Dialect::Device && length == 0) in.expect(allow_empty, "allow_empty");
  const std::span<const BYTE> bytes = in.take_bytes(length);
  // Many members are empty; clearing is inline. Appending to the cleared
  // text costs less than assign's general replacement (BM_FlashPaired <= 1.5).
  text.clear();
  if (length != 0) text.append(reinterpret_cast<const char*>(bytes.data()), length);
}
ZORDEV_STREAM_INLINE DWORD read_untagged_dword(Cursor& in) { return in.take_le(4); }

void confirm_end_bytewise(Cursor& in, char last);
// Consumes "END" followed by `last` ('1' or '2'). A marker that is whole
// and right is taken in one comparison; any other is read byte by byte,
// so that the report names the first byte that differs.
ZORDEV_STREAM_INLINE void confirm_end(Cursor& in, char last) {
  const DWORD marker = DWORD('E') | DWORD('N') << 8 | DWORD('D') << 16 | DWORD(BYTE(last)) << 24;
  if (const BYTE* at = in.peek(4); at != nullptr && coding::load_le(at, 4) == marker) [[likely]] {
    in.skip(4);
    return;
  }
  confirm_end_bytewise(in, last);
}

// Reads of a block that the cursor's peek proved inside the buffer, for the
// most bytes the reads can take: no bounds checks, and the checks of the tags and
// of bool values only noted, so that a record decodes without a branch per
// value (BM_FlashPaired <= 1.5). A block whose note says that a
// check failed is read again through the cursor, which reports the first.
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
      member = static_cast<WORD>(coding::load_le(at + 1, 2));
      m_taken += 3;
    } else {
      static_assert(std::is_same_v<Member, DWORD> || std::is_same_v<Member, int> || std::is_enum_v<Member>);
      note(at[0] == ZORDEV_MANAGER_DWORD);
      member = static_cast<Member>(coding::load_le(at + 1, 4));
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
ZORDEV_STREAM_INLINE void read_member(Cursor& in, Member& member) {
  if constexpr (std::is_same_v<Member, std::string>) {
    member.clear();
    read_string(in, dialect, true, member);
  } else if constexpr (std::is_same_v<Member, bool>) {
    member = read_bool(in);
  } else if constexpr (std::is_same_v<Member, BYTE>) {
    member = read_byte(in);
  } else if constexpr (std::is_same_v<Member, WORD>) {
    member = read_word(in);
  } else {
    static_assert(std::is_same_v<Member, DWORD> || std::is_same_v<Member, int> || std::is_enum_v<Member>);
    member = static_cast<Member>(read_dword(in, dialect));
  }
}

// Runs `read` on a cursor over data[0, size) from `index`, reporting as
// `file`, and moves `index` past what it read: the stream operations that
// take their position by reference. A report that a handler turns into an
// exception leaves `index` past what was taken, as a walk over the bytes
// would.
template <typename Read>
ZORDEV_STREAM_INLINE void read_at(const BYTE* data, DWORD size, DWORD& index, const char* file, Read read) {
  struct Position {
    Cursor in;
    DWORD& index;
    ~Position() { index = in.index(); }
  } at{Cursor(data, size, index, file), index};
  read(at.in);
}

// One record member at `index`, by its type, as read_member reads it.
template <Dialect dialect, typename Member>
ZORDEV_STREAM_INLINE void read_member_at(const BYTE* data, DWORD size, DWORD& index, const char* file,
                                         Member& member) {
  read_at(data, size, index, file, [&member](Cursor& in) { read_member<dialect>(in, member); });
}

// Copies data[0, offset) and appends the zlib stream of data[offset, count).
std::unique_ptr<BYTE[]> compress(const BYTE* data, DWORD offset, DWORD count, DWORD& new_count,
                                 const char* file);
// Inflates `compressed_count` bytes into exactly `original_count` bytes. An
// original_count beyond what deflate can produce from the input is refused
// before anything is allocated.
std::unique_ptr<BYTE[]> decompress(const BYTE* data, DWORD compressed_count, DWORD original_count,
                                   const char* file);

}  // namespace zordev::byte_stream
