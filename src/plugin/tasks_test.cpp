#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "plugin/tasks.hpp"

namespace varek {
namespace {

using namespace std::chrono_literals;

constexpr auto generous = 10s;

// Threads as the system gives them, counted; refused while told to.
struct countedThreads {
  std::atomic<int> started{0};
  std::atomic<int> refuseAfter{-1};  // starts still allowed; -1 for no limit
  std::atomic<int> memoryReleases{0};

  taskSettings settings(std::chrono::milliseconds linger = 10s) {
    taskSettings s;
    s.linger = linger;
    s.startThread = [this](std::function<void()> work) -> status {
      if (refuseAfter.load() == 0) return error("cannot start a thread: Resource unavailable");
      if (refuseAfter.load() > 0) --refuseAfter;
      ++started;
      std::thread(std::move(work)).detach();
      return {};
    };
    s.whenThreadEndsIdle = [this] { ++memoryReleases; };
    return s;
  }
};

template <class Check>
bool eventually(Check check) {
  const auto deadline = std::chrono::steady_clock::now() + generous;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Tasks that block until the test lets them go.
struct heldTasks {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running{0};

  std::function<void()> task() {
    return [this] {
      ++running;
      released.wait();
    };
  }
};

TEST(Tasks, ATaskNeverWaitsForBusyOnes) {
  countedThreads system;
  taskRunner tasks(system.settings());
  heldTasks held;
  for (int i = 0; i < 8; ++i) ASSERT_FALSE(tasks.start(held.task()));
  ASSERT_TRUE(eventually([&] { return held.running == 8; }));

  std::promise<void> ran;
  ASSERT_FALSE(tasks.start([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(generous), std::future_status::ready);
  EXPECT_EQ(system.started, 9);
  held.release.set_value();
  tasks.waitIdle();
  EXPECT_EQ(tasks.pending(), 0u);
}

// Holds five tasks at once, then lets them all end.
void burstOfFive(taskRunner& tasks) {
  heldTasks held;
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(tasks.start(held.task()));
  ASSERT_TRUE(eventually([&] { return held.running == 5; }));
  held.release.set_value();
  tasks.waitIdle();
}

TEST(Tasks, IdleThreadsServeTheNextBurst) {
  countedThreads system;
  taskRunner tasks(system.settings(10min));
  ASSERT_NO_FATAL_FAILURE(burstOfFive(tasks));
  ASSERT_NO_FATAL_FAILURE(burstOfFive(tasks));
  EXPECT_EQ(system.started, 5);
  EXPECT_EQ(tasks.threads(), 5u);
  EXPECT_EQ(system.memoryReleases, 0);
}

TEST(Tasks, IdleThreadsEndAfterTheLingerAndEachGivesTheMemoryBack) {
  countedThreads system;
  taskRunner tasks(system.settings(50ms));
  ASSERT_NO_FATAL_FAILURE(burstOfFive(tasks));
  EXPECT_TRUE(eventually([&] { return tasks.threads() == 0; }));
  EXPECT_TRUE(eventually([&] { return system.memoryReleases == 5; }));
  // Afterwards a task starts a thread again.
  std::promise<void> ran;
  ASSERT_FALSE(tasks.start([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(generous), std::future_status::ready);
  EXPECT_EQ(system.started, 6);
}

// What an ended thread frees after its last act is given back a beat
// after the last thread ended: once, and only when no thread was alive
// since the beat before.
TEST(Tasks, MemoryGoesBackOnceMoreAfterTheLastThreadHasEnded) {
  countedThreads system;
  taskRunner tasks(system.settings(50ms));
  tasks.releaseAfterThreadsEnded();
  EXPECT_EQ(system.memoryReleases, 0);  // no thread has ended yet

  ASSERT_NO_FATAL_FAILURE(burstOfFive(tasks));
  ASSERT_TRUE(eventually([&] { return tasks.threads() == 0 && system.memoryReleases == 5; }));
  tasks.releaseAfterThreadsEnded();
  EXPECT_EQ(system.memoryReleases, 5);  // the first beat lets them finish leaving
  tasks.releaseAfterThreadsEnded();
  EXPECT_EQ(system.memoryReleases, 6);
  tasks.releaseAfterThreadsEnded();
  EXPECT_EQ(system.memoryReleases, 6);

  // A thread that comes and ends between two beats starts the wait afresh.
  tasks.releaseAfterThreadsEnded();
  heldTasks held;
  ASSERT_FALSE(tasks.start(held.task()));
  ASSERT_TRUE(eventually([&] { return held.running == 1; }));
  tasks.releaseAfterThreadsEnded();  // a thread is alive
  held.release.set_value();
  ASSERT_TRUE(eventually([&] { return tasks.threads() == 0 && system.memoryReleases == 7; }));
  tasks.releaseAfterThreadsEnded();
  EXPECT_EQ(system.memoryReleases, 7);
  tasks.releaseAfterThreadsEnded();
  EXPECT_EQ(system.memoryReleases, 8);
}

TEST(Tasks, WorkThatCannotGetAThreadIsDroppedAndLeavesNothingBehind) {
  countedThreads system;
  taskRunner tasks(system.settings());
  system.refuseAfter = 0;
  std::atomic<int> ran{0};
  const auto failed = tasks.start([&] { ++ran; });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text(), "cannot start a thread: Resource unavailable");
  EXPECT_TRUE(tasks.after(1ms, [&] { ++ran; }));
  EXPECT_EQ(tasks.pending(), 0u);
  EXPECT_EQ(tasks.threads(), 0u);
  tasks.waitIdle();

  // Once the system gives threads again, tasks and timers run.
  system.refuseAfter = -1;
  EXPECT_FALSE(tasks.start([&] { ++ran; }));
  EXPECT_FALSE(tasks.after(1ms, [&] { ++ran; }));
  tasks.waitIdle();
  EXPECT_EQ(ran, 2);
}

TEST(Tasks, TimersRunOnceEachInOrderOfDueTimeNeverEarly) {
  countedThreads system;
  taskRunner tasks(system.settings());
  using clock_ = std::chrono::steady_clock;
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
  ASSERT_FALSE(tasks.after(1050ms, record("late")));
  ASSERT_FALSE(tasks.after(50ms, record("early")));
  tasks.waitIdle();
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, "early");
  EXPECT_GE(ran[0].second - set, 50ms);
  EXPECT_EQ(ran[1].first, "late");
  EXPECT_GE(ran[1].second - set, 1050ms);
}

TEST(Tasks, ATimerWhoseTaskCannotStartIsSkipped) {
  countedThreads system;
  taskRunner tasks(system.settings());
  system.refuseAfter = 1;  // the timer's own thread, and no more
  std::atomic<int> ran{0};
  ASSERT_FALSE(tasks.after(1ms, [&] { ++ran; }));
  tasks.waitIdle();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(tasks.pending(), 0u);
}

}  // namespace
}  // namespace varek
