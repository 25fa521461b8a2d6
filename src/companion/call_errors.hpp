#pragma once

// How a failed call to the companion is worded:
// "<METHOD> http://<host>:<port><path>: <cause>", on one line. Pure: no
// I/O, any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <boost/system/error_code.hpp>

#include "companion/http_request.hpp"
#include "error/error.hpp"

namespace varek::companion {

// The call as its failures name it.
struct callContext {
  std::string_view host;
  std::uint16_t port;
  const httpRequest& request;
  std::chrono::milliseconds budget;

  std::unexpected<error> failed(std::string_view cause) const;
  // With the cause that the transport's error stands for: the deadline,
  // a refusal, a close, an answer too large or malformed.
  std::unexpected<error> failed(boost::system::error_code ec) const;
};

// "1.4" for 1400 ms, "5" for 5000 ms.
std::string secondsText(std::chrono::milliseconds duration);

// The text on one line, without a closing full stop.
std::string oneLine(std::string text);

}  // namespace varek::companion
