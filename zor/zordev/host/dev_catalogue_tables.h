// Internal: the rows of the device catalogue. The tables are generated from
// data/catalogue/ by zordev_datagen; dev_catalogue.cpp is their only reader.
//
// The rows hold no pointers: every text is an offset into kTexts, so that
// the tables are read-only data that no process start has to relocate (a
// pointer per text made 13 000 relocations and some 40 written pages in
// every process that loads the library).
#pragma once

#include <cstdint>

#include "zordev/host/dev_catalogue.h"

namespace zor_catalogue {

// Where kTexts holds a text, followed by its terminator.
using Text = std::uint32_t;
extern const char kTexts[];
inline const char* text(Text at) { return kTexts + at; }

struct FamilyRow {
  Text name;
};

struct DeviceRow {
  Text name;
  int family;
};

struct PartRow {
  Text name;          // the ordering part number as the catalogue spells it
  int device;
  Text package_code;  // "" when the ordering part number carries none
  Text speed;         // speed-grade digits, "" when none
  Text temperature;   // temperature-grade letter, "" when none
  bool production;    // false: an engineering sample
  bool active;        // false: retired
};

// Indexed by value: row 0 is the invalid value and holds "".
extern const FamilyRow kFamilies[DEV_FAMILY_MAX];
extern const DeviceRow kDevices[DEV_DEVICE_MAX];
extern const PartRow kParts[];  // DEV_PART_MAX rows; the last is the generic part

// The values of a table's rows from 1 on in the order of their names as
// gen_stricmp compares them, each name once, with its first row.
struct NameOrder {
  const int* values;
  int count;
};
extern const NameOrder kFamiliesByName;
extern const NameOrder kDevicesByName;
extern const NameOrder kPartsByName;

}  // namespace zor_catalogue
