#pragma once

// What a running process costs, read from outside it in /proc (Linux
// only). A figure the kernel does not tell, as of a process gone, is -1.

#include <sys/types.h>

namespace varek::support {

// From /proc/PID/status.
struct statusFigures {
  long residentKb = -1;      // VmRSS
  long peakResidentKb = -1;  // VmHWM
  long addressSpaceKb = -1;  // VmSize
  int threads = -1;
};
statusFigures statusOf(pid_t pid);

// CPU time of every thread the process has had, ended ones included, to
// the nanosecond: a floor that spends a few milliseconds a minute is lost
// in /proc's clock ticks.
double cpuSeconds(pid_t pid);

// Pages no other process shares (Private_Clean + Private_Dirty).
long privateKilobytes(pid_t pid);

// Memory the process made for itself (heap, stacks; "Anonymous"), as
// opposed to pages of its files: what a static and a shared build have
// alike.
long anonymousKilobytes(pid_t pid);

int openDescriptors(pid_t pid);

// Its memory mappings: each thread stack and malloc arena is one or two, so
// a jump in resident memory with a jump here comes from more threads at once.
int memoryMappings(pid_t pid);

}  // namespace varek::support
