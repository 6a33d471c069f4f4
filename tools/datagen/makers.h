// zordev_datagen: the maker tables (JEP106 list and flash-maker table).
#pragma once

#include <string>

namespace datagen {

// Checks both tables (header, fields, codes with odd parity, no repeats) and
// writes the source that defines zordev::makers::kJep106 and kFlashMakers.
// Throws SourceError naming the file and line of the first fault.
void write_maker_tables(const std::string& jep106_path, const std::string& flash_makers_path,
                        const std::string& source_path);

}  // namespace datagen
