#include "plugin/ticker.hpp"

#include <algorithm>

namespace varek {

tickerPair::tickerPair(clock::time_point created, clock::duration firstPeriod,
                       clock::duration secondPeriod)
    : created_(created),
      tickers_{{{firstPeriod, created + firstPeriod}, {secondPeriod, created + secondPeriod}}} {}

void tickerPair::collect(ticker& t, clock::time_point now) const {
  if (now < t.next) return;
  t.waiting = true;
  // Every tick due up to now collapses into the one waiting tick; the next
  // one stays on the grid counted from creation.
  const auto elapsedPeriods = (now - created_) / t.period;
  t.next = created_ + (elapsedPeriods + 1) * t.period;
}

std::optional<std::size_t> tickerPair::take(clock::time_point now) {
  for (auto& t : tickers_) collect(t, now);
  for (std::size_t i = 0; i < tickers_.size(); ++i) {
    const std::size_t candidate = (turn_ + i) % tickers_.size();
    if (tickers_[candidate].waiting) {
      tickers_[candidate].waiting = false;
      turn_ = (candidate + 1) % tickers_.size();
      return candidate;
    }
  }
  return std::nullopt;
}

tickerPair::clock::time_point tickerPair::nextDue() const {
  return std::min(tickers_[0].next, tickers_[1].next);
}

}  // namespace varek
