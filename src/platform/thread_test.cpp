#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace varek::platform {
namespace {

using namespace std::chrono_literals;

// Set as the last thing the thread does with its work: after the work's
// own end, when the captures it held are let go.
struct slowToLetGo {
  std::atomic<bool>* gone;
  ~slowToLetGo() {
    std::this_thread::sleep_for(100ms);
    *gone = true;
  }
};

TEST(JoinableThread, AJoinWaitsUntilTheWorkAndAllItHeldAreGone) {
  std::atomic<bool> ran{false};
  std::atomic<bool> gone{false};
  auto held = std::make_shared<slowToLetGo>(&gone);
  auto thread =
      joinableThread::start(std::size_t{1} << 20, [&ran, held = std::move(held)] { ran = true; });
  ASSERT_TRUE(thread) << thread.error().text();
  EXPECT_TRUE(thread->joinable());
  thread->join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(gone);
  EXPECT_FALSE(thread->joinable());
  thread->join();  // a second join has nothing to wait for
}

TEST(JoinableThread, LettingGoOrReplacingAThreadWaitsForIt) {
  std::atomic<bool> firstGone{false};
  std::atomic<bool> secondGone{false};
  {
    auto first = joinableThread::start(std::size_t{1} << 20,
                                       [held = std::make_shared<slowToLetGo>(&firstGone)] {});
    auto second = joinableThread::start(std::size_t{1} << 20,
                                        [held = std::make_shared<slowToLetGo>(&secondGone)] {});
    ASSERT_TRUE(first && second);
    *first = std::move(*second);
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(second->joinable());
  }
  EXPECT_TRUE(secondGone);
}

}  // namespace
}  // namespace varek::platform
