// Replaces the global allocation functions of the bench binary. Shared
// libraries (zor_dev among them) bind to these definitions too, so their
// containers are counted. Each block counts its usable size, which is what
// it keeps resident.
#include "counting_allocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so the count is ready before static constructors anywhere in the process
// start allocating.
std::atomic<std::size_t> g_live{0};

// Passes null through uncounted, leaving the callers to turn it into bad_alloc. Relaxed order is
// enough because the counter guards no other memory.
void* counted(void* block) {
  if (block != nullptr) g_live.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
  return block;
}

void* allocate(std::size_t size) {
  // malloc(0) may return null, which would look like exhaustion; asking for one byte gives a
  // distinct block instead.
  void* block = counted(std::malloc(size == 0 ? 1 : size));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  // Rounding takes size 10 at alignment 32 to 41 / 32 * 32 = 32. Size 0 rounds to 0, so one full
  // alignment unit is requested instead.
  void* block = counted(std::aligned_alloc(align, rounded == 0 ? align : rounded));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Serves both allocators, since free accepts blocks from aligned_alloc as well as malloc. The
// usable size has to be read before the block is freed, and it is the same measure that counted
// added, so the two cancel out.
void release(void* block) noexcept {
  if (block == nullptr) return;
  g_live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

namespace zordev_bench {

// Callers take the difference of two readings; allocations by other threads in between would be
// included.
std::size_t live_heap_bytes() { return g_live.load(std::memory_order_relaxed); }

}  // namespace zordev_bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The exception must be caught here: leaving a noexcept function would terminate the program
  // instead of returning null.
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
// The size argument is ignored because the requested size can be smaller than the usable size that
// was counted.
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
