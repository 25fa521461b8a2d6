#pragma once

// Reading the companion's answer off a connection that has carried the
// request: the status and headers, then the body piece by piece to the
// sink. Written over any connection, so that bytes held in memory take the
// same road as bytes from the socket.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "companion/http_exchange.hpp"
#include "error/error.hpp"

namespace varek::companion {

using answerParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

// One read: fills the parser as far as the bytes at hand allow, within the
// call's deadline.
template <class Connection>
concept answerConnection = requires(Connection& c, boost::beast::flat_buffer& buffer,
                                    answerParser& parser) {
  { c.readSome(buffer, parser) } -> std::same_as<boost::system::error_code>;
};

// The call as its failures name it.
struct callContext {
  std::string_view host;
  std::uint16_t port;
  const httpRequest& request;
  std::chrono::milliseconds budget;

  // "<METHOD> http://<host>:<port><path>: <cause>"
  std::unexpected<error> failed(std::string_view cause) const;
  std::unexpected<error> failed(boost::system::error_code ec) const;
};

// The interim answers that HTTP/1.1 defines: 100 Continue, 102 Processing
// and 103 Early Hints. Each has no body and comes before the final answer,
// on the same connection, and a client passes over it. Any other status
// is final, 101 included (the companion is never asked to switch
// protocols) and the undefined 1xx codes.
constexpr bool isInterim(int code) {
  return code == 100 || code == 102 || code == 103;
}

template <answerConnection Connection>
result<answer> readAnswer(Connection& connection, const callContext& call, std::size_t readLimit,
                          answerSink& sink) {
  // One read operation serves the head and the body: each read fills the
  // parser as far as the bytes at hand allow, the body into `piece`. Bytes
  // that follow an interim answer stay in `buffer` for the next parser.
  boost::beast::flat_buffer buffer;
  std::optional<answerParser> parser;
  const auto freshParser = [&parser] {
    parser.emplace();
    parser->body_limit(boost::none);  // the read limit below cuts the body, it does not fail it
  };
  // Large pieces: each one is a trip through the event loop.
  std::vector<char> piece(64 * 1024);
  const auto readSome = [&]() -> std::pair<boost::system::error_code, std::string_view> {
    parser->get().body().data = piece.data();
    parser->get().body().size = piece.size();
    auto failure = connection.readSome(buffer, *parser);
    if (failure == boost::beast::http::error::need_buffer) failure = {};
    return {failure, std::string_view(piece.data(), piece.size() - parser->get().body().size)};
  };

  answer got;
  std::size_t taken = 0;
  bool wanted = true;
  const auto consume = [&](std::string_view arrived) {
    const auto kept = arrived.substr(0, readLimit - taken);
    taken += kept.size();
    return kept.empty() || sink.consume(kept);
  };
  freshParser();
  while (!parser->is_header_done()) {
    const auto [failure, arrived] = readSome();
    if (failure) return call.failed(failure);
    if (!parser->is_header_done()) continue;
    const int code = static_cast<int>(parser->get().result_int());
    if (isInterim(code)) {
      freshParser();
      continue;
    }
    got.code = code;
    wanted = sink.wantBody(got.code) && consume(arrived);
  }
  while (wanted && !parser->is_done() && taken < readLimit) {
    const auto [failure, arrived] = readSome();
    const bool more = consume(arrived);
    if (failure) {
      got.bodyError = call.failed(failure).error();
      break;
    }
    wanted = more;
  }
  return got;
}

}  // namespace varek::companion
