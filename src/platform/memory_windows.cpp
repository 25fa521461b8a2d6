#include <malloc.h>

#include "platform/memory.hpp"

namespace varek::platform {

// The Windows heap is one for all threads and already gives back large free
// blocks by itself.
void prepareAllocatorForBursts() {}

void releaseFreeMemory() {
  _heapmin();
}

}  // namespace varek::platform
