/*
 * Reads the load averages and the uptime from /proc, where a value that cannot be read stays 0.
 */
#include "machine_load.hpp"

#include <cstdio>
#include <fstream>

namespace varek::support {

double machineLoad() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

std::string loadLine() {
  std::ifstream loadavg("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  loadavg >> one >> five >> fifteen;
  std::ifstream uptime("/proc/uptime");
  double up = 0;
  uptime >> up;
  char text[96];
  // Whole minutes, rounded: an uptime of 200 s prints as "up 3 min".
  std::snprintf(text, sizeof text, "up %.0f min, load average: %.2f, %.2f, %.2f", up / 60, one,
                five, fifteen);
  return text;
}

}  // namespace varek::support
