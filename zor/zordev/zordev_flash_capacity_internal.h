// Internal: what a JEDEC capacity byte means, maker exceptions included,
// shared by the data check (which holds records to it) and the diagnosis
// (which guesses a size from an answer by it).
#pragma once

#include <vector>

#include "zordev/host/host_types.h"

namespace zordev::flash_capacity {

// Whether `code` is the capacity byte of a part of `bytes` bytes made of
// `dies` dies (0: not told), by the JEDEC code n for 2^n bytes or by the own
// code of maker `maker` for memory type `type`.
bool accepts(BYTE maker, BYTE type, BYTE code, QWORD bytes, DWORD dies);

// Whether the maker numbers its parts with a device code in that byte, so
// that it gives no capacity.
bool is_device_code(BYTE maker, BYTE type);

// The exponents n of the sizes 2^n from 1 KiB to 2 GiB that `accepts` lets a
// single-die part carry `code` for, smallest first; empty for a device code.
std::vector<unsigned> exponents_of(BYTE maker, BYTE type, BYTE code);

}  // namespace zordev::flash_capacity
