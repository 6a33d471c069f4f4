// zordev_datagen: the files generated from the catalogue.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalogue_model.h"

namespace datagen {

// Writes `text` beside `path` and renames it over `path`, so a failed run
// never leaves a partial output that the build would take as up to date.
void write_file(const std::string& path, const std::string& text);

// The texts of generated tables, each once, as one array of terminated
// strings: a row names a text by its offset, so that the tables hold no
// pointers and a library's start relocates none of them.
class TextPool {
 public:
  std::uint32_t offset_of(const std::string& text);
  // The definition of `const char ARRAY[]`.
  std::string definition(const std::string& array) const;

 private:
  std::map<std::string, std::uint32_t> m_offsets;
  std::vector<std::string> m_texts;
  std::uint32_t m_size = 0;
};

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
