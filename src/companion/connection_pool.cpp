#include "companion/connection_pool.hpp"

#include <cassert>

#include <boost/asio/error.hpp>

#include "companion/channel.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace varek::companion {
namespace {

// Whether an idle connection can carry a request: the companion has sent
// nothing on it since the last answer, neither bytes nor its end.
bool quietAndOpen(socketType& socket) {
#ifdef _WIN32
  WSAPOLLFD watched{socket.native_handle(), POLLRDNORM, 0};
  return WSAPoll(&watched, 1, 0) == 0;
#else
  pollfd watched{socket.native_handle(), POLLIN, 0};
  return ::poll(&watched, 1, 0) == 0;
#endif
}

}  // namespace

connectionPool::connectionPool(boost::asio::io_context& context, std::size_t maxIdle,
                               std::chrono::milliseconds idleLimit)
    : context_(context), maxIdle_(maxIdle), idleLimit_(idleLimit) {}

connectionPool::~connectionPool() = default;

// Only the connection handed out is looked at: one call to the system per
// call, not one per kept connection. For the same reason one that fails
// the look gives way to a new connection, not to an older kept one. The
// look stays beside the watch: a watch that has seen the companion speak
// may not have been told yet.
std::unique_ptr<channel> connectionPool::take() {
  assert(onLoop());
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(idle_, [&](const auto& c) { return now - c->idleSince > idleLimit_; });
  if (idle_.empty()) return fresh();
  auto taken = std::move(idle_.back());  // the most recently used
  idle_.pop_back();
  boost::system::error_code ignored;
  taken->socket.cancel(ignored);  // its watch: the call reads it now
  if (!quietAndOpen(taken->socket)) return fresh();
  return taken;
}

std::unique_ptr<channel> connectionPool::fresh() {
  assert(onLoop());
  return std::make_unique<channel>(context_);
}

void connectionPool::keep(std::unique_ptr<channel> c) {
  assert(onLoop());
  if (!c->socket.is_open()) return;
  c->idleSince = std::chrono::steady_clock::now();
  c->watch = ++watches_;
  // Readable while idle means the companion ended it or spoke unasked:
  // either way it can carry no call, and the watch ends it now rather than
  // when a call next looks at it.
  c->socket.async_wait(socketType::wait_read,
                       [this, watch = c->watch](boost::system::error_code e) {
                         if (e != boost::asio::error::operation_aborted) watchEnded(watch);
                       });
  idle_.push_back(std::move(c));
  if (idle_.size() > maxIdle_) idle_.erase(idle_.begin());
}

void connectionPool::watchEnded(std::size_t watch) {
  std::erase_if(idle_, [watch](const auto& c) { return c->watch == watch; });
}

}  // namespace varek::companion
