// Internal: what the sources of the flash manager share — the report file
// name and the member tables derived from the one member list.
#pragma once

#include <cstdio>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "zordev/host/host_common.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_database_file.h"
#include "zordev/zordev_flash_manager.h"

namespace zordev::flash {

// Every source of the flash manager reports as one subsystem.
inline constexpr const char* kFile = "zordev_flash_manager";

// Compiled file: magic, layout identifier, data-section length, then the
// zlib stream of the data section and two zero bytes.
inline constexpr std::string_view kFileMagic = "ZORIO_FM";
inline constexpr std::string_view ZORDEV_FLASH_INFO_CSV_MD5 = "e58bc25311bf5303874d34bcafcaa4c1";
static_assert(ZORDEV_FLASH_INFO_CSV_MD5.size() == 32, "ZORDEV_FLASH_INFO_CSV_MD5.size() == 32");
using zordev::database_file::kHeaderSize;
using zordev::database_file::kTrailerSize;
inline constexpr DWORD kFormatVersion = 1;
// The header checks of a compiled flash database and their report texts.
inline constexpr zordev::database_file::Format kDatabaseFormat{
    kFileMagic, ZORDEV_FLASH_INFO_CSV_MD5,
    "FIO_FILE_SYSTEM::exists(flash_file.fullpath().c_str()) && "
    "FIO_FILE_SYSTEM::status(flash_file.fullpath().c_str(), &stat_info)",
    "data[index++] == 'Z' && data[index++] == 'O' && data[index++] == 'R' && data[index++] == 'I' && "
    "data[index++] == 'O' && data[index++] == '_' && data[index++] == 'F' && data[index++] == 'M'",
    "Mismatch ID between flash file and reader", kFile, "compiled flash database"};
// Data section: version, record count and member count ahead of the
// records, "END2" behind them.
inline constexpr DWORD kDataHeadSize = 12;
inline constexpr DWORD kDataFixedBytes = kDataHeadSize + 4;

// An index member of 255 names no position of the identification bytes: the
// memory type is then not compared, and no other member matches there.
inline constexpr BYTE kNoPosition = 255;

// Protection divisors a user-defined flash may carry: up to this value, or
// kNoDivision. The dialogue offers no more than loading accepts.
inline constexpr BYTE kMaxProtectionDivision = 0x1F;
inline constexpr BYTE kNoDivision = 255;

// Messages of the codec and the dialogue go to standard output as they are.
inline void print_stdout(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Column kinds of the Flash Info CSV and of a compiled record.
enum class MemberKind { Text, Bool, Byte, Word, Dword };

template <typename T>
constexpr MemberKind kind_of();
template <>
constexpr MemberKind kind_of<std::string>() { return MemberKind::Text; }
template <>
constexpr MemberKind kind_of<bool>() { return MemberKind::Bool; }
template <>
constexpr MemberKind kind_of<BYTE>() { return MemberKind::Byte; }
template <>
constexpr MemberKind kind_of<WORD>() { return MemberKind::Word; }
template <>
constexpr MemberKind kind_of<DWORD>() { return MemberKind::Dword; }

inline constexpr MemberKind kMemberKinds[] = {
#define ZORDEV_SFL_KIND(type, name) kind_of<type>(),
    ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SFL_KIND)
#undef ZORDEV_SFL_KIND
};
static_assert(std::size(kMemberKinds) == TOTAL_DATABASE_MEMBER);

constexpr DWORD count_of(MemberKind kind) {
  DWORD count = 0;
  for (const MemberKind each : kMemberKinds) count += each == kind ? 1 : 0;
  return count;
}

// Stream bytes of one record apart from its text bytes: a tag per member, a
// length byte per text, the payloads and "END1".
inline constexpr DWORD kRecordFixedBytes = TOTAL_DATABASE_MEMBER + count_of(MemberKind::Text) +
                                           count_of(MemberKind::Bool) + count_of(MemberKind::Byte) +
                                           2 * count_of(MemberKind::Word) + 4 * count_of(MemberKind::Dword) + 4;
static_assert(kRecordFixedBytes == 85);

// Calls visit(member number, member name, member) for the 33 members in
// member order; the member is const when the record is. Forced inline, so
// that a record's decoder is one function (BM_FlashPaired).
template <typename Record, typename Visitor>
ZORDEV_STREAM_INLINE void visit_members(Record& record, Visitor&& visit) {
  DWORD number = 0;
#define ZORDEV_SFL_VISIT(type, name) visit(number++, #name, record.name);
  ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SFL_VISIT)
#undef ZORDEV_SFL_VISIT
}

