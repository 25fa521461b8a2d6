#pragma once

// What a Windows heap keeps that it does not use.

#include <cstddef>

namespace varek::platform {

// Lets the system take back the pages inside the heap's large free blocks,
// which stay committed and resident otherwise: not every heap gives them
// back by itself (Wine's keeps every page it ever committed, bar a free
// tail). The pages stay committed, so the heap may hand them out again at
// any time. Returns the bytes let go.
std::size_t discardFreePages(void* heap);

}  // namespace varek::platform
