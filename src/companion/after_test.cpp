#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "companion/after.hpp"

namespace varek::companion {
namespace {

using namespace std::chrono_literals;
using clock_ = std::chrono::steady_clock;

// The plugin's timers (the ticker, the refresh after a press) are records
// on the I/O thread beside the calls.
TEST(After, RunsEachWorkOnceInOrderOfDueTimeNeverEarlyOnTheIoThread) {
  connectionPool pool;
  struct run {
    std::string name;
    clock_::duration after;
    std::thread::id on;
  };
  std::mutex mu;
  std::vector<run> ran;
  const auto set = clock_::now();
  const auto record = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(mu);
      ran.push_back({name, clock_::now() - set, std::this_thread::get_id()});
    };
  };
  // A second apart: the order cannot come from how the calls happen to run.
  ASSERT_TRUE(after(pool, 1050ms, record("late")));
  ASSERT_TRUE(after(pool, 50ms, record("early")));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(after(pool, 60ms, record("many")));

  const auto deadline = clock_::now() + 10s;
  for (;;) {
    {
      std::lock_guard lock(mu);
      if (ran.size() >= 102 || clock_::now() > deadline) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard lock(mu);
  ASSERT_EQ(ran.size(), 102u);
  EXPECT_EQ(ran.front().name, "early");
  EXPECT_GE(ran.front().after, 50ms);
  EXPECT_EQ(ran.back().name, "late");
  EXPECT_GE(ran.back().after, 1050ms);
  for (const auto& r : ran) {
    EXPECT_EQ(r.on, ran.front().on) << r.name;
    if (r.name == "many") {
      EXPECT_GE(r.after, 60ms);
    }
  }
  EXPECT_NE(ran.front().on, std::this_thread::get_id());
}

// The pool goes only once nobody waits on it: work still pending then is
// dropped, never run on a pool that is gone.
TEST(After, WorkStillPendingWhenThePoolEndsIsDropped) {
  std::atomic<int> ran{0};
  {
    connectionPool pool;
    ASSERT_TRUE(after(pool, 1ms, [&] { ++ran; }));
    ASSERT_TRUE(after(pool, 10s, [&] { ran += 100; }));
    const auto deadline = clock_::now() + 10s;
    while (ran == 0 && clock_::now() < deadline) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace varek::companion
