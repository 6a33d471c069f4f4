// The bench binary's global operator new and delete count the bytes that are
// live, so a benchmark can report the heap a structure keeps.
#pragma once

#include <cstddef>

namespace zordev_bench {

// Usable bytes of every block allocated through operator new and not yet
// deleted, in this process.
std::size_t live_heap_bytes();

}  // namespace zordev_bench
