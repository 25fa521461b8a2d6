#include <malloc.h>

#include "platform/memory.hpp"

namespace varek::platform {

void prepareAllocatorForBursts() {
  // Two arenas: the main loop and the ticker seldom wait behind a task.
  mallopt(M_ARENA_MAX, 2);
}

void releaseFreeMemory() {
  // A sanitizer brings an allocator of its own, and glibc's, never used,
  // has nothing to give back: trimming it can even fault.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  malloc_trim(0);
#endif
}

}  // namespace varek::platform
