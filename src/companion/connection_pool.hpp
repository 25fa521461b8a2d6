#pragma once

// Connections to the companion, kept between calls so that a call costs no
// new connection, and the I/O thread that runs every call (io_loop.hpp):
// calls in flight together each have a connection of their own and wait on
// the network side by side, not on a thread each. A connection serves one
// call at a time.
// loop() may be called from any thread; take() and keep() run on the I/O
// thread only (asserted in debug builds), as every use of a connection.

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

  // The most recently used idle connection when it is open, idle for no
  // longer than idleAtMost, with at least answeredAtLeast answers read on
  // it, and quiet: nothing has come on it since its last answer, neither
  // bytes nor its end. Else a new one, not yet connected.
  std::unique_ptr<channel> take(std::chrono::milliseconds idleAtMost,
                                std::size_t answeredAtLeast = 0);
  // Back after a call: kept only while its connection may carry another.
  void keep(std::unique_ptr<channel> c);

 private:
  std::size_t maxIdle_;
  std::chrono::milliseconds idleLimit_;
  std::vector<std::unique_ptr<channel>> idle_;  // I/O thread only; the most recently used last
  platform::checkedMutex mu_;
  // Set once under mu_, before the I/O thread runs any call, and kept
  // until the pool goes: the I/O thread reads it without the lock.
  std::unique_ptr<ioLoop> loop_;
  bool stopped_ VAREK_GUARDED_BY(mu_) = false;
};

}  // namespace varek::companion
