#include "process_usage.hpp"

#include <time.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace varek::bench {

double processCpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

long privateKilobytes(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  long total = 0;
  int found = 0;
  for (std::string line; std::getline(rollup, line);)
    for (const char* name : {"Private_Clean:", "Private_Dirty:"})
      if (line.starts_with(name)) {
        total += std::atol(line.c_str() + std::char_traits<char>::length(name));
        ++found;
      }
  return found == 2 ? total : -1;
}

}  // namespace varek::bench
