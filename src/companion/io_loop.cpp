#include "companion/io_loop.hpp"

#include <cassert>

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

}  // namespace varek::companion
