#pragma once

namespace varek::platform {

// Sets up the memory allocator for a process whose threads come and go in
// bursts; called once, before the second thread starts. With glibc every
// thread that meets a busy arena may make a new one (64 MiB of address
// space each, up to eight per core), and an arena is never given back; a
// process that waits on the network most of the time needs only a few.
void prepareAllocatorForBursts();

// Hands the free memory that the allocator holds back to the system, where
// it does not do so by itself: after a burst, glibc's free pages would
// otherwise stay resident.
void releaseFreeMemory();

}  // namespace varek::platform
