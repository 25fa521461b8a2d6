#pragma once

// The one thread that runs every call to the companion, and its context.
// Made and started by the connection pool on first use; stopped and joined
// by the pool, never from its own thread. Everything made on the context
// (connections, timers, calls) is used on this thread only.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "error/error.hpp"
#include "platform/thread.hpp"

namespace varek::companion {

class ioLoop {
 public:
  ioLoop();
  ioLoop(const ioLoop&) = delete;
  ioLoop& operator=(const ioLoop&) = delete;

  // The thread, or why it could not start.
  status start();
  // Runs no handler more, then waits for the thread to end: a handler
  // under way ends first, and handlers never wait. Calls and timers still
  // pending go with the context, untold. Any thread but the loop's own.
  void stop();

  boost::asio::io_context& context() { return context_; }
  // For the functions that the loop's thread alone may run, to assert in
  // debug builds.
  bool runsHere() { return context_.get_executor().running_in_this_thread(); }

 private:
  boost::asio::io_context context_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  platform::joinableThread thread_;
};

}  // namespace varek::companion
