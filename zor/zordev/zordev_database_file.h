// Internal: reading a compiled database file (zor_dev_info.pcf,
// zor_flash.pcf) up to its inflated payload. Both loaders read the same
// header and differ only in its magic, its layout identifier and the texts
// and file name of their reports.
//
// Layout, integers little-endian:
//   0   8  magic
//   8  32  layout identifier
//  40   4  length of the inflated payload
//  44   …  the payload as one zlib stream
//  -2   2  trailer, never read
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "zordev/host/host_types.h"

namespace zordev::database_file {

inline constexpr DWORD kMagicSize = 8;
inline constexpr DWORD kIdentifierSize = 32;
inline constexpr DWORD kHeaderSize = kMagicSize + kIdentifierSize + 4;
inline constexpr DWORD kTrailerSize = 2;

// What tells one database's files from the other's, and how it reports.
struct Format {
  std::string_view magic;       // kMagicSize characters
  std::string_view identifier;  // kIdentifierSize characters
  const char* missing_text;     // the file is missing or not a regular file
  const char* magic_text;       // the magic differs
  const char* identifier_text;  // the identifier differs
  const char* file;             // the reporting subsystem's file name
  const char* description;      // what people call such a file: "compiled flash database"
};

struct Payload {
  std::unique_ptr<BYTE[]> data;
  DWORD size = 0;
};

// The inflated payload of the file at `path`. The header is read first and
// the rest only when the header holds. Reports, checked in this order:
// `missing_text`; "input.good()" (it did not open);
// "file_size > (8 + 32 + 4 + 2)"; "input.gcount() == file_size" (it shrank
// while being read); `magic_text`; `identifier_text`;
// "file_size <= 8 + 32 + 4 + compress_bound(memory_size) + 2" (more than a
// stream of the payload's length can be); "input.gcount() == file_size";
// then those of the decompression (a payload length that deflate cannot
// reach from the stream, a damaged stream, a stream of another length).
Payload read(const std::string& path, const Format& format);

// Puts `count` bytes of a compiled database and its trailer at `path`
// through the host's atomic replacement, so that a failed write leaves the
// old file as it was. A failure says on stderr why, then reports
// "fio_replace_file(target, data, size)" as subsystem `file`.
void write(const std::string& path, const BYTE* data, DWORD count, const char* file);

// Why the file at `path` cannot be loaded as a database of `format`, as far
// as the file system and the header tell, without a report: the system's
// reason it cannot be read ("No such file or directory", "Is a directory"),
// or what its first bytes say it is not. "" when it passes; damage past the
// header is then read()'s to report.
std::string fault(const std::string& path, const Format& format);

}  // namespace zordev::database_file
