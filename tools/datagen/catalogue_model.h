// zordev_datagen: the device catalogue as expanded from its source, and the
// naming data derived from it.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace datagen {

// Any fault in the source: the generator stops and the build fails.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kFamilyGeneric = 72;
inline constexpr int kFamilyMax = 73;
inline constexpr int kDeviceGeneric = 990;
inline constexpr int kDeviceMax = 991;
inline constexpr const char* kGenericName = "GENERIC";

struct Family {
  std::string name;
  std::string family_pcf;  // "" when the family is outside the naming grammar
};

struct Device {
  std::string name;
  int family = 0;
  std::string part_pcf;
  bool production = true;
  bool active = true;
};

struct Part {
  std::string name;  // the catalogue's spelling of the ordering part number
  int device = 0;
  std::string package;      // package name
  std::string programmer;   // programmer name
  std::string package_code;  // "" when the name carries none
  std::string speed;         // speed-grade digits, "" when none
  std::string temperature;   // temperature-grade letter, "" when none
  bool production = true;
  bool active = true;
};

// Section numbers of the name grammar, in blob order.
enum GrammarSection : int {
  STRIP_SPEEDGRADE = 0,
  STRIP_PACKAGE = 1,
  ZOR_PART_PCF = 2,
  ZOR_FAMILY_PCF = 3,
  DEV_PART_PCF = 4,
  DEV_FAMILY_PCF = 5,
  PCF_FAMILY_PCF = 6,
  FAMILY = 7,
  GRAMMAR_SECTION_COUNT = 8,
};

// Keys in byte order; each list keeps insertion order.
using GrammarMap = std::map<std::string, std::vector<std::string>>;

struct Catalogue {
  std::vector<Family> families;  // indexed by family number, 0 .. kFamilyMax - 1
  std::vector<Device> devices;   // indexed by device number, 0 .. kDeviceMax - 1
  std::vector<Part> parts;       // indexed by part number; [0] invalid, back() generic
  GrammarMap grammar[GRAMMAR_SECTION_COUNT];
  std::vector<std::uint32_t> opn_table;  // OPN enumeration -> part number (0: retired)
};

// Reads and expands the catalogue source; throws SourceError with the line.
Catalogue load_catalogue(const std::string& path);

}  // namespace datagen
