// Checks and warnings of the commands that read and write files: the
// generate commands' paths, checked before the library compiles a source,
// and the databases, checked before the library loads one, so that a
// mistake is named instead of reported as bad data or, worse, the source
// replaced by its own database; the dump commands' output, which must never
// be a database or the settings file; and the settings file set aside by a
// write.
#pragma once

#include <string>
#include <vector>

#include "zordev/host/host_fio.h"

namespace zordev_cli {

// 0 when SOURCE is a regular file that opens for reading; otherwise 2, with
// "zordev: cannot read SOURCE: <reason>" on stderr. What every command that
// reads a source checks first: a FIFO would block it, a device never end.
int check_readable(const std::string& source);

// How much of a file a read must give: the size its status states, or what
// the reads give (the attributes of Linux's sysfs state the size of a page
// and read shorter).
enum class FileLength { Stated, AsRead };

// A regular file of at most `largest` bytes (what its format can need, so
// that a large file of another kind is never read whole), read whole into
// `bytes`. "" when read; else why not, naming the file: it is no regular
// file that opens ("cannot read PATH: <reason>"), it is larger than `kind`
// can be, or (FileLength::Stated) it gave less than its stated size.
std::string read_failure(const std::string& path, QWORD largest, const char* kind, std::vector<BYTE>& bytes,
                         FileLength length = FileLength::Stated);
// The same, saying on stderr why not ("zordev: " and the failure).
bool read_whole_file(const std::string& path, QWORD largest, const char* kind, std::vector<BYTE>& bytes);

// The library's answer to why a file cannot be loaded as a database of its
// kind ("" when it may be).
using DatabaseFault = std::string (*)(FIO_PATH database_file);

// 0 when the database at `path` may be loaded; otherwise 2, with the
// message on stderr ("zordev: cannot read PATH: <reason>"), which for the
// `installed` database says what sets its directory.
int check_database(DatabaseFault fault_of, const std::string& path, bool installed);

// 0 when generation may go on; otherwise the exit status, with the message
// on stderr: a SOURCE that cannot be read ("zordev: cannot read SOURCE:
// <reason>", 2) or that begins with a UTF-8 byte-order mark (2), a TARGET
// that cannot be written ("zordev: cannot write TARGET: <reason>", 2) or that
// is the SOURCE itself (64).
int check_generate_paths(const std::string& source, const std::string& target);

// 0 when a dump of `database` may write OUT; otherwise 64, with the message
// on stderr: OUT is the database itself, the installed database of either
// kind or the settings file (through a link or another spelling too), or a
// file whose first bytes are those of a compiled database or a settings
// file. A CSV in their place would lose them.
int check_dump_output(const std::string& out, const std::string& database);

// The warning on stderr when a write of zor_flash.ini found it damaged and
// moved it to `set_aside` (nothing when that is empty).
void warn_if_set_aside(const std::string& set_aside);

// The message of a write of zor_flash.ini that failed, with its reason when
// the library gave one; returns the exit status (2).
int settings_write_failed(const std::string& failure);

}  // namespace zordev_cli
