#include <malloc.h>

#include "platform/memory.hpp"

namespace varek::platform {

void setUpAllocator() {
  // One arena: the threads allocate little and seldom at the same moment,
  // and a second arena would hold its own 132 KiB for good.
  mallopt(M_ARENA_MAX, 1);
}

void releaseFreeMemory() {
  // A sanitizer brings an allocator of its own, and glibc's, never used,
  // has nothing to give back: trimming it can even fault.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  malloc_trim(0);
#endif
}

}  // namespace varek::platform
