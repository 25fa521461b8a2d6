/*
 * Replays bursts of events against refreshBurst on a simulated clock, so no test sleeps or depends
 * on scheduling. A helper plays both caller and timer, and a table of event times checks when the
 * refresh begins and how many timers it took; a second test drives one object through two bursts.
 */
#include "plugin/refresh_burst.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varek {
namespace {

using namespace std::chrono_literals;
using clock_ = refreshBurst::clock;

// Events at the given times (ms after the first), the timer firing when it
// was armed for: when the refresh begins, and how many timers that took.
struct outcome {
  long beginsAt;
  int timers;
  bool operator==(const outcome&) const = default;
};

// eventsMs must be ascending and hold at least one event, since the first ask() is what sets
// fires. Events later than the refresh are never handed over: {0, 3, 6, 30} arms for 10, again for
// 16, and returns there with 30 unread.
outcome burstOf(const std::vector<long>& eventsMs, long quietMs = 10, long limitMs = 60) {
  refreshBurst burst{std::chrono::milliseconds(quietMs), std::chrono::milliseconds(limitMs)};
  const clock_::time_point t0{};
  const auto at = [&](long ms) { return t0 + std::chrono::milliseconds(ms); };
  std::optional<long> fires;
  int timers = 0;
  std::size_t next = 0;
  for (;;) {
    // Events due before the timer come first, as a loop hands them over.
    while (next < eventsMs.size() && (!fires || eventsMs[next] <= *fires)) {
      if (burst.ask(at(eventsMs[next]))) {
        fires = eventsMs[next] + quietMs;
        ++timers;
      }
      ++next;
    }
    const auto again = burst.due(at(*fires));
    if (!again) return {*fires, timers};
    fires = *fires + std::chrono::duration_cast<std::chrono::milliseconds>(*again).count();
    ++timers;
  }
}

TEST(RefreshBurst, BeginsOnceTheBurstPausesOrAtItsLimit) {
  struct row {
    const char* name;
    std::vector<long> events;
    outcome expected;
  };
  std::vector<long> halfMsApart, twoMsApart;
  // Integer division puts the events in pairs on the same millisecond: 0, 0, 1, 1, up to 99.
  for (long i = 0; i < 200; ++i) halfMsApart.push_back(i / 2), twoMsApart.push_back(2 * i);
  const row rows[] = {
      {"one event waits the quiet time", {0}, {10, 1}},
      {"events back to back", {0, 0, 0, 1, 1}, {11, 2}},
      {"a pause ends the burst", {0, 3, 6, 30}, {16, 2}},
      {"a page paced 0.5 ms apart meets the limit", halfMsApart, {60, 6}},
      {"a page paced 2 ms apart meets the limit", twoMsApart, {60, 6}},
      {"events 9 ms apart never pause long enough", {0, 9, 18, 27, 36, 45, 54, 63}, {60, 7}},
  };
  for (const auto& r : rows) EXPECT_EQ(burstOf(r.events), r.expected) << r.name;
}

TEST(RefreshBurst, TheNextBurstCountsFromItsOwnFirstEvent) {
  refreshBurst burst(10ms, 60ms);
  const clock_::time_point t0{};
  ASSERT_TRUE(burst.ask(t0));
  EXPECT_FALSE(burst.due(t0 + 10ms));
  EXPECT_TRUE(burst.ask(t0 + 100ms)) << "a timer is armed again";
  // The limit now counts from 100 ms; counted from t0 it would have passed at 60 ms, and due()
  // would return nothing here.
  EXPECT_EQ(burst.due(t0 + 105ms), std::optional<clock_::duration>(5ms));
  EXPECT_FALSE(burst.due(t0 + 110ms));
}

}  // namespace
}  // namespace varek
