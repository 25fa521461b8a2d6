#pragma once

// Two periodic tickers whose ticks are taken one at a time, with the tick
// semantics the plugin needs: a ticker's first tick comes one period after
// its creation; each ticker holds at most one waiting tick, and ticks that
// fall due while one is already waiting are dropped, so a slow heartbeat
// never leaves a backlog of refreshes; ticks stay on the period grid of
// their creation.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace varek {

class tickerPair {
 public:
  using clock = std::chrono::steady_clock;

  tickerPair(clock::time_point created, clock::duration firstPeriod, clock::duration secondPeriod);

  // Records the ticks due by now and gives the ticker (0 or 1) whose waiting
  // tick to serve, if any. When both wait, they take turns: neither has
  // priority.
  std::optional<std::size_t> take(clock::time_point now);

  // When the next tick falls due, if none is waiting.
  clock::time_point nextDue() const;

 private:
  struct ticker {
    clock::duration period;
    clock::time_point next;
    bool waiting = false;
  };
  void collect(ticker& t, clock::time_point now) const;

  clock::time_point created_;
  std::array<ticker, 2> tickers_;
  std::size_t turn_ = 0;
};

}  // namespace varek
