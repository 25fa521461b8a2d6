/*
 * Reads process and machine figures from /proc, opening the files afresh on each call, and this
 * process's own usage from getrusage. No state is kept between calls. A /proc file that cannot be
 * opened, as when the process has ended, leaves its figure at zero instead of raising an error.
 */
#include "endurance_probe.hpp"

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace varek::bench {

taskCounts countTasks(pid_t pid) {
  const std::string root = "/proc/" + std::to_string(pid);
  taskCounts counts;
  std::ifstream status(root + "/status");
  // "Threads:" is 8 characters long, and std::stoi skips the blank space after it.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) counts.threads = std::stoi(line.substr(8));
  std::error_code ec;
  // The directory holds one entry per open descriptor. The error_code forms end the count quietly
  // if the process exits meanwhile.
  for (std::filesystem::directory_iterator fd(root + "/fd", ec), end; !ec && fd != end;
       fd.increment(ec))
    ++counts.descriptors;
  return counts;
}

int memoryMappings(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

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
  std::snprintf(text, sizeof text, "up %.0f min, load average: %.2f, %.2f, %.2f", up / 60, one,
                five, fifteen);
  return text;
}

double ownCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long ownPeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes, so it needs no conversion.
  return usage.ru_maxrss;
}

}  // namespace varek::bench
