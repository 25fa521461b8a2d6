#include "companion/io_loop.hpp"

#include <algorithm>
#include <cassert>

#include <boost/asio/post.hpp>

#include "platform/memory.hpp"

namespace varek::companion {

ioLoop::ioLoop() : guard_(boost::asio::make_work_guard(context_)) {}

status ioLoop::start() {
  auto started =
      platform::joinableThread::start(platform::workStackBytes, [this] { context_.run(); });
  if (!started) return started.error();
  thread_ = std::move(*started);
  return {};
}

void ioLoop::stop() {
  assert(!runsHere());
  guard_.reset();
  context_.stop();
  thread_.join();
}

void ioLoop::callStarted() {
  assert(runsHere());
  peak_ = std::max(peak_, ++inFlight_);
}

void ioLoop::callEnded() {
  assert(runsHere());
  if (--inFlight_ != 0 || peak_ < burst) return;
  peak_ = 0;
  // After the handler that ended the last call, so that its blocks are
  // free by then.
  boost::asio::post(context_, [] { platform::releaseFreeMemory(); });
}

}  // namespace varek::companion
