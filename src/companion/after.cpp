#include "companion/after.hpp"

#include <memory>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>

#include "companion/io_loop.hpp"

namespace varek::companion {

status after(connectionPool& pool, std::chrono::milliseconds delay, std::function<void()> work) {
  auto loop = pool.loop();
  if (!loop) return loop.error();
  auto& context = (*loop)->context();
  // The timer is made on the thread that runs it, as every object of the
  // context is: at once when that is this thread.
  boost::asio::dispatch(context, [&context, delay, work = std::move(work)]() mutable {
    auto timer = std::make_shared<boost::asio::steady_timer>(context, delay);
    timer->async_wait([timer, work = std::move(work)](boost::system::error_code e) {
      if (!e) work();
    });
  });
  return {};
}

}  // namespace varek::companion
