#pragma once

// The plugin's figures as Linux shows them in /proc, read cheaply enough to
// do every second, and the machine's load beside them.

#include <sys/types.h>

#include <string>

#include "endurance_records.hpp"

namespace varek::bench {

// Threads and open descriptors of the process.
struct taskCounts {
  int threads = 0;
  int descriptors = 0;
};
taskCounts countTasks(pid_t pid);

// Its memory mappings: each thread stack and malloc arena is one or two, so
// a jump in resident memory with a jump here comes from more threads at once.
int memoryMappings(pid_t pid);

// The 1-minute load average.
double machineLoad();
// "up 3 min, load average: 2.63, 0.99, 0.37" as uptime prints it, from /proc.
std::string loadLine();

// This process's own CPU time (every thread) and resident memory peak.
double ownCpuSeconds();
long ownPeakResidentKb();

}  // namespace varek::bench
