#include "platform/memory.hpp"

namespace varek::platform {

// One heap serves every thread, so there is nothing to set up.
void setUpAllocator() {}

// Windows' own heap decommits large free blocks as they are freed, so a
// burst leaves nothing behind for us to hand back.
void releaseFreeMemory() {}

}  // namespace varek::platform
