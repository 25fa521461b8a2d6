#pragma once

// How busy the machine is beside what a bench measures (Linux only).

#include <string>

namespace varek::support {

// The 1-minute load average.
double machineLoad();
// "up 3 min, load average: 2.63, 0.99, 0.37" as uptime prints it.
std::string loadLine();

}  // namespace varek::support
