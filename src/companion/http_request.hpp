#pragma once

// A request to the companion as the plugin writes it. Pure: no I/O, any
// thread.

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
  // Whether the companion may get it twice without harm (a GET, a
  // heartbeat): such a request may go on any kept connection, not only on
  // one fit for an action (see exchangeThen).
  bool repeatable = false;
};

// Whether the request can go on the wire as it is: a known method, a path
// in origin form, a content type that is a header value. The error is the
// cause alone, for the call's failure to word.
status checkRequest(const httpRequest& request);

// The request as it goes on the wire. HTTP/1.1 keeps the connection open
// unless a side says otherwise, so nothing asks for that.
std::string requestText(std::string_view host, std::uint16_t port, const httpRequest& request);

}  // namespace varek::companion
