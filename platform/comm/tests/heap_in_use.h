// The bytes this process has allocated and not yet freed, to show what a
// repeated action leaves behind. Under a sanitizer its own allocator serves
// every allocation and keeps the count (glibc's figures would stand still),
// otherwise glibc's.
#pragma once

#include <malloc.h>

#include <cstddef>

// Defined only by a sanitizer's runtime.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace comm::testing {

inline std::size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

}  // namespace comm::testing
