/*
 * Answers the phase and press questions by folding a second of the run into the repeating cycle,
 * keeping no state.
 */
#include "endurance_schedule.hpp"

namespace varek::bench {

std::string_view nameOf(phase p) {
  switch (p) {
    case phase::slow:
      return "slow";
    case phase::away:
      return "away";
    case phase::normal:
      break;
  }
  return "normal";
}

phase endurancePlan::at(std::chrono::seconds sinceStart) const {
  const auto inCycle = sinceStart % cycle;
  if (inCycle >= awayFrom && inCycle < awayFrom + awayFor) return phase::away;
  if (inCycle >= slowFrom && inCycle < slowFrom + slowFor) return phase::slow;
  return phase::normal;
}

bool endurancePlan::pressesAt(std::chrono::seconds sinceStart) const {
  // Negative until the companion returns, so presses go on while it is away; by default seconds
  // 280 to 282 give 0 to 2 and stay quiet.
  const auto sinceReturn = sinceStart % cycle - (awayFrom + awayFor);
  return sinceReturn < std::chrono::seconds(0) || sinceReturn >= quietAfterReturn;
}

phase endurancePlan::ofMinute(int minute) const {
  phase worst = phase::normal;
  for (int s = 0; s < 60; ++s) {
    const phase p = at(std::chrono::seconds(minute * 60 + s));
    // Away outranks slow, so one such second settles the minute.
    if (p == phase::away) return p;
    if (p == phase::slow) worst = p;
  }
  return worst;
}

}  // namespace varek::bench
