// zordev_datagen: the status-register complement table, from the sources
// file of the shipped flash table (data/flash_info_sources.csv).
#pragma once

#include <string>

namespace datagen {

// Reads the status_complement column of the sources file (its rows that
// name a bit, "SR2:6") and writes the source that defines
// zordev::complement::kComplement. Throws SourceError naming the file and
// line of the first fault (a bit that is not SRn:b, a record named twice).
void write_complement_table(const std::string& sources_path, const std::string& source_path);

}  // namespace datagen
