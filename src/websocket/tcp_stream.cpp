// The socket under the WebSocket client. The only file of the client that
// sees Asio.

#include "websocket/tcp_stream.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <string>

namespace varek::websocket {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

error fromAsio(const boost::system::error_code& ec) {
  if (ec == asio::error::eof) return error::endOfStream();
  return error(ec.message());
}

// After the handshake the reader's reads are plain blocking calls, and the
// writers' writes run on the context one at a time. Asio documents
// synchronous send, receive and shutdown on one socket as safe side by side;
// the writes share with the reader nothing that either of them changes.
class tcpStream final : public byteStream {
 public:
  tcpStream(std::unique_ptr<asio::io_context> io, tcp::socket socket)
      : io_(std::move(io)), socket_(std::move(socket)) {}

  result<std::size_t> readSome(std::span<char> buffer) override {
    boost::system::error_code ec;
    std::size_t n = 0;
    if (!deadline_) {
      n = socket_.read_some(asio::buffer(buffer.data(), buffer.size()), ec);
    } else {
      // A bounded read runs as an operation of the context, for as long as
      // the deadline allows, and is cancelled when it passes.
      bool done = false;
      socket_.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                              [&](const boost::system::error_code& e, std::size_t got) {
                                done = true;
                                ec = e;
                                n = got;
                              });
      io_->restart();
      io_->run_until(*deadline_);
      if (!done) {
        boost::system::error_code ignored;
        socket_.cancel(ignored);
        io_->restart();
        io_->run();
        if (ec == asio::error::operation_aborted) ec = asio::error::timed_out;
      }
    }
    if (ec) return std::unexpected(fromAsio(ec));
    return n;
  }

  status write(std::string_view bytes) override {
    // Writes run as operations of the context, on the writer's thread, so
    // that shutdown() can reach one that the OS keeps blocked. Writers take
    // turns (wsClient's mu); after the handshake nothing else runs the
    // context. What the socket takes at once leaves as the write starts.
    boost::system::error_code ec;
    bool done = false;
    asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                      [&](const boost::system::error_code& e, std::size_t) {
                        ec = e;
                        done = true;
                      });
    io_->restart();
    // Until the write has ended, and not a poll of the system more: a
    // cancel that shutdown() hands over meanwhile runs here too.
    while (!done && io_->run_one() != 0) {
    }
    if (ec) return fromAsio(ec);
    return {};
  }

  void setReadDeadline(deadline when) override { deadline_ = when; }

  void shutdown() override {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    // A send blocked in the OS returns on Linux once the socket is shut down,
    // but not on Windows, where it has to be cancelled. Cancelling belongs on
    // the thread that runs the write, so it is handed to the context: the
    // writer inside run() carries it out.
    asio::post(*io_, [this] {
      boost::system::error_code ignored;
      socket_.cancel(ignored);
    });
  }

  void close() override {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  std::unique_ptr<asio::io_context> io_;
  tcp::socket socket_;
  deadline deadline_;
};

}  // namespace

result<std::unique_ptr<byteStream>> connectLoopback(std::string_view portText,
                                                    std::chrono::milliseconds limit) {
  const auto port = parsePort(portText);
  if (!port) return fail("dial tcp: address 127.0.0.1:" + std::string(portText) + ": invalid port");

  // The context lives as long as the connection: bounded reads during the
  // handshake run on it too.
  auto io = std::make_unique<asio::io_context>(1);
  tcp::socket socket(*io);
  boost::system::error_code ec;
  bool done = false;
  socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), *port),
                       [&](const boost::system::error_code& e) {
                         done = true;
                         ec = e;
                       });
  io->run_for(limit);
  if (!done) {
    boost::system::error_code ignored;
    socket.close(ignored);
    io->restart();
    io->run();
    ec = asio::error::timed_out;
  }
  if (ec) return std::unexpected(error(ec.message()));
  // Frames are small and each one should leave at once; Nagle's algorithm
  // would hold one back while an earlier one is unacknowledged, until the
  // host's delayed acknowledgement, some 40 ms.
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  return std::make_unique<tcpStream>(std::move(io), std::move(socket));
}

}  // namespace varek::websocket
