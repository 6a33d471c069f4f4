// Checks and warnings of the commands that read and write files: the
// generate commands' paths, checked before the library compiles a source,
// and the databases, checked before the library loads one, so that a
// mistake is named instead of reported as bad data or, worse, the source
// replaced by its own database; and the settings file set aside by a write.
#pragma once

#include <string>

#include "zordev/host/host_fio.h"

namespace zordev_cli {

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
// that is the SOURCE itself (64).
int check_generate_paths(const std::string& source, const std::string& target);

// The settings file zor_flash.ini that the library reads and writes.
std::string settings_file();

// The warning on stderr when a write of zor_flash.ini found it damaged and
// moved it to `set_aside` (nothing when that is empty).
void warn_if_set_aside(const std::string& set_aside);

}  // namespace zordev_cli
