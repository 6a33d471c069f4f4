// Internal: the status-register complement table compiled into zor_dev,
// generated at build time by zordev_datagen from the status_complement
// column of data/flash_info_sources.csv.
#pragma once

#include "zordev/host/host_types.h"

namespace zordev::complement {

// The texts, terminated strings back to back; an entry holds where each of
// its texts starts (read-only data that loading does not relocate).
extern const char kComplementTexts[];
inline const char* text_at(DWORD at) { return kComplementTexts + at; }

// One shipped record, by its device_name and its ID as the sources file
// writes it ("EF 40 18"), and its complement bit ("SR2:6").
struct COMPLEMENT_ENTRY {
  DWORD device_name;
  DWORD id;
  DWORD bit;
};

// Sorted by device name, then ID; unique.
extern const COMPLEMENT_ENTRY kComplement[];
extern const DWORD kComplementCount;

}  // namespace zordev::complement
