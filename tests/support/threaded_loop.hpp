#pragma once

// The program's one loop, for tests: an io_context that a thread of its own
// runs, so that the test's thread is free to hand it work and wait for
// outcomes, as Stream Deck's events and the companion's answers come to
// the program's loop.

#include <functional>
#include <future>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "platform/thread.hpp"

namespace varek::testing {

class threadedLoop {
 public:
  threadedLoop() : guard_(boost::asio::make_work_guard(context_)) {
    auto started =
        platform::joinableThread::start(std::size_t{1} << 20, [this] { context_.run(); });
    if (!started) throw std::runtime_error(started.error().text());
    thread_ = std::move(*started);
  }
  // Stops the loop, as stop().
  ~threadedLoop() { stop(); }
  threadedLoop(const threadedLoop&) = delete;
  threadedLoop& operator=(const threadedLoop&) = delete;

  boost::asio::io_context& context() { return context_; }
  bool runsHere() { return context_.get_executor().running_in_this_thread(); }

  // Runs work on the loop's thread, later.
  void post(std::function<void()> work) { boost::asio::post(context_, std::move(work)); }

  // Runs work on the loop's thread and waits for what it returns; never
  // from the loop's own thread, which would wait on itself for good.
  template <class Work>
  std::invoke_result_t<Work&> call(Work work) {
    std::packaged_task<std::invoke_result_t<Work&>()> task(std::move(work));
    auto outcome = task.get_future();
    boost::asio::post(context_, [&task] { task(); });
    return outcome.get();
  }

  // Runs no handler more and waits for the thread to end; what is still
  // pending goes with the context, unrun. For an owner whose members live
  // on the loop: they may go only once it has stopped. Again, nothing.
  void stop() {
    guard_.reset();
    context_.stop();
    thread_.join();
  }

 private:
  boost::asio::io_context context_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  platform::joinableThread thread_;
};

}  // namespace varek::testing
