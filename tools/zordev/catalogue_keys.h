// How the command line names a catalogue family, device or part: a number in
// range, else a catalogue name (letter case ignored).
#pragma once

#include <string>

namespace zordev_cli {

struct CatalogueKind {
  const char* what;  // "family", "device" or "part"
  int first;         // lowest valid number
  int limit;         // one past the highest valid number
  int invalid;       // what a text that names nothing resolves to
  int (*by_name)(const char* name);
};

const CatalogueKind& family_kind();
const CatalogueKind& device_kind();
const CatalogueKind& part_kind();

// The catalogue value `text` names; kind.invalid when it names none.
int resolve_catalogue_value(const CatalogueKind& kind, const std::string& text);

}  // namespace zordev_cli
