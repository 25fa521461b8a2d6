/*
 * Gives a test the bare TCP side of a conversation: a loopback listener that takes one connection
 * at a time and reads and writes raw bytes under a time limit. Each blocking call starts one
 * asynchronous operation and hands it to bounded, which runs the io_context on the calling thread.
 * The reads share one buffer, so bytes that came early wait for the next read. Call listen, then
 * accept, before reading or writing.
 */
#include "raw_peer.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>

namespace varek::peers {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct rawPeer::state {
  // Declared first, so that it outlives the acceptor and socket built on it.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  tcp::socket socket{io};
  std::string pending;  // read past a delimiter, not yet handed out

  // Runs the operation that start() begins until it completes or limit
  // passes; in the second case it is cancelled and a time-out reported.
  template <class Start>
  boost::system::error_code bounded(Start start, std::chrono::milliseconds limit) {
    boost::system::error_code ec;
    bool done = false;
    start([&](boost::system::error_code e) {
      done = true;
      ec = e;
    });
    // A run that ended for lack of work leaves the context stopped; without the restart the next
    // run_for would return at once.
    io.restart();
    io.run_for(limit);
    if (!done) {
      boost::system::error_code ignored;
      // Which of the two the operation uses is not known here, so both are cancelled, and an error
      // from the idle one is dropped.
      acceptor.cancel(ignored);
      socket.cancel(ignored);
      io.restart();
      // Runs the cancelled handler now, while done, ec and the caller's buffers that it refers to
      // still exist. An operation that completes during this run is still reported as timed out.
      io.run();
      return asio::error::timed_out;
    }
    return ec;
  }
};

namespace {
std::unexpected<error> failure(const boost::system::error_code& ec) {
  return std::unexpected(error(ec.message()));
}
}  // namespace

rawPeer::rawPeer(std::unique_ptr<state> s) : s_(std::move(s)) {}
// Defined here, where state is a complete type, as its unique_ptr needs.
rawPeer::~rawPeer() = default;

result<std::unique_ptr<rawPeer>> rawPeer::listen(int backlog, int receiveBufferBytes) {
  auto s = std::make_unique<state>();
  boost::system::error_code ec;
  // Port 0 lets the system pick a free port; port() tells which.
  const tcp::endpoint at(asio::ip::address_v4::loopback(), 0);
  s->acceptor.open(at.protocol(), ec);
  // Set before listening, so that the accepted connection has it from its
  // first byte.
  if (!ec && receiveBufferBytes > 0)
    s->acceptor.set_option(asio::socket_base::receive_buffer_size(receiveBufferBytes), ec);
  if (!ec) s->acceptor.bind(at, ec);
  if (!ec)
    s->acceptor.listen(backlog < 0 ? asio::socket_base::max_listen_connections : backlog, ec);
  if (ec) return failure(ec);
  return std::unique_ptr<rawPeer>(new rawPeer(std::move(s)));
}

std::uint16_t rawPeer::port() const {
  return s_->acceptor.local_endpoint().port();
}

status rawPeer::accept(std::chrono::milliseconds limit) {
  // The socket must be closed before it can take a new connection, and bytes left from the last
  // one must not appear in the next.
  closeConnection();
  s_->pending.clear();
  auto ec = s_->bounded(
      [&](auto done) {
        s_->acceptor.async_accept(s_->socket, [done](boost::system::error_code e) { done(e); });
      },
      limit);
  if (ec) return error(ec.message());
  return {};
}

// The result includes the delimiter. With "ab\r\n\r\ncd" received, length is 6 and "cd" stays
// pending. On failure, what arrived stays pending too.
result<std::string> rawPeer::readUntil(std::string_view delimiter,
                                       std::chrono::milliseconds limit) {
  std::size_t length = 0;
  auto buffer = asio::dynamic_buffer(s_->pending);
  auto ec = s_->bounded(
      [&](auto done) {
        asio::async_read_until(s_->socket, buffer, std::string(delimiter),
                               [done, &length](boost::system::error_code e, std::size_t n) {
                                 length = n;
                                 done(e);
                               });
      },
      limit);
  if (ec) return failure(ec);
  std::string head = s_->pending.substr(0, length);
  s_->pending.erase(0, length);
  return head;
}

result<std::string> rawPeer::readExactly(std::size_t n, std::chrono::milliseconds limit) {
  if (s_->pending.size() < n) {
    auto buffer = asio::dynamic_buffer(s_->pending);
    // With 3 bytes pending and n = 10, only 7 are awaited; with enough pending, the socket is not
    // touched.
    const std::size_t missing = n - s_->pending.size();
    auto ec = s_->bounded(
        [&](auto done) {
          asio::async_read(s_->socket, buffer, asio::transfer_exactly(missing),
                           [done](boost::system::error_code e, std::size_t) { done(e); });
        },
        limit);
    if (ec) return failure(ec);
  }
  std::string bytes = s_->pending.substr(0, n);
  s_->pending.erase(0, n);
  return bytes;
}

// On a time-out part of the bytes may already have gone out.
status rawPeer::write(std::string_view bytes, std::chrono::milliseconds limit) {
  auto ec = s_->bounded(
      [&](auto done) {
        asio::async_write(s_->socket, asio::buffer(bytes.data(), bytes.size()),
                          [done](boost::system::error_code e, std::size_t) { done(e); });
      },
      limit);
  if (ec) return error(ec.message());
  return {};
}

result<std::string> rawPeer::readToEnd(std::chrono::milliseconds limit) {
  auto buffer = asio::dynamic_buffer(s_->pending);
  auto ec = s_->bounded(
      [&](auto done) {
        // Without a completion condition this reads until an error, so end of file is the normal
        // finish.
        asio::async_read(s_->socket, buffer,
                         [done](boost::system::error_code e, std::size_t) { done(e); });
      },
      limit);
  // A reset counts as an end as well: a socket closed with unread bytes in
  // its buffer ends that way.
  if (ec != asio::error::eof && ec != asio::error::connection_reset) return failure(ec);
  return std::exchange(s_->pending, {});
}

void rawPeer::closeConnection() {
  boost::system::error_code ignored;
  s_->socket.shutdown(tcp::socket::shutdown_both, ignored);
  s_->socket.close(ignored);
}

void rawPeer::resetConnection() {
  boost::system::error_code ignored;
  // Lingering for zero seconds makes close drop unsent data and send a reset instead of an orderly
  // end.
  s_->socket.set_option(asio::socket_base::linger(true, 0), ignored);
  s_->socket.close(ignored);
}

std::string rawPeer::switchingResponse(std::string_view requestHead) {
  // The header name is matched exactly as spelled; without it the key stays empty and a response
  // is still built.
  std::string key;
  const std::string_view name = "Sec-WebSocket-Key: ";
  if (const auto at = requestHead.find(name); at != std::string_view::npos) {
    const auto from = at + name.size();
    key = requestHead.substr(from, requestHead.find("\r\n", from) - from);
  }
  boost::beast::websocket::detail::sec_ws_accept_type accept;
  boost::beast::websocket::detail::make_sec_ws_accept(accept, key);
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         std::string(accept.data(), accept.size()) + "\r\n\r\n";
}

}  // namespace varek::peers
