#pragma once

// One HTTP/1.1 exchange with the companion on a connection of its own:
// connect, send the request, read the status and headers (passing over
// interim answers), then hand the body to the caller piece by piece. One
// deadline covers all of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace varek::companion {

struct httpRequest {
  std::string_view method;       // "GET" or "POST"
  std::string_view path;         // begins with "/"
  std::string_view body;         // sent with its length when not empty
  std::string_view contentType;  // no Content-Type header when empty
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
};

// Fails with "<METHOD> http://<host>:<port><path>: <cause>" when no answer
// arrives: nothing listening, a transport error, a malformed answer, or the
// budget spent before the status and headers were read.
result<answer> exchange(std::string_view host, std::uint16_t port, const httpRequest& request,
                        std::chrono::milliseconds budget, std::size_t readLimit, answerSink& sink);

// "1.4" for 1400 ms, "5" for 5000 ms.
std::string secondsText(std::chrono::milliseconds duration);

}  // namespace varek::companion
