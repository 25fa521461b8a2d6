#pragma once

// One HTTP/1.1 exchange with the companion: send the request, read the
// status and headers (passing over interim answers), then hand the body to
// the caller piece by piece. One deadline covers all of it. The exchange
// runs on the pool's I/O thread from its start to its end, and owns what
// it needs of the request, for the caller may be gone on its way.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "companion/connection_pool.hpp"
#include "companion/http_request.hpp"
#include "error/error.hpp"

namespace varek::companion {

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
  // Whether the body was read to its end, and if not why it stopped; the
  // pieces consumed until then stand. Reaching the read limit is not an
  // error.
  status bodyRead;
  // The answer was read to its very end, nothing followed it, and the
  // companion did not say it closes: the connection may carry another call.
  bool connectionReusable = false;
};

// What becomes of a call, told once, on the pool's I/O thread (or on the
// caller's when the thread cannot start).
using answerHandler = std::function<void(result<answer>)>;

// Sends the request and reads the answer into the sink on the pool's I/O
// thread, then tells done; the sink must live until then and is used only
// on that thread. Callable from any thread; on the I/O thread it starts at
// once.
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

}  // namespace varek::companion
