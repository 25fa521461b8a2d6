#pragma once

// One HTTP/1.1 exchange with the companion: send the request, read the
// status and headers (passing over interim answers), then hand the body to
// the caller piece by piece. One deadline covers all of it. Connections
// that the companion keeps open are kept for the next calls.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace varek::companion {

struct httpRequest {
  std::string_view method;       // "GET" or "POST"
  std::string_view path;         // begins with "/"
  std::string_view body;         // sent with its length when not empty
  std::string_view contentType;  // no Content-Type header when empty
  // Whether the companion may get it twice without harm (a GET, a
  // heartbeat): such a request may go on any kept connection, not only on
  // one fit for an action (see exchangeThen).
  bool repeatable = false;
};

// Told about the answer as it arrives.
class answerSink {
 public:
  virtual ~answerSink() = default;
  // Whether the body is wanted at all, given the status.
  virtual bool wantBody(int status) = 0;
  // The next piece of the body; false when nothing more is wanted.
  virtual bool consume(std::string_view piece) = 0;
};

struct answer {
  int code = 0;
  // Why the body stopped before its end, if it did; the pieces consumed
  // until then stand. Reaching the read limit is not an error.
  status bodyError;
  // The answer was read to its very end, nothing followed it, and the
  // companion did not say it closes: the connection may carry another call.
  bool connectionReusable = false;
};

// Connections to the companion, kept between calls so that a call costs no
// new connection, and the one I/O thread that runs every call: calls in
// flight together each have a connection of their own and wait on the
// network side by side, not on a thread each. The thread starts with the
// first call. A connection serves one call at a time.
class connectionPool {
 public:
  // Keeps at most maxIdle connections between calls; an open one unused
  // for idleLimit is closed rather than reused.
  explicit connectionPool(std::size_t maxIdle = 2,
                          std::chrono::milliseconds idleLimit = std::chrono::seconds(90));
  // Waits for the I/O thread to end. Calls still in flight are dropped
  // untold: the pool goes only once nobody waits on it.
  ~connectionPool();
  connectionPool(const connectionPool&) = delete;
  connectionPool& operator=(const connectionPool&) = delete;

  struct channel;
  struct ioLoop;
  // The most recently used idle channel when it is open, idle for no
  // longer than idleAtMost, with at least answeredAtLeast answers read on
  // it, and quiet: nothing has come on it since its last answer, neither
  // bytes nor its end. Else a new one, not yet connected.
  std::unique_ptr<channel> take(std::chrono::milliseconds idleAtMost,
                                std::size_t answeredAtLeast = 0);
  // Back after a call: kept only while its connection may carry another.
  void keep(std::unique_ptr<channel> c);
  // The I/O thread and its context, started on first use; or why the
  // thread could not start.
  result<ioLoop*> loop();

 private:
  std::size_t maxIdle_;
  std::chrono::milliseconds idleLimit_;
  std::vector<std::unique_ptr<channel>> idle_;  // the most recently used last
  std::mutex mu_;                               // for loop_
  std::unique_ptr<ioLoop> loop_;
};

// What becomes of a call, told once, on the pool's I/O thread (or on the
// caller's when the thread cannot start).
using answerHandler = std::function<void(result<answer>)>;

// Sends the request and reads the answer into the sink on the pool's I/O
// thread, then tells done; the sink must live until then and is used only
// on that thread.
// The call fails with "<METHOD> http://<host>:<port><path>: <cause>" when
// no answer arrives: nothing listening, a transport error, a malformed
// answer, or the budget spent before the status and headers were read.
// A request goes on a connection kept from an earlier call when there is
// one still open on which nothing has come since its last answer. One on
// which the companion sent anything while it was idle (a 408 before it
// closes it, say) is dropped and the request goes on a new connection: an
// answer is never read from bytes sent before its request. When the kept
// connection fails all the same (the companion closed it between the look
// and the request), the call fails and is not sent again: the look leaves
// that only as a rare race, and an action, which the companion may have
// got, is never sent twice. So that the race is rarer still for an action,
// whose loss leaves a press undone or half done, an action goes only on a
// connection that the companion has shown it keeps (two answers read on
// it, not one: a companion may close after each answer without saying so)
// and that carried an answer within the last second (as the state request
// of its own key press did), never on one idle for longer, which the
// companion may be closing.
void exchangeThen(connectionPool& pool, std::string_view host, std::uint16_t port,
                  const httpRequest& request, std::chrono::milliseconds budget,
                  std::size_t readLimit, answerSink& sink, answerHandler done);

// Runs work once after delay on the pool's I/O thread, beside the calls:
// work must be quick and must not wait. When the thread cannot start, the
// error says why and work is dropped.
status after(connectionPool& pool, std::chrono::milliseconds delay, std::function<void()> work);

// The same, waiting for the outcome. Never called on the pool's own thread.
result<answer> exchange(connectionPool& pool, std::string_view host, std::uint16_t port,
                        const httpRequest& request, std::chrono::milliseconds budget,
                        std::size_t readLimit, answerSink& sink);

// "1.4" for 1400 ms, "5" for 5000 ms.
std::string secondsText(std::chrono::milliseconds duration);

}  // namespace varek::companion
