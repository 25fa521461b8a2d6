#pragma once

// Reading the companion's answer off a connection that has carried the
// request: the status and headers, then the body piece by piece to the
// sink. It does no I/O of its own, so that bytes held in memory take the
// same road as bytes from the socket.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "companion/call_errors.hpp"
#include "companion/http_exchange.hpp"
#include "error/error.hpp"

namespace varek::companion {

using answerParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;

// Interim answers (1xx) have no body and come before the final answer, on
// the same connection, and a client reads past them, those it does not
// know too. 101 is final: the companion is never asked to switch
// protocols.
constexpr bool isInterim(int code) {
  return code >= 100 && code <= 199 && code != 101;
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

// Reads one answer from the bytes that the connection brings, without
// doing any I/O itself, so that a call driven by an event loop and one
// driven by blocking reads take the same road. The owner reads into
// buffer() and hands each read's outcome to proceed() until it gives the
// outcome of the whole answer.
class answerReader {
 public:
  answerReader(const callContext& call, std::size_t readLimit, answerSink& sink);
  answerReader(const answerReader&) = delete;
  answerReader& operator=(const answerReader&) = delete;

  // Where the connection's next bytes go; bytes that follow an interim
  // answer stay in it for the next parser. Full, it fails the call with
  // http::error::buffer_overflow.
  boost::beast::flat_buffer& buffer() { return buffer_; }

  // A read asks for at most this much.
  static constexpr std::size_t readBytes = 64 * 1024;
  // Beast's parser bounds the head by its header limit, but waits without
  // a bound for the end of a chunk-size line with its extensions and for
  // the end of the trailers; every byte it has not taken stays in the
  // buffer. So the buffer has a bound of its own: a whole head and a read
  // beyond it. The body's bytes never pile up there; they go to the sink
  // piece by piece, up to the read limit. The head's bound covers the
  // interim answers too, so that a companion that sends them without end
  // fails the call as soon as they pass it.
  static constexpr std::size_t headerLimit = 8 * 1024;
  static constexpr std::size_t heldBytes = headerLimit + readBytes;

  // Goes on as far as the bytes at hand allow: the answer, or nothing when
  // more bytes are wanted. Called first with no read, then after each read
  // with its outcome (asio's eof at the end of the stream).
  std::optional<result<answer>> proceed(const boost::system::error_code* read = nullptr);

 private:
  // One round fills the parser as far as the bytes allow: what
  // http::async_read_some does, bar the four bytes of lastChunkAndOneByte.
  // Its outcome, or nothing when a read is wanted first.
  std::optional<boost::system::error_code> round(const boost::system::error_code* read);
  void freshParser();
  // The piece is taken at the first bytes to parse, not before: a call
  // whose answer is slow to come holds none while it waits.
  void giveRoom();
  // What the round put into the piece.
  std::string_view arrived() const;
  bool consume(std::string_view arrived);
  result<answer> finish();

  const callContext& call_;
  std::size_t readLimit_;
  answerSink& sink_;
  boost::beast::flat_buffer buffer_{heldBytes};
  std::optional<answerParser> parser_;
  bool sawChunk_ = false;  // a chunk with data, of the answer's body
  // The parser keeps a reference to its chunk callback.
  std::function<void(std::uint64_t, boost::beast::string_view, boost::system::error_code&)>
      onChunk_;
  bool roundOpen_ = false;     // a round waits for a read
  bool roomGiven_ = false;     // the round's parser writes into the piece
  bool headerDone_ = false;    // of the final answer
  std::size_t headBytes_ = 0;  // parsed before it: the interim answers
  bool wanted_ = true;
  std::size_t taken_ = 0;
  answer got_;
  // Each piece is a trip through the event loop, and each call, of which
  // several may run at once, holds one for as long as it runs: 4 KiB takes
  // a usual state document at once, reads the 2 MiB limit in 512 trips,
  // and keeps the calls that a slow companion piles up from growing the
  // heap much.
  static constexpr std::size_t pieceBytes = 4 * 1024;
  std::vector<char> piece_;
};

}  // namespace varek::companion
