#include <thread>

#include "plugin/plugin.hpp"
#include "plugin/ticker.hpp"

namespace varek {

void plugin::tickerLoop() {
  tickerPair tickers(tickerPair::clock::now(), timing_.refreshPeriod, timing_.heartbeatPeriod);
  for (;;) {
    const auto due = tickers.take(tickerPair::clock::now());
    if (!due) {
      std::this_thread::sleep_until(tickers.nextDue());
      continue;
    }
    if (*due == 0)
      refresh();
    else
      http.heartbeat();
  }
}

}  // namespace varek
