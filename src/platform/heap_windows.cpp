#include "platform/heap_windows.hpp"

#include <windows.h>

#include <cstdint>

namespace varek::platform {
namespace {

// Free blocks this large belong to the heap's back end, never to its
// low-fragmentation front end, which serves smaller blocks and may hand
// them out without taking the heap's lock.
constexpr std::size_t discardableBytes = 64 * 1024;
// Left alone at each end of a free block: the heap keeps its bookkeeping
// there (the block's header, its list links, and where the next block
// finds it).
constexpr std::uintptr_t bookkeepingBytes = 64;

std::uintptr_t pageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace

std::size_t discardFreePages(void* heap) {
  const std::uintptr_t page = pageSize();
  std::size_t discarded = 0;
  PROCESS_HEAP_ENTRY entry{};
  // Held throughout: no block may be handed out while its pages go.
  if (!HeapLock(heap)) return 0;
  while (HeapWalk(heap, &entry)) {
    constexpr WORD notFree =
        PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE | PROCESS_HEAP_ENTRY_BUSY;
    if ((entry.wFlags & notFree) != 0 || entry.cbData < discardableBytes) continue;
    const auto start = reinterpret_cast<std::uintptr_t>(entry.lpData);
    const std::uintptr_t from = (start + bookkeepingBytes + page - 1) & ~(page - 1);
    const std::uintptr_t to = (start + entry.cbData - bookkeepingBytes) & ~(page - 1);
    // The contents go; the pages stay committed and read as anything.
    if (to > from &&
        VirtualAlloc(reinterpret_cast<void*>(from), to - from, MEM_RESET, PAGE_READWRITE))
      discarded += to - from;
  }
  HeapUnlock(heap);
  return discarded;
}

}  // namespace varek::platform
