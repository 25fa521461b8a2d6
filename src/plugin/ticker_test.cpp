#include <gtest/gtest.h>

#include "plugin/ticker.hpp"

namespace varek {
namespace {

using namespace std::chrono_literals;
using clock_ = tickerPair::clock;

constexpr std::size_t refresh = 0, heartbeat = 1;

struct Ticks : ::testing::Test {
  clock_::time_point t0{};
  tickerPair tickers{t0, 1200ms, 2000ms};
  std::optional<std::size_t> at(clock_::duration d) { return tickers.take(t0 + d); }
};

TEST_F(Ticks, FirstTicksComeOnePeriodAfterCreation) {
  EXPECT_EQ(at(0ms), std::nullopt);
  EXPECT_EQ(tickers.nextDue(), t0 + 1200ms);
  EXPECT_EQ(at(1199ms), std::nullopt);
  EXPECT_EQ(at(1200ms), refresh);
  EXPECT_EQ(at(1200ms), std::nullopt);
  EXPECT_EQ(tickers.nextDue(), t0 + 2000ms);
  EXPECT_EQ(at(2000ms), heartbeat);
  EXPECT_EQ(tickers.nextDue(), t0 + 2400ms);
}

TEST_F(Ticks, ASlowTaskLeavesAtMostOneWaitingTickPerTicker) {
  EXPECT_EQ(at(2000ms), refresh);  // both due; one served, the other waits
  // The heartbeat served then ran for 5 s: many refresh ticks fell due meanwhile.
  EXPECT_EQ(at(2001ms), heartbeat);
  EXPECT_EQ(at(7001ms), refresh);
  EXPECT_EQ(at(7001ms), heartbeat);  // its own single waiting tick, not a backlog
  EXPECT_EQ(at(7001ms), std::nullopt);
  // The grid is kept from creation: 7.2 s and 8 s come next.
  EXPECT_EQ(tickers.nextDue(), t0 + 7200ms);
  EXPECT_EQ(at(7200ms), refresh);
  EXPECT_EQ(at(8000ms), heartbeat);
}

TEST_F(Ticks, WhenBothWaitNeitherAlwaysWins) {
  EXPECT_EQ(at(6000ms), refresh);
  // The heartbeat tick left waiting is served before the next refresh.
  EXPECT_EQ(at(12000ms), heartbeat);
  EXPECT_EQ(at(12000ms), refresh);
  EXPECT_EQ(at(12000ms), std::nullopt);
}

}  // namespace
}  // namespace varek
