#pragma once

// Test helper: the loop run on the test's thread, with a bound.

#include <algorithm>
#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

namespace varek::websocket::testing {

// Runs io until done() holds, the loop runs out of work or limit passes;
// whether done() holds. done() is asked again at least every few
// milliseconds, for what another thread does.
inline bool runLoopUntil(boost::asio::io_context& io, const std::function<bool()>& done,
                         std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  io.restart();
  while (!done()) {
    const auto left = giveUp - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    io.run_one_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    if (io.stopped()) break;  // out of work
  }
  return done();
}

}  // namespace varek::websocket::testing
