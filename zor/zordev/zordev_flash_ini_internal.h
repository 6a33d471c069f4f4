// Internal: what the sources of the settings-file subsystem share. Its
// binary reads go through the soft cursor of zordev_cursor.h, as these
// formats ask: a damaged file reads as "not found", never as a report.
#pragma once

namespace zordev::flash_ini {

// The file name every report of the settings-file subsystem carries.
inline constexpr const char* kFile = "zordev_flash_ini";

}  // namespace zordev::flash_ini
