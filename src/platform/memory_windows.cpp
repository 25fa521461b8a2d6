#include <malloc.h>

#include "platform/heap_windows.hpp"
#include "platform/memory.hpp"

namespace varek::platform {

// One heap serves every thread, so there is nothing to set up.
void prepareAllocatorForBursts() {}

// Windows' own heap decommits large free blocks as they are freed, and
// _heapmin asks it for the rest; a heap that keeps them committed has their
// pages discarded.
void releaseFreeMemory() {
  _heapmin();
  discardFreePages(reinterpret_cast<void*>(_get_heap_handle()));
}

}  // namespace varek::platform
