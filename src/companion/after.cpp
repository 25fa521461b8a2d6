#include "companion/after.hpp"

#include <memory>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>

namespace varek::companion {

void after(boost::asio::io_context& context, std::chrono::milliseconds delay,
           std::function<void()> work) {
  // The due time is taken here, not when the loop gets to the timer.
  const auto due = boost::asio::steady_timer::clock_type::now() + delay;
  // The timer is made on the thread that runs it, as every object of the
  // context is: at once when that is this thread.
  boost::asio::dispatch(context, [&context, due, work = std::move(work)]() mutable {
    auto timer = std::make_shared<boost::asio::steady_timer>(context, due);
    timer->async_wait([timer, work = std::move(work)](boost::system::error_code e) {
      if (!e) work();
    });
  });
}

}  // namespace varek::companion
