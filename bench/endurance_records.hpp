#pragma once

// What the endurance run writes down as it goes, for the report.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "endurance_schedule.hpp"

namespace varek::bench {

using benchClock = std::chrono::steady_clock;

struct pressRecord {
  std::string context;
  int minute = 0;  // of the run, from 0
  phase when = phase::normal;
  benchClock::time_point sent;
  std::optional<benchClock::duration> toMark;  // keyDown to the mark; none while none came
  bool ok = false;                             // the OK mark, else the alert mark
};

// One absence of the companion and its return.
struct absenceRecord {
  benchClock::time_point left;
  // Until every connection key showed COMPANION OFFLINE.
  std::optional<benchClock::duration> offlineShownAfter;
  std::optional<benchClock::time_point> back;
  // Until every key showed the title of the companion's state again.
  std::optional<benchClock::duration> titlesBackAfter;
  // Keys still waiting for that title when the watch ended, with the title
  // they last showed.
  std::vector<std::string> notBack;
  bool watchEnded = false;
};

// The plugin's figures from /proc at one moment.
struct processSample {
  long residentKb = 0;
  int threads = 0;
  int descriptors = 0;
  int mappings = 0;
  double cpuSeconds = 0;  // user and system since it started
};

// One minute of the run.
struct minuteRecord {
  int minute = 0;
  phase kind = phase::normal;
  processSample atEnd;
  int threadsLow = 0, threadsHigh = 0;          // sampled every second
  int descriptorsLow = 0, descriptorsHigh = 0;  // sampled every second
  double cpuSeconds = 0;                        // used during the minute
  std::size_t titles = 0;
  std::uint64_t stateRequests = 0;
  int launches = 0;
  double load = 0;  // the machine's 1-minute load average at its end
};

}  // namespace varek::bench
