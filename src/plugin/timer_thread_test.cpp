/*
 * Runs timerThread on real threads and the steady clock, so the tests wait for real time to pass.
 * The settings from countedThreads put a starter in place that counts or refuses threads, and an
 * end hook that counts those that finish. The tests set timers with after, block in waitIdle, then
 * check what ran. A status is true when it holds an error, so ASSERT_FALSE around after means the
 * timer was set.
 */
#include "plugin/testing/timer_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varek {
namespace {

using namespace std::chrono_literals;
using clock_ = std::chrono::steady_clock;

// Threads as the system gives them, counted; refused while told to.
struct countedThreads {
  std::atomic<int> started{0};
  std::atomic<bool> refuse{false};
  std::atomic<int> memoryReleases{0};

  // Both closures keep this, so a countedThreads must be declared before the timerThread that uses
  // it and so outlive it.
  timerSettings settings(std::chrono::milliseconds linger = 10s) {
    timerSettings s;
    s.linger = linger;
    s.startThread = [this](std::function<void()> work) -> result<platform::joinableThread> {
      if (refuse) return fail("cannot start a thread: Resource unavailable");
      ++started;
      return platform::joinableThread::start(platform::workStackBytes, std::move(work));
    };
    s.whenThreadEnds = [this] { ++memoryReleases; };
    return s;
  }
};

template <class Check>
bool eventually(Check check) {
  const auto deadline = clock_::now() + 10s;
  while (!check()) {
    if (clock_::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(Timers, RunOnceEachInOrderOfDueTimeNeverEarlyAllOnOneThread) {
  countedThreads system;
  timerThread timers(system.settings());
  std::mutex mu;
  std::vector<std::pair<std::string, clock_::time_point>> ran;
  auto record = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(mu);
      ran.emplace_back(name, clock_::now());
    };
  };
  // A second apart: the order cannot come from how threads happen to run.
  const auto set = clock_::now();
  // Set latest first, so that running them in the order of setting would fail the test.
  ASSERT_FALSE(timers.after(1050ms, record("late")));
  ASSERT_FALSE(timers.after(50ms, record("early")));
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(timers.after(60ms, [] {}));
  timers.waitIdle();
  // Read without mu: this relies on waitIdle returning only once the last work has finished.
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, "early");
  EXPECT_GE(ran[0].second - set, 50ms);
  EXPECT_EQ(ran[1].first, "late");
  EXPECT_GE(ran[1].second - set, 1050ms);
  EXPECT_EQ(system.started, 1);
}

TEST(Timers, TheThreadEndsAfterTheLingerAndComesAgain) {
  countedThreads system;
  timerThread timers(system.settings(50ms));
  std::atomic<int> ran{0};
  ASSERT_FALSE(timers.after(1ms, [&] { ++ran; }));
  timers.waitIdle();
  EXPECT_TRUE(eventually([&] { return !timers.running(); }));
  // Checked without waiting, so whenThreadEnds must have run before running() turns false.
  EXPECT_EQ(system.memoryReleases, 1);
  ASSERT_FALSE(timers.after(1ms, [&] { ++ran; }));
  timers.waitIdle();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(system.started, 2);
}

TEST(Timers, ATimerThatCannotGetItsThreadIsDroppedAndLeavesNothingBehind) {
  countedThreads system;
  timerThread timers(system.settings());
  system.refuse = true;
  std::atomic<int> ran{0};
  const auto failed = timers.after(1ms, [&] { ++ran; });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text(), "cannot start a thread: Resource unavailable");
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_FALSE(timers.running());

  // Once the system gives threads again, timers run.
  system.refuse = false;
  EXPECT_FALSE(timers.after(1ms, [&] { ++ran; }));
  timers.waitIdle();
  // This would be 2 had the refused timer been kept and run along with the new one.
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace varek
