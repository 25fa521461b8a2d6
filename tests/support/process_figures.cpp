/*
 * Reads a process's memory, threads, descriptors and mappings from its files in /proc, and its CPU
 * time from its clock. The text files are scanned line by line for field names, and failures
 * become -1 so that they cannot pass for a measured 0.
 */
#include "process_figures.hpp"

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace varek::support {
namespace {

std::string procPath(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/" + file;
}

// The number after name on a line that starts with it.
bool readField(const std::string& line, std::string_view name, long& into) {
  // The name includes its colon, so "VmRSS:" cannot match a longer field name. atol skips the
  // blanks and stops at the unit: "VmRSS:    5120 kB" gives 5120.
  if (!line.starts_with(name)) return false;
  into = std::atol(line.c_str() + name.size());
  return true;
}

// The sum of the named fields of smaps_rollup, -1 when one is missing.
long rollupKilobytes(pid_t pid, std::initializer_list<std::string_view> names) {
  std::ifstream rollup(procPath(pid, "smaps_rollup"));
  long total = 0;
  std::size_t found = 0;
  for (std::string line; std::getline(rollup, line);)
    for (const auto name : names)
      if (long kb = 0; readField(line, name, kb)) {
        total += kb;
        ++found;
      }
  // With two names asked for and one line found the result is -1, not half the sum. A file that
  // cannot be opened ends here too, with none found.
  return found == names.size() ? total : -1;
}

}  // namespace

statusFigures statusOf(pid_t pid) {
  statusFigures f;
  std::ifstream status(procPath(pid, "status"));
  // Read as a long because the table below points to longs, then narrowed for the result.
  long threads = -1;
  const std::pair<std::string_view, long*> fields[] = {{"VmRSS:", &f.residentKb},
                                                       {"VmHWM:", &f.peakResidentKb},
                                                       {"VmSize:", &f.addressSpaceKb},
                                                       {"Threads:", &threads}};
  for (std::string line; std::getline(status, line);)
    for (const auto& [name, into] : fields)
      if (readField(line, name, *into)) break;
  f.threads = static_cast<int>(threads);
  return f;
}

double cpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec used{};
  // clock_getcpuclockid returns an error number rather than -1, hence the comparison with 0.
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  // 2 s and 500,000,000 ns give 2.5.
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

long privateKilobytes(pid_t pid) {
  return rollupKilobytes(pid, {"Private_Clean:", "Private_Dirty:"});
}

long anonymousKilobytes(pid_t pid) {
  return rollupKilobytes(pid, {"Anonymous:"});
}

int openDescriptors(pid_t pid) {
  int count = 0;
  std::error_code ec;
  // The error code is tested again after the loop, so a listing that breaks off midway gives -1,
  // not a partial count.
  for (std::filesystem::directory_iterator fd(procPath(pid, "fd"), ec), end; !ec && fd != end;
       fd.increment(ec))
    ++count;
  return ec ? -1 : count;
}

int memoryMappings(pid_t pid) {
  std::ifstream maps(procPath(pid, "maps"));
  // Tells a file that cannot be opened from one without lines, which counts as 0.
  if (!maps) return -1;
  int count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

}  // namespace varek::support
