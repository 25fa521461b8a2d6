#include <malloc.h>

#include "platform/memory.hpp"

namespace varek::platform {

// One heap serves every thread, so there is nothing to set up.
void prepareAllocatorForBursts() {}

// The heap decommits large free blocks as they are freed; this asks the C
// runtime to give back what more it can.
void releaseFreeMemory() {
  _heapmin();
}

}  // namespace varek::platform
