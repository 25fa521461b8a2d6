#include "companion/after.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "threaded_loop.hpp"

namespace varek::companion {
namespace {

using namespace std::chrono_literals;
using clock_ = std::chrono::steady_clock;

// The plugin's timers (the ticker, the refresh after a press) are records
// on the loop beside the calls.
TEST(After, RunsEachWorkOnceInOrderOfDueTimeNeverEarlyOnTheLoop) {
  testing::threadedLoop loop;
  struct run {
    std::string name;
    clock_::duration after;
    bool onLoop;
  };
  std::mutex mu;
  std::vector<run> ran;
  const auto set = clock_::now();
  const auto record = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(mu);
      ran.push_back({name, clock_::now() - set, loop.runsHere()});
    };
  };
  // A second apart: the order cannot come from how the calls happen to run.
  // Set from the loop's thread, as the plugin sets them, and from another.
  loop.call([&] {
    after(loop.context(), 1050ms, record("late"));
    after(loop.context(), 50ms, record("early"));
  });
  for (int i = 0; i < 100; ++i) after(loop.context(), 60ms, record("many"));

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
    EXPECT_TRUE(r.onLoop) << r.name;
    if (r.name == "many") {
      EXPECT_GE(r.after, 60ms);
    }
  }
}

// The ticker's first timer is set before the loop runs, on the thread
// that then runs it.
TEST(After, WorkSetBeforeTheLoopRunsRunsOnceItDoes) {
  boost::asio::io_context context;
  std::vector<std::string> ran;
  after(context, 20ms, [&] { ran.push_back("second"); });
  after(context, 1ms, [&] { ran.push_back("first"); });
  EXPECT_TRUE(ran.empty());
  context.run();  // until no timer is left
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

// Work still pending when the loop ends is dropped with its context,
// never run.
TEST(After, WorkStillPendingWhenTheLoopEndsIsDropped) {
  std::atomic<int> ran{0};
  {
    testing::threadedLoop loop;
    after(loop.context(), 1ms, [&] { ++ran; });
    after(loop.context(), 10s, [&] { ran += 100; });
    const auto deadline = clock_::now() + 10s;
    while (ran == 0 && clock_::now() < deadline) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace varek::companion
