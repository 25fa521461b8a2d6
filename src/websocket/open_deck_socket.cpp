#include "websocket/open_deck_socket.hpp"

#include <array>
#include <chrono>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "platform/base64.hpp"
#include "websocket/handshake.hpp"

namespace varek::websocket {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A read of the head takes up to this much: a real head is a few hundred
// bytes, and what comes behind it in the same read is handed on.
constexpr std::size_t readBytes = 4096;

// Runs io until done holds. Whatever else is ready on the loop meanwhile
// runs too: the loop is the program's, and may hold work of its own.
void runUntil(asio::io_context& io, const bool& done) {
  io.restart();
  while (!done)
    if (io.run_one() == 0) io.restart();  // someone stopped the loop
}

// A time limit over the operations that follow while it lives: when it
// passes, the socket is closed, and what is pending on it ends. It leaves
// nothing on the loop behind it.
class timeLimit {
 public:
  timeLimit(asio::io_context& io, tcp::socket& socket, std::chrono::milliseconds limit)
      : io_(io), timer_(io, limit) {
    timer_.async_wait([this, &socket](const boost::system::error_code& ec) {
      over_ = true;
      if (ec) return;
      passed_ = true;
      boost::system::error_code ignored;
      socket.close(ignored);
    });
  }
  ~timeLimit() { (void)finish(); }
  timeLimit(const timeLimit&) = delete;
  timeLimit& operator=(const timeLimit&) = delete;

  // Whether the limit has passed so far; the socket is closed then.
  bool passed() const { return passed_; }

  // Ends the limit, and says whether it passed after all: its time may
  // have come with the operations' end, its handler still waiting to run.
  bool finish() {
    timer_.cancel();
    runUntil(io_, over_);
    return passed_;
  }

 private:
  asio::io_context& io_;
  asio::steady_timer timer_;
  bool over_ = false;
  bool passed_ = false;
};

status connect(asio::io_context& io, tcp::socket& socket, std::uint16_t port,
               std::chrono::milliseconds limit) {
  boost::system::error_code ec;
  {
    timeLimit within(io, socket, limit);
    bool done = false;
    socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                         [&](const boost::system::error_code& e) {
                           ec = e;
                           done = true;
                         });
    runUntil(io, done);
    if (within.finish()) ec = asio::error::timed_out;
  }
  if (ec) return error(ec.message());
  // Frames are small and each one should leave at once; Nagle's algorithm
  // would hold one back while an earlier one is unacknowledged, until the
  // host's delayed acknowledgement, some 40 ms.
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  return {};
}

// The handshake over the connected socket; what the host sent behind the
// response head.
result<std::string> handshake(asio::io_context& io, tcp::socket& socket, std::string_view portText,
                              const wsOptions& options) {
  std::array<std::byte, 16> keyBytes;
  if (auto drawn = options.random(keyBytes); !drawn) return std::unexpected(drawn.error());
  const std::string key = platform::base64Encode(keyBytes);
  const std::string request = handshakeRequest(portText, key);

  timeLimit within(io, socket, options.handshakeLimit);
  // The limit, not the system's wording, tells a time-out from other
  // failures; the host's end of the stream stays what it is.
  const auto failed = [&within](const boost::system::error_code& ec) {
    if (ec == asio::error::eof) return error::endOfStream();
    if (within.passed()) return error(std::string(handshakeTimedOut));
    return error(ec.message());
  };

  boost::system::error_code ec;
  bool done = false;
  asio::async_write(socket, asio::buffer(request),
                    [&](const boost::system::error_code& e, std::size_t) {
                      ec = e;
                      done = true;
                    });
  runUntil(io, done);
  if (ec) return std::unexpected(failed(ec));

  responseHead head;
  std::array<char, readBytes> buffer;
  for (;;) {
    std::size_t got = 0;
    done = false;
    socket.async_read_some(asio::buffer(buffer),
                           [&](const boost::system::error_code& e, std::size_t n) {
                             ec = e;
                             got = n;
                             done = true;
                           });
    runUntil(io, done);
    if (ec) return std::unexpected(failed(ec));
    const std::string_view piece(buffer.data(), got);
    auto used = head.take(piece);
    if (!used) return std::unexpected(std::move(used.error()));
    if (!*used) continue;
    if (within.finish()) return fail(std::string(handshakeTimedOut));
    if (auto accepted = checkAccept(head.headers(), key); !accepted)
      return std::unexpected(accepted.error());
    return std::string(piece.substr(**used));
  }
}

}  // namespace

result<std::shared_ptr<deckSocket>> openDeckSocket(asio::io_context& io, std::string_view portText,
                                                   const wsOptions& options) {
  const auto port = parsePort(portText);
  if (!port) return fail("dial tcp: address 127.0.0.1:" + std::string(portText) + ": invalid port");

  tcp::socket socket(io);
  auto opened = [&]() -> result<std::string> {
    if (auto connected = connect(io, socket, *port, options.connectLimit); !connected)
      return std::unexpected(connected.error());
    return handshake(io, socket, portText, options);
  }();
  if (!opened) {
    boost::system::error_code ignored;
    socket.close(ignored);
    return std::unexpected(std::move(opened.error()));
  }
  return deckSocket::over(std::move(socket), options.random, *opened);
}

}  // namespace varek::websocket