// The most stream bytes one record can take: every text 255 bytes long.
inline constexpr DWORD kRecordMaxBytes = kRecordFixedBytes + 255 * count_of(MemberKind::Text);

// One record's 33 values. Where the most a record can take lies inside the
// buffer (all records but the last few), the values are read without a
// branch each and the checks are noted; a record that fails one, or lies
// near the end, is read through the checked cursor, which reports as the
// values are met. The cursor is a local of the caller, so that it stays in
// registers while BYTE members, which may alias anything, are stored
// (BM_FlashPaired <= 1.5).
ZORDEV_STREAM_INLINE void read_record(byte_stream::Cursor& in, ZORDEV_SFL_FLASH_INFO& record) {
  if (const BYTE* block = in.peek(kRecordMaxBytes)) {
    byte_stream::BlockReader unchecked(block);
    visit_members(record, [&](DWORD, const char*, auto& member) { unchecked.read_flash_member(member); });
    if (unchecked.all_checks_hold()) [[likely]] {
      in.skip(unchecked.taken());
      return;
    }
  }
  visit_members(record, [&](DWORD, const char*, auto& member) {
    byte_stream::read_member<byte_stream::Dialect::Flash>(in, member);
  });
}

// The non-empty lines of a Flash Info CSV, cut at a NUL byte and trimmed,
// each with its number among the non-empty lines (the row the table's rules
// name) and its line number in the file, counted from 1.
class CsvLines {
 public:
  explicit CsvLines(std::istream& input) : m_input(input) {}
  bool next(std::string& line) {
    std::string raw;
    while (std::getline(m_input, raw)) {
      ++m_file_line;
      line = gen_remove_leading_and_trailing_white_spaces(raw.substr(0, raw.find('\0')));
      if (line.empty()) continue;
      m_row = m_count++;
      return true;
    }
    return false;
  }
  DWORD row() const { return m_row; }
  DWORD file_line() const { return m_file_line; }

 private:
  std::istream& m_input;
  DWORD m_count = 0;
  DWORD m_row = 0;
  DWORD m_file_line = 0;
};

// The tokens of one prepared line: spaces, tabs and commas all separate.
inline std::vector<std::string> tokens_of(const std::string& line) {
  static const LINE_TOKENIZER tokenizer(" \t\n,", false, "", "", "", false);
  return tokenizer.tokenize(line);
}

// The kind row's spelling of each member kind, indexed by MemberKind.
inline constexpr const char* kKindTokens[] = {"STL_STRING", "bool", "BYTE", "WORD", "DWORD"};

// Member names in member order, as the name row holds them (any case).
inline constexpr const char* kMemberNames[] = {
#define ZORDEV_SFL_NAME_OF(type, name) #name,
    ZORDEV_SFL_FLASH_INFO_MEMBERS(ZORDEV_SFL_NAME_OF)
#undef ZORDEV_SFL_NAME_OF
};

// The header rules the generator and the data check share, for a row of
// TOTAL_DATABASE_MEMBER tokens: the first column whose token is not its
// member's kind spelled exactly (kind row), or not its member's name in any
// letter case (name row); kNoColumn when every column is.
inline constexpr DWORD kNoColumn = 0xFFFFFFFF;
inline DWORD first_wrong_kind(const std::vector<std::string>& tokens) {
  for (DWORD i = 0; i < TOTAL_DATABASE_MEMBER; ++i)
    if (tokens[i] != kKindTokens[static_cast<int>(kMemberKinds[i])]) return i;
  return kNoColumn;
}
inline DWORD first_wrong_name(const std::vector<std::string>& tokens) {
  for (DWORD i = 0; i < TOTAL_DATABASE_MEMBER; ++i) {
    std::string name = tokens[i];
    stl_tolower(name);
    if (name != kMemberNames[i]) return i;
  }
  return kNoColumn;
}

// What a file saved with a UTF-8 byte-order mark begins with.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Row roles of the table, by number among the non-empty lines.
inline constexpr DWORD kKindRow = 0;
inline constexpr DWORD kNameRow = 1;
inline constexpr DWORD kFirstRecordRow = 8;
// Header rows 2, 3 and 7 may hold any number of tokens; every other row 33.
constexpr bool has_free_length(DWORD row) { return row == 2 || row == 3 || row == 7; }

// Whether loading accepts a user-defined flash with these members.
bool plausible(const ZORDEV_SFL_FLASH_INFO& info);

}  // namespace zordev::flash
