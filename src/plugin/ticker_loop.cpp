#include "plugin/plugin.hpp"

namespace varek {

status plugin::startTicker() {
  tickers_.emplace(tickerPair::clock::now(), timing_.refreshPeriod, timing_.heartbeatPeriod);
  const auto first = std::min(timing_.refreshPeriod, timing_.heartbeatPeriod);
  return http.after(first, [this] { nextTick(); });
}

void plugin::nextTick() {
  const auto now = tickerPair::clock::now();
  const auto due = tickers_->take(now);
  if (!due) {
    // Once the link runs timers it always can: a timer is only a record
    // on the loop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(tickers_->nextDue() - now);
    (void)http.after(wait, [this] { nextTick(); });
    return;
  }
  // The next tick is taken only once this one's work has ended.
  if (*due == 0)
    requestRefresh([this] { nextTick(); });
  else
    http.heartbeatThen([this] { nextTick(); });
}

}  // namespace varek
