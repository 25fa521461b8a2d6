#pragma once

// Connections to the companion, kept between calls so that a call costs no
// new connection: calls in flight together each have a connection of their
// own and wait on the network side by side, not on a thread each. A
// connection serves one call at a time.
// The pool lives on the program's loop: every connection is made on its
// context, and take(), fresh() and keep() run on the thread that runs it
// (asserted in debug builds), as every use of a connection does.
// A kept connection is watched while it is idle: when the companion ends
// it or sends anything on it, it is closed at once, so that no connection
// the companion gave up lingers half closed on the plugin's side.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace varek::companion {

struct channel;

class connectionPool {
 public:
  // Keeps at most maxIdle connections between calls; an open one unused
  // for idleLimit is closed rather than reused.
  explicit connectionPool(boost::asio::io_context& context, std::size_t maxIdle = 2,
                          std::chrono::milliseconds idleLimit = std::chrono::seconds(90));
  // Goes only once its context runs no more (stopped, or never run
  // again): a call in flight and the watch on a kept connection name the
  // pool until they end.
  ~connectionPool();
  connectionPool(const connectionPool&) = delete;
  connectionPool& operator=(const connectionPool&) = delete;

  // The loop's context, on which calls, their connections and timers live.
  boost::asio::io_context& context() const { return context_; }

  // The most recently used idle connection when it is open and quiet:
  // nothing has come on it since its last answer, neither bytes nor its
  // end. Else a new one, not yet connected.
  std::unique_ptr<channel> take();
  // A new connection, not yet connected.
  std::unique_ptr<channel> fresh();
  // Back after a call: kept only while its connection may carry another.
  void keep(std::unique_ptr<channel> c);

 private:
  // The companion ended the idle connection or spoke on it.
  void watchEnded(std::size_t watch);
  bool onLoop() const { return context_.get_executor().running_in_this_thread(); }

  boost::asio::io_context& context_;
  std::size_t maxIdle_;
  std::chrono::milliseconds idleLimit_;
  std::vector<std::unique_ptr<channel>> idle_;  // the most recently used last
  std::size_t watches_ = 0;                     // the last watch's name
};

}  // namespace varek::companion
