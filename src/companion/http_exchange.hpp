#pragma once

// One HTTP/1.1 exchange with the companion: send the request, read the
// status and headers (passing over interim answers), then hand the body to
// the caller piece by piece. One deadline covers all of it. The exchange
// runs on the pool's loop from its start to its end, and owns what it
// needs of the request, for the caller may be gone on its way.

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

// What becomes of a call, told once, on the thread of the pool's loop.
using answerHandler = std::function<void(result<answer>)>;

// Sends the request and reads the answer into the sink on the thread of
// the pool's loop, then tells done; the sink must live until then and is
// used only on that thread. Made on that thread it starts at once; made
// before the loop runs, it starts once it does.
// The call fails with "<METHOD> http://<host>:<port><path>: <cause>" when
// no answer arrives: nothing listening, a transport error, a malformed
// answer, or the budget spent before the status and headers were read.
// A repeatable request (a GET, a heartbeat) goes on a connection kept from
// an earlier call when there is one still open on which nothing has come
// since its last answer. One on which the companion sent anything while it
// was idle (a 408 before it closes it, say) is dropped and the request goes
// on a new connection: an answer is never read from bytes sent before its
// request. When the kept connection fails all the same before any byte of
// the answer came (the companion's idle close met the request), the
// request is sent once more on a new connection, within the same budget,
// as HTTP lets a client do for a request that may arrive twice. Any other
// request, an action, goes on a new connection of its own: it never meets
// an idle close, and it is never sent twice.
void exchangeThen(connectionPool& pool, std::string_view host, std::uint16_t port,
                  const httpRequest& request, std::chrono::milliseconds budget,
                  std::size_t readLimit, answerSink& sink, answerHandler done);

}  // namespace varek::companion
