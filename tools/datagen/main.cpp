// zordev_datagen: expands the device catalogue source (data/catalogue/) into
// the catalogue tables, the parts list and the naming blobs, and the maker
// lists (data/jep106.csv, data/flash_makers.csv) into the maker tables, and
// the flash sources file into the status-register complement table.
// Build-time only.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue_model.h"
#include "complement.h"
#include "makers.h"
#include "outputs.h"

namespace {

// Runs one generator mode per call, picked by the first argument, with the second argument naming
// the input. The makers and complement modes read CSV lists and return early; the other modes
// share one loaded Catalogue, which is either written out or summed up on stdout. Any exception
// from loading or writing ends in a message and exit status 1, while a wrong mode or argument
// count gives the usage text and status 64.
int usage() {
  std::fprintf(stderr,
               "usage: zordev_datagen catalogue SOURCE OUT.cpp\n"
               "       zordev_datagen parts SOURCE OUT.txt\n"
               "       zordev_datagen naming SOURCE OUT.h OUT.cpp\n"
               "       zordev_datagen stats SOURCE\n"
               "       zordev_datagen makers JEP106.csv FLASH_MAKERS.csv OUT.cpp\n"
               "       zordev_datagen complement FLASH_SOURCES.csv OUT.cpp\n");
  return 64;
}

void print_stats(const datagen::Catalogue& cat) {
  // The 2 taken off are, for parts, the invalid slot 0 and the generic last entry; 73 families
  // print as 71. Each list must hold at least two entries, since the unsigned difference would
  // wrap. Retired OPN entries are counted.
  std::printf("families %zu devices %zu parts %zu opn entries %zu\n", cat.families.size() - 2,
              cat.devices.size() - 2, cat.parts.size() - 2, cat.opn_table.size());
  for (int s = 0; s < datagen::GRAMMAR_SECTION_COUNT; ++s) {
    size_t values = 0, longest = 0;
    // Keys holding 2 and 3 values print as 2 entries / 5 values / longest 3.
    for (const auto& entry : cat.grammar[s]) {
      values += entry.second.size();
      longest = std::max(longest, entry.second.size());
    }
    std::printf("section %d: %zu entries / %zu values / longest %zu\n", s, cat.grammar[s].size(), values, longest);
  }
  std::printf("grammar image %zu bytes, opn image %zu bytes\n", datagen::grammar_image(cat).size(),
              datagen::opn_image(cat).size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Guarantees args[1] for the loader and for the error message in the handler.
  if (args.size() < 2) return usage();
  try {
    // Handled before load_catalogue, because args[1] is a CSV list here and not a catalogue
    // source.
    if (args[0] == "makers") {
      if (args.size() != 4) return usage();
      datagen::write_maker_tables(args[1], args[2], args[3]);
      return 0;
    }
    if (args[0] == "complement") {
      if (args.size() != 3) return usage();
      datagen::write_complement_table(args[1], args[2]);
      return 0;
    }
    const datagen::Catalogue cat = datagen::load_catalogue(args[1]);
    const std::string& mode = args[0];
    if (mode == "catalogue" && args.size() == 3) datagen::write_catalogue_tables(cat, args[2]);
    else if (mode == "parts" && args.size() == 3) datagen::write_parts_list(cat, args[2]);
    else if (mode == "naming" && args.size() == 4) datagen::write_naming_data(cat, args[2], args[3]);
    else if (mode == "stats" && args.size() == 2) print_stats(cat);
    else return usage();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zordev_datagen: %s: %s\n", args[1].c_str(), error.what());
    return 1;
  }
  return 0;
}
