// How the command line names a catalogue family, device or part: a number in
// range, else a catalogue name (letter case ignored).
#pragma once

#include <string>
#include <vector>

namespace zordev_cli {

struct CatalogueKind {
  const char* what;  // "family", "device" or "part"
  int first;         // lowest valid number
  int limit;         // one past the highest valid number
  int invalid;       // what a text that names nothing resolves to
  int (*by_name)(const char* name);
  const char* (*name_of)(int value);
};

const CatalogueKind& family_kind();
const CatalogueKind& device_kind();
const CatalogueKind& part_kind();

// The catalogue value `text` names; kind.invalid when it names none.
int resolve_catalogue_value(const CatalogueKind& kind, const std::string& text);

// Every name of the kind, in number order.
std::vector<std::string> catalogue_names(const CatalogueKind& kind);

// "no part 'X' in the catalogue" and the nearest names.
std::string not_in_catalogue(const CatalogueKind& kind, const std::string& text);

}  // namespace zordev_cli
