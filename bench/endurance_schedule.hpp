#pragma once

// The endurance run's five-minute cycle: two calm minutes, a minute of slow
// answers, a calm minute, then the companion away for 40 seconds and back
// for the rest of the minute. Pure: the driver asks what a second of the run
// is, and acts on the changes.

#include <chrono>
#include <string_view>

namespace varek::bench {

enum class phase { normal, slow, away };

std::string_view nameOf(phase p);

struct endurancePlan {
  std::chrono::seconds cycle{300};
  std::chrono::seconds slowFrom{120};
  std::chrono::seconds slowFor{60};
  std::chrono::seconds awayFrom{240};
  std::chrono::seconds awayFor{40};
  std::chrono::milliseconds slowAnswer{1000};
  // No presses for these first seconds of each return: a press's own
  // follow-up refresh would bring the titles back, and the run would not
  // see how soon the plugin's refresh ticker does.
  std::chrono::seconds quietAfterReturn{3};

  // What the companion does during this second of the run.
  phase at(std::chrono::seconds sinceStart) const;
  // Whether a key is pressed in this second of the run.
  bool pressesAt(std::chrono::seconds sinceStart) const;
  // The phase that sets a whole minute apart from a calm one: away if the
  // companion left during it, else slow if it answered slowly.
  phase ofMinute(int minute) const;
};

}  // namespace varek::bench
