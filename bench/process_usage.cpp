/*
 * Reads a process's costs from outside by its pid: CPU time from the kernel's clock for that
 * process, memory from summed fields of its smaps_rollup, with -1 when either cannot be had.
 */
#include "process_usage.hpp"

#include <time.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

namespace varek::bench {

double processCpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

namespace {

// The sum of the named fields of smaps_rollup, -1 when one is missing.
long rollupKilobytes(pid_t pid, std::initializer_list<const char*> names) {
  // A file that does not open gives no lines, so found stays 0.
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  long total = 0;
  std::size_t found = 0;
  for (std::string line; std::getline(rollup, line);)
    for (const char* name : names)
      if (line.starts_with(name)) {
        // atol skips the blanks after the colon and stops before the unit.
        total += std::atol(line.c_str() + std::char_traits<char>::length(name));
        ++found;
      }
  return found == names.size() ? total : -1;
}

}  // namespace

long privateKilobytes(pid_t pid) {
  return rollupKilobytes(pid, {"Private_Clean:", "Private_Dirty:"});
}

long anonymousKilobytes(pid_t pid) {
  return rollupKilobytes(pid, {"Anonymous:"});
}

}  // namespace varek::bench
