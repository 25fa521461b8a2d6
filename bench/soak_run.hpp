#pragma once

// One program through a part of the soak: 32 keys on screen against a
// fresh companion simulator for the part's length, then, in the last part,
// 100 presses one after another, each set against the companion's own time
// for its calls, and the same calls made from the bench.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench_program.hpp"
#include "running_companion.hpp"

namespace varek::bench {

inline constexpr int soakKeys = 32;
inline constexpr int soakPresses = 100;
// Page switches in the last part, against a companion that takes this long
// to answer each state read: as many pages pressed at once as not.
inline constexpr int soakPages = 4;
inline constexpr std::chrono::milliseconds slowStateRead{500};

// Summed over the parts, but for memory at 10 s, read in the first part.
struct soakFigures {
  std::uint64_t stateRequests = 0;  // during the soak
  std::size_t titles = 0;           // setTitle messages the host got during the soak
  long residentPeak = 0, residentAtTenSeconds = 0, residentFinal = 0;  // kB
  long privateAtTenSeconds = 0;                                        // kB
  long anonymousAtTenSeconds = 0;                                      // kB
  double cpuSeconds = 0;                                               // during the soak
  // From the keys' appearance until the titles it brought stopped coming:
  // start-up work, outside the soak's idle time.
  double appearanceCpuSeconds = 0;
  int appearances = 0;
  std::vector<double> pressMs;  // keyDown to OK mark
  int okMarks = 0;              // presses answered with the OK mark rather than the alert
  // Each press paired with the companion's service of its own GET and
  // POST (press_share.hpp): that service, and the press less it.
  std::vector<double> pressCompanionMs, pressOwnMs;
  int pressesAnotherRead = 0;  // paired, but beside a refresh's state read
  // A GET of the state and a POST of the press's action, timed from the
  // bench through the plugin's own client.
  std::vector<double> companionThroughClientMs;
  // Page switches, each from the new page's first willAppear until every
  // one of its keys had a title.
  std::vector<double> pageReads, pageTitles, pageTitledMs;  // the last from the last willAppear
  // A key of the new page pressed right behind it: keyDown to the action
  // at the companion, and to the OK mark.
  std::vector<double> pagePressActionMs, pagePressMarkMs;
};

// The companion simulator at the start of a shift, on the companion's port.
// Throws std::runtime_error when the port cannot be had.
std::unique_ptr<support::runningCompanion> startCompanion(sim::serverSettings settings = {});

// Adds the part's figures to into. Throws std::runtime_error when the
// program does not do its work.
void soakPart(const benchProgram& program, std::chrono::seconds length, bool withPresses,
              soakFigures& into);

}  // namespace varek::bench
