// Generation of the compiled flash database from the Flash Info CSV: the
// table is read twice, once to validate it and size the data section exactly,
// once to write it.
#include <istream>
#include <string>
#include <vector>

#include "zordev/host/host_common.h"
#include "zordev/host/host_fio.h"
#include "zordev/host/host_gen.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_flash_manager.h"
#include "zordev/zordev_flash_manager_internal.h"

using zordev::byte_stream::Writer;
using zordev::flash::CsvLines;
using zordev::flash::kFile;
using zordev::flash::kFirstRecordRow;
using zordev::flash::kKindRow;
using zordev::flash::kNameRow;
using zordev::flash::tokens_of;
using zordev::flash::MemberKind;

namespace {

const MEM_INITIALIZER kMemoryRegistration("ZORDEV");


// The report of a kind row token that is not its member's kind.
std::string kind_condition(DWORD column) {
  const MemberKind kind = zordev::flash::kMemberKinds[column];
  return std::string("svec.at(i) == \"") + zordev::flash::kKindTokens[static_cast<int>(kind)] + "\"";
}

void check_kind_row(const std::vector<std::string>& tokens) {
  const DWORD wrong = zordev::flash::first_wrong_kind(tokens);
  ZORDEV_CHECK(kFile, wrong == zordev::flash::kNoColumn, kind_condition(wrong).c_str());
}

void check_name_row(const std::vector<std::string>& tokens) {
  ZORDEV_CHECK(kFile, zordev::flash::first_wrong_name(tokens) == zordev::flash::kNoColumn, "temp == m_name_list[i]");
}

QWORD record_row_size(const std::vector<std::string>& tokens) {
  QWORD size = zordev::flash::kRecordFixedBytes;
  for (DWORD i = 0; i < TOTAL_DATABASE_MEMBER; ++i)
    if (zordev::flash::kMemberKinds[i] == MemberKind::Text) size += tokens[i].size();
  return size;
}

}  // namespace

DWORD ZORDEV_FLASH_MANAGER::check_flash_file(FIO_PATH flash_file, DWORD& device_count) {
  zor_host::drovak_ifstream input(flash_file.fullpath().c_str());
  const bool status = input.is_open();
  device_count = 0;
  QWORD size = 0;
  CsvLines lines(input);
  std::string line;
  while (lines.next(line)) {
    const std::vector<std::string> tokens = tokens_of(line);
    const DWORD row = lines.row();
    if (!zordev::flash::has_free_length(row))
      ZORDEV_CHECK(kFile, tokens.size() == TOTAL_DATABASE_MEMBER,
                   "DWORD(svec.size()) == TOTAL_DATABASE_MEMBER");
    if (row == kKindRow) check_kind_row(tokens);
    if (row == kNameRow) check_name_row(tokens);
    if (row < kFirstRecordRow) continue;
    // Numbers that the writer would cut down and texts with control bytes
    // are refused before anything is written, naming the line and the member.
    zordev::byte_stream::check_source_row(
        kFile, tokens, lines.file_line(),
        [](DWORD i) {
          const MemberKind kind = zordev::flash::kMemberKinds[i];
          const DWORD width = kind == MemberKind::Byte ? 1 : kind == MemberKind::Word ? 2 : 0;
          return zordev::byte_stream::SourceMember{m_name_list[i], kind == MemberKind::Text, width};
        },
        [this](const std::string& text, bool* ok) { return get_dword_from_string(text, ok); });
    size += record_row_size(tokens);
    ++device_count;
    // The whole file, header included, must stay addressable by a DWORD.
    ZORDEV_CHECK(kFile, size + zordev::flash::kDataFixedBytes + zordev::flash::kHeaderSize <= 0xFFFFFFFFull,
                 "memory_size <= 0xFFFFFFFF");
  }
  ZORDEV_CHECK(kFile, status && device_count > 0, "status && device_count > 0");
  return static_cast<DWORD>(size + zordev::flash::kDataFixedBytes);
}

void ZORDEV_FLASH_MANAGER::dump_to_database(BYTE** data, DWORD& index, std::vector<std::string> tokens) {
  // The table may have changed since it was checked.
  ZORDEV_CHECK(kFile, tokens.size() == TOTAL_DATABASE_MEMBER, "DWORD(svec.size()) == TOTAL_DATABASE_MEMBER");
  for (DWORD i = 0; i < TOTAL_DATABASE_MEMBER; ++i) {
    switch (zordev::flash::kMemberKinds[i]) {
      case MemberKind::Text: dump_string_to_database(data, index, tokens[i]); break;
      case MemberKind::Bool: dump_bool_to_database(data, index, tokens[i]); break;
      case MemberKind::Byte: dump_value_to_database(data, index, tokens[i], 1); break;
      case MemberKind::Word: dump_value_to_database(data, index, tokens[i], 2); break;
      case MemberKind::Dword: dump_value_to_database(data, index, tokens[i], 4); break;
    }
  }
}

void ZORDEV_FLASH_MANAGER::generate_flash_database(FIO_PATH flash_file, FIO_PATH database_file) {
  using namespace zordev::flash;
  DWORD count = 0;
  const DWORD pure_memory_size = check_flash_file(flash_file, count);
  ZORDEV_CHECK(kFile, pure_memory_size > 0, "pure_memory_size > 0");
  const DWORD memory_size = pure_memory_size + kHeaderSize;
  std::vector<BYTE> memory(memory_size);
  const STREAM_SCOPE scope(*this, memory.data(), memory_size);
  BYTE* data = memory.data();
  // The header, the markers and the counts, which no stream operation of the
  // class writes, go through the same bounds-checked writer.
  Writer fixed(data, memory_size, kFile);
  DWORD index = 0;
  fixed.put_text_bytes(index, std::string(kFileMagic));
  fixed.put_text_bytes(index, std::string(ZORDEV_FLASH_INFO_CSV_MD5));
  fixed.write_untagged_dword(index, pure_memory_size);
  fixed.write_untagged_dword(index, kFormatVersion);
  fixed.write_untagged_dword(index, count);
  fixed.write_untagged_dword(index, TOTAL_DATABASE_MEMBER);

  zor_host::drovak_ifstream input(flash_file.fullpath().c_str());
  const bool status = input.is_open();
  CsvLines lines(input);
  std::string line;
  while (lines.next(line)) {
    if (lines.row() < kFirstRecordRow) continue;
    dump_to_database(&data, index, tokens_of(line));
    fixed.put_text_bytes(index, "END1");
  }
  ZORDEV_CHECK(kFile, status, "status");
  fixed.put_text_bytes(index, "END2");
  ZORDEV_CHECK(kFile, index == memory_size, "index == memory_size");
  DWORD compressed_size = 0;
  const std::unique_ptr<BYTE[]> compressed = compress_data(memory.data(), kHeaderSize, memory_size, compressed_size);
  zordev::database_file::write(database_file.fullpath(), compressed.get(), compressed_size, kFile);
}
