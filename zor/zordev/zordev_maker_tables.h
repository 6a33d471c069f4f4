// Internal: the maker tables compiled into zor_dev, generated at build time
// by zordev_datagen from data/jep106.csv and data/flash_makers.csv.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "zordev/host/host_types.h"

namespace zordev::makers {

// The makers' names, terminated strings back to back; an entry holds where
// its name starts, so that the tables are read-only data that loading the
// library does not relocate.
extern const char kMakerTexts[];
inline const char* maker_name(DWORD at) { return kMakerTexts + at; }

// One JEP106 maker: its bank (1 + the number of 0x7F continuation codes in
// front of the code) and its code, parity bit included.
struct JEP106_ENTRY {
  BYTE bank;
  BYTE code;
  DWORD name;  // maker_name(name)
};

// A maker whose flash parts carry `code` as their first ID byte (continuation
// bytes set aside), with how many parts of the reference facts do.
struct FLASH_MAKER_ENTRY {
  BYTE code;
  DWORD name;  // maker_name(name)
  DWORD parts;
};

// Sorted by bank, then code; (bank, code) unique.
extern const JEP106_ENTRY kJep106[];
extern const DWORD kJep106Count;
// Sorted by code, then by parts (most first).
extern const FLASH_MAKER_ENTRY kFlashMakers[];
extern const DWORD kFlashMakerCount;

// The makers whose flash parts carry `code` as their first ID byte, most
// parts first.
inline std::vector<std::string> flash_makers_of(BYTE code) {
  std::vector<std::string> names;
  for (DWORD i = 0; i < kFlashMakerCount; ++i)
    if (kFlashMakers[i].code == code) names.push_back(maker_name(kFlashMakers[i].name));
  return names;
}

// The JEP106 maker of `code` in `bank`, or null.
inline const char* jep106_name(DWORD bank, BYTE code) {
  const JEP106_ENTRY* end = kJep106 + kJep106Count;
  const JEP106_ENTRY* found =
      std::lower_bound(kJep106, end, std::make_pair(bank, code), [](const JEP106_ENTRY& entry, const auto& key) {
        return entry.bank != key.first ? entry.bank < key.first : entry.code < key.second;
      });
  return found != end && found->bank == bank && found->code == code ? maker_name(found->name) : nullptr;
}

}  // namespace zordev::makers
