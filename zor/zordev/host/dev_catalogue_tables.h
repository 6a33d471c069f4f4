// Internal: the rows of the device catalogue. The tables are generated from
// data/catalogue/ by zordev_datagen; dev_catalogue.cpp is their only reader.
#pragma once

#include "zordev/host/dev_catalogue.h"

namespace zor_catalogue {

struct FamilyRow {
  const char* name;
};

struct DeviceRow {
  const char* name;
  int family;
};

struct PartRow {
  const char* name;          // the ordering part number as the catalogue spells it
  int device;
  const char* package_code;  // "" when the ordering part number carries none
  const char* speed;         // speed-grade digits, "" when none
  const char* temperature;   // temperature-grade letter, "" when none
  bool production;           // false: an engineering sample
  bool active;               // false: retired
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
