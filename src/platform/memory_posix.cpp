#include <malloc.h>

#include "platform/memory.hpp"

namespace varek::platform {

void prepareAllocatorForBursts() {
  // Two arenas: the main loop and the ticker seldom wait behind a task.
  mallopt(M_ARENA_MAX, 2);
}

void releaseFreeMemory() {
  malloc_trim(0);
}

}  // namespace varek::platform
