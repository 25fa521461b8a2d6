#pragma once

namespace varek::platform {

// Sets up the memory allocator for the plugin's few threads (the reader of
// Stream Deck, its writer and the I/O thread); called once, before the
// second thread starts. With glibc every thread that meets a busy arena
// may make a new one (64 MiB of address space each), and an arena is never
// given back; threads that allocate little and seldom at once need one.
void setUpAllocator();

// Hands the free memory that the allocator holds back to the system, where
// it does not do so by itself: after a burst, glibc's free pages would
// otherwise stay resident.
void releaseFreeMemory();

}  // namespace varek::platform
