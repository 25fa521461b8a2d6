#pragma once

// What a running process costs, read from outside it (Linux only).

#include <sys/types.h>

namespace varek::bench {

// CPU time of every thread the process has had, ended ones included, to
// the nanosecond: a floor that spends a few milliseconds a minute is lost
// in /proc's clock ticks.
double processCpuSeconds(pid_t pid);

// Pages no other process shares (Private_Clean + Private_Dirty), -1 when
// the kernel does not tell.
long privateKilobytes(pid_t pid);

// Memory the process made for itself (heap, stacks; "Anonymous"), as
// opposed to pages of its files: what a static and a shared build have
// alike. -1 when the kernel does not tell.
long anonymousKilobytes(pid_t pid);

}  // namespace varek::bench
