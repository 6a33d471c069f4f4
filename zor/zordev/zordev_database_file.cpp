// Reading a compiled database file: its header read and checked first, then
// the rest, no longer than the payload's stream can be, inflated.
#include "zordev/zordev_database_file.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zordev/host/host_fio.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"
#include "zordev/zordev_coding.h"
#include "zordev/zordev_cursor.h"

namespace zordev::database_file {

namespace {

// The four-iterator std::equal also compares lengths, so an expected text that is not exactly as
// long as the bytes never matches. The cast matters where char is signed: 0x80 would otherwise
// compare as -128 against 128.
bool same(std::span<const BYTE> bytes, std::string_view expected) {
  return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end(),
                    [](BYTE byte, char c) { return byte == static_cast<BYTE>(c); });
}

}  // namespace

Payload read(const std::string& path, const Format& format) {
  FIO_FILE_READER file(path.c_str());
  // Missing is told from present but unreadable as the status query
  // followed by an open tells them; 4 GiB and more is no database.
  DWORD status_size = 0;
  const bool found = file.opened() ? file.size() <= 0xFFFFFFFFull
                                   : FIO_FILE_SYSTEM::exists(path.c_str()) &&
                                         FIO_FILE_SYSTEM::size(path.c_str(), &status_size);
  ZORDEV_CHECK(format.file, found, format.missing_text);
  ZORDEV_CHECK(format.file, file.opened(), "input.good()");
  const DWORD file_size = static_cast<DWORD>(file.size());
  ZORDEV_CHECK(format.file, file_size > kHeaderSize + kTrailerSize, "file_size > (8 + 32 + 4 + 2)");

  // The header first: a file of another kind is refused by its magic before
  // the rest is read, and the payload's length bounds what the rest may be.
  std::vector<BYTE> bytes;
  ZORDEV_CHECK(format.file, file.read(bytes, kHeaderSize) == kHeaderSize, "input.gcount() == file_size");
  ReportingCursor header(bytes.data(), kHeaderSize, 0, format.file);
  ZORDEV_CHECK(format.file, same(header.take_bytes(kMagicSize), format.magic), format.magic_text);
  ZORDEV_CHECK(format.file, same(header.take_bytes(kIdentifierSize), format.identifier), format.identifier_text);
  Payload payload;
  payload.size = header.take_le(4);
  const DWORD stream_size = file_size - kHeaderSize - kTrailerSize;
  ZORDEV_CHECK(format.file, stream_size <= coding::compress_capacity(payload.size),
               "file_size <= 8 + 32 + 4 + compress_bound(memory_size) + 2");
  const DWORD rest = file_size - kHeaderSize;
  ZORDEV_CHECK(format.file, file.read(bytes, rest) == rest, "input.gcount() == file_size");
  payload.data = byte_stream::decompress(bytes.data() + kHeaderSize, stream_size, payload.size, format.file);
  return payload;
}

void write(const std::string& path, const BYTE* data, DWORD count, const char* file) {
  std::vector<BYTE> bytes(data, data + count);
  bytes.resize(bytes.size() + kTrailerSize, 0);
  if (fio_replace_file(path.c_str(), bytes.data(), bytes.size())) return;
  MSG_INTERNAL_ERROR::report_varg(kZordevModule, file, __LINE__, "cannot write %s: %s", path.c_str(),
                                  fio_replace_failure().c_str());
  MSG_INTERNAL_ERROR::report("fio_replace_file(target, data, size)", kZordevModule, file, __LINE__);
}

std::string fault(const std::string& path, const Format& format) {
  if (const std::string reason = fio_read_error(path.c_str()); !reason.empty()) return reason;
  DWORD size = 0;
  if (!FIO_FILE_SYSTEM::size(path.c_str(), &size)) return "it is 4 GiB or larger, more than a database can be";
  zor_host::drovak_ifstream input(path.c_str(), std::ios_base::binary);
  char header[kMagicSize + kIdentifierSize] = {};
  input.read(header, sizeof header);
  const std::string_view bytes(header, static_cast<size_t>(input.gcount()));
  const std::string what = std::string("a ") + format.description;
  if (!bytes.starts_with(format.magic))
    return "it is not " + what + " (it does not begin with " + std::string(format.magic) + ")";
  if (bytes.substr(kMagicSize) != format.identifier) return "it is " + what + " of a layout this library does not read";
  if (size <= kHeaderSize + kTrailerSize) return "it is " + what + " cut short inside its header";
  return "";
}

}  // namespace zordev::database_file
