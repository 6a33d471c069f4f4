// Reading a compiled database file: the whole file in one read, its header
// checked, its payload inflated.
#include "zordev/zordev_database_file.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "zordev/host/host_fio.h"
#include "zordev/zordev_byte_stream.h"
#include "zordev/zordev_check.h"

namespace zordev::database_file {

namespace {

bool same(std::span<const BYTE> bytes, std::string_view expected) {
  return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end(),
                    [](BYTE byte, char c) { return byte == static_cast<BYTE>(c); });
}

}  // namespace

Payload read(const std::string& path, const Format& format) {
  FIO_FILE_CONTENT content = fio_read_file(path.c_str());
  ZORDEV_CHECK(format.file, content.found, format.missing_text);
  ZORDEV_CHECK(format.file, content.opened, "input.good()");
  ZORDEV_CHECK(format.file, content.size > kHeaderSize + kTrailerSize, "file_size > (8 + 32 + 4 + 2)");
  ZORDEV_CHECK(format.file, content.bytes.size() == content.size, "input.gcount() == file_size");
  const std::vector<BYTE> file = std::move(content.bytes);
  const DWORD file_size = static_cast<DWORD>(file.size());

  const byte_stream::Reader header(file.data(), file_size, format.file);
  DWORD index = 0;
  ZORDEV_CHECK(format.file, same(header.take_array(index, kMagicSize, 1), format.magic), format.magic_text);
  ZORDEV_CHECK(format.file, same(header.take_array(index, kIdentifierSize, 1), format.identifier),
               format.identifier_text);
  Payload payload;
  payload.size = header.read_untagged_dword(index);
  payload.data = byte_stream::decompress(file.data() + kHeaderSize, file_size - kHeaderSize - kTrailerSize,
                                         payload.size, format.file);
  return payload;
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
