#pragma once

// The companion's answer read off a connection with blocking reads, by the
// reader that the client drives from its event loop: so that the fuzz
// target and the stack bench, reading bytes held in memory on their own
// thread, take the road that bytes from the socket take.

#include <concepts>
#include <cstddef>
#include <utility>

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "companion/call_errors.hpp"
#include "companion/http_answer.hpp"
#include "companion/http_exchange.hpp"
#include "error/error.hpp"

namespace varek::testing {

// Reads what has arrived (at least one byte, and no more than the buffer
// has room for) into the buffer; at the end of the stream, asio's eof.
template <class Connection>
concept answerConnection = requires(Connection& c, boost::beast::flat_buffer& buffer) {
  { c.readSome(buffer) } -> std::same_as<boost::system::error_code>;
};

template <answerConnection Connection>
result<companion::answer> readAnswer(Connection& connection, const companion::callContext& call,
                                     std::size_t readLimit, companion::answerSink& sink) {
  companion::answerReader reader(call, readLimit, sink);
  auto outcome = reader.proceed();
  while (!outcome) {
    auto& buffer = reader.buffer();
    const boost::system::error_code read = buffer.size() < buffer.max_size()
                                               ? connection.readSome(buffer)
                                               : boost::beast::http::error::buffer_overflow;
    outcome = reader.proceed(&read);
  }
  return std::move(*outcome);
}

}  // namespace varek::testing
