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

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "companion/http_exchange.hpp"
#include "error/error.hpp"

namespace varek::companion {

using answerParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

// Reads what has arrived (at least one byte) into the buffer, within the
// call's deadline; at the end of the stream, asio's eof.
template <class Connection>
concept answerConnection = requires(Connection& c, boost::beast::flat_buffer& buffer) {
  { c.readSome(buffer) } -> std::same_as<boost::system::error_code>;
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

// Whether the buffer holds the last chunk of an empty chunked body, "0\r\n",
// and one byte more. Beast 1.81 asserts (wrongly; boostorg/beast pull
// request 2861) when it is handed exactly these four bytes after the three
// before. They can never end the answer, whose end is at least
// "0\r\n\r\n", so the parser can wait for more without changing the
// outcome.
inline bool lastChunkAndOneByte(const answerParser& parser, bool sawChunk,
                                const boost::beast::flat_buffer& buffer) {
  if (!parser.is_header_done() || !parser.chunked() || sawChunk || buffer.size() != 4) return false;
  return std::string_view(static_cast<const char*>(buffer.data().data()), 3) == "0\r\n";
}

template <answerConnection Connection>
result<answer> readAnswer(Connection& connection, const callContext& call, std::size_t readLimit,
                          answerSink& sink) {
  namespace http = boost::beast::http;
  using errorCode = boost::system::error_code;
  // Bytes that follow an interim answer stay in `buffer` for the next parser.
  boost::beast::flat_buffer buffer;
  std::optional<answerParser> parser;
  bool sawChunk = false;  // a chunk with data, of the answer's body
  auto onChunk = [&sawChunk](std::uint64_t, boost::beast::string_view, errorCode&) {
    sawChunk = true;
  };
  const auto freshParser = [&] {
    parser.emplace();
    parser->body_limit(boost::none);  // the read limit below cuts the body, it does not fail it
    parser->on_chunk_header(onChunk);
    sawChunk = false;
  };
  // One read fills the parser as far as the bytes at hand allow: what
  // http::async_read_some does, bar the four bytes above.
  const auto parseSome = [&]() -> errorCode {
    for (bool parse = buffer.size() > 0;; parse = true) {
      if (parse && !lastChunkAndOneByte(*parser, sawChunk, buffer)) {
        errorCode ec;
        buffer.consume(parser->put(buffer.data(), ec));
        if (ec != http::error::need_more) return ec;
      }
      const errorCode failure = connection.readSome(buffer);
      if (failure == boost::asio::error::eof) {
        if (!parser->got_some()) return http::error::end_of_stream;
        errorCode ec;
        parser->put_eof(ec);
        return ec;
      }
      if (failure) return failure;
    }
  };
  // Each piece is a trip through the event loop, and each call, of which
  // several may run at once, holds one for as long as it runs: 4 KiB takes
  // a usual state document at once, reads the 2 MiB limit in 512 trips,
  // and keeps the calls that a slow companion piles up from growing the
  // heap much.
  std::vector<char> piece(4 * 1024);
  const auto readSome = [&]() -> std::pair<errorCode, std::string_view> {
    parser->get().body().data = piece.data();
    parser->get().body().size = piece.size();
    auto failure = parseSome();
    if (failure == http::error::need_buffer) failure = {};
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
  got.connectionReusable =
      !got.bodyError && parser->is_done() && parser->keep_alive() && buffer.size() == 0;
  return got;
}

}  // namespace varek::companion
