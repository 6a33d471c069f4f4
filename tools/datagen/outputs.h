// zordev_datagen: the files generated from the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_model.h"

namespace datagen {

// Writes `text` beside `path` and renames it over `path`, so a failed run
// never leaves a partial output that the build would take as up to date.
void write_file(const std::string& path, const std::string& text);

// The catalogue tables compiled into zor_host (rows declared in
// zordev/host/dev_catalogue_tables.h).
void write_catalogue_tables(const Catalogue& catalogue, const std::string& path);

// zor_parts.txt: one line per catalogue part, "//" comment lines first.
void write_parts_list(const Catalogue& catalogue, const std::string& path);

// The decompressed images of the two naming blobs.
std::vector<std::uint8_t> grammar_image(const Catalogue& catalogue);
std::vector<std::uint8_t> opn_image(const Catalogue& catalogue);

// The naming blobs: a header with the length constants and a source with the
// zlib-compressed byte arrays, both compiled into zor_dev.
void write_naming_data(const Catalogue& catalogue, const std::string& header_path,
                       const std::string& source_path);

}  // namespace datagen
