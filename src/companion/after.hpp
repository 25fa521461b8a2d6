#pragma once

// Work to run later on the program's loop, beside the companion's calls:
// the refresh after a press, the ticker's next tick.

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

namespace varek::companion {

// Runs work once after delay on the thread that runs context: work must be
// quick and must not wait. Set from that thread, or from any other, and
// before the loop runs too: the delay then counts from now, and work runs
// once the loop does. Work still waiting when the context goes is dropped
// unrun.
void after(boost::asio::io_context& context, std::chrono::milliseconds delay,
           std::function<void()> work);

}  // namespace varek::companion
