#pragma once

// Connections to the companion, kept between calls so that a call costs no
// new connection, and the I/O thread that runs every call (io_loop.hpp):
// calls in flight together each have a connection of their own and wait on
// the network side by side, not on a thread each. A connection serves one
// call at a time.
// loop() may be called from any thread; take() and keep() run on the I/O
// thread only (asserted in debug builds), as every use of a connection.
// A kept connection is watched while it is idle: when the companion ends
// it or sends anything on it, it is closed at once, so that no connection
// the companion gave up lingers half closed on the plugin's side.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "error/error.hpp"
#include "platform/guarded.hpp"

namespace varek::companion {

class ioLoop;
struct channel;

class connectionPool {
 public:
  // Keeps at most maxIdle connections between calls; an open one unused
  // for idleLimit is closed rather than reused.
  explicit connectionPool(std::size_t maxIdle = 2,
                          std::chrono::milliseconds idleLimit = std::chrono::seconds(90));
  // Stops the I/O thread (see stop()). The pool goes only once nobody
  // waits on it.
  ~connectionPool();
  connectionPool(const connectionPool&) = delete;
  connectionPool& operator=(const connectionPool&) = delete;

  // The I/O thread and its context, started on first use; or why the
  // thread could not start.
  result<ioLoop*> loop();
  // Ends the I/O thread: the handler under way ends, no other runs, and
  // calls and timers still pending are dropped untold. Never on the I/O
  // thread. Calls made later fail at once; one made while it stops may
  // never be told.
  void stop();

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

  std::size_t maxIdle_;
  std::chrono::milliseconds idleLimit_;
  std::vector<std::unique_ptr<channel>> idle_;  // I/O thread only; the most recently used last
  std::size_t watches_ = 0;                     // I/O thread only; the last watch's name
  platform::checkedMutex mu_;
  // Set once under mu_, before the I/O thread runs any call, and kept
  // until the pool goes: the I/O thread reads it without the lock.
  std::unique_ptr<ioLoop> loop_;
  bool stopped_ VAREK_GUARDED_BY(mu_) = false;
};

}  // namespace varek::companion
