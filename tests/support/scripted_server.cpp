/*
 * Runs a loopback HTTP server on one background thread, where an io_context drives the accept loop
 * and the connections. A connection goes round as read request, record it, ask the script for a
 * reply, wait its delay, write its pieces, then close, wait for the client or read again. Each
 * pending operation holds a shared pointer to its session, so a connection closes once nothing is
 * pending on it. The request list and the two counters are shared with the test's thread under one
 * mutex.
 */
#include "scripted_server.hpp"

#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/keep_from_children.hpp"

namespace varek::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using errorCode = boost::system::error_code;
using executor = asio::io_context::executor_type;
using socketType = asio::basic_stream_socket<tcp, executor>;
using timerType =
    asio::basic_waitable_timer<std::chrono::steady_clock,
                               asio::wait_traits<std::chrono::steady_clock>, executor>;

std::string reasonFor(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 404:
      return "Not Found";
    // Any other code gets a placeholder phrase, so 500 gives "HTTP/1.1 500 Status".
    default:
      return "Status";
  }
}

}  // namespace

// For example, status 404 with body "{}" and type "application/json" gives the 404 status line,
// the type, "Content-Length: 2", a blank line and the two bytes. An empty contentType leaves that
// header out.
std::string httpAnswer(int status, std::string_view body, std::string_view contentType) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
  if (!contentType.empty()) out += "Content-Type: " + std::string(contentType) + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

struct scriptedServer::state {
  explicit state(script s) : reply(std::move(s)), acceptor(context.get_executor()) {}

  // One connection: a request, its scripted answer, and another request
  // when the answer keeps the connection open.
  class session : public std::enable_shared_from_this<session> {
   public:
    session(state& owner, socketType socket, std::size_t number)
        : owner_(owner),
          socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          number_(number) {}

    // Called again for each request on a kept connection. A Beast parser reads only one message,
    // hence the fresh one, while buffer_ stays because it may already hold bytes of the next
    // request.
    void start() {
      parser_.emplace();
      // Beast's default limit for request bodies is 1 MB, and a larger upload would fail to read.
      parser_->body_limit(64 * 1024 * 1024);
      written_ = 0;
      http::async_read(socket_, buffer_, *parser_,
                       [self = shared_from_this()](errorCode ec, std::size_t) {
                         // A failed read, such as the client closing between requests, starts
                         // nothing further, which releases the session.
                         if (!ec) self->answer();
                       });
    }

   private:
    void answer() {
      const auto& message = parser_->get();
      seenRequest seen{std::string(message.method_string()),
                       std::string(message.target()),
                       std::string(message[http::field::content_type]),
                       std::string(message[http::field::content_length]),
                       message.body(),
                       number_};
      {
        // The lock ends before the script is called, so a script may itself call requests()
        // without deadlocking.
        std::lock_guard lock(owner_.mu);
        owner_.seenRequests.push_back(seen);
      }
      reply_ = owner_.reply(seen);
      timer_.expires_after(reply_.delay);
      timer_.async_wait([self = shared_from_this()](errorCode) { self->write(); });
    }

    void write() {
      if (reply_.neverAnswer) {
        // Silent until the client gives up and closes.
        socket_.async_read_some(asio::buffer(&byte_, 1),
                                [self = shared_from_this()](errorCode, std::size_t) {});
        return;
      }
      writePiece(reply_.bytes);
    }

    // The piece is not copied, so it must outlive the write: it is always a string inside reply_,
    // which stays untouched until the next request is answered.
    void writePiece(const std::string& piece) {
      asio::async_write(
          socket_, asio::buffer(piece), [self = shared_from_this()](errorCode ec, std::size_t) {
            // With two later pieces, written_ goes 0, 1, 2: bytes, pause, later[0], pause,
            // later[1], and then the ending below.
            if (!ec && self->written_ < self->reply_.later.size()) {
              self->timer_.expires_after(self->reply_.pause);
              self->timer_.async_wait(
                  [self](errorCode) { self->writePiece(self->reply_.later[self->written_++]); });
              return;
            }
            if (ec) return;
            // An endless reply never reaches the count below, as it has no last byte.
            if (!self->reply_.endless.empty()) return self->writeEndless();
            if (!self->reply_.keepOpen) {
              errorCode ignored;
              // Ends only the sending side, so the client's own end can still be read. An error is
              // ignored because the client may already be gone.
              self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
              if (self->reply_.awaitClientEnd) self->awaitClientEnd();
            }
            {
              // Counted after the shutdown, so a test that sees the count rise knows the end has
              // been sent.
              std::lock_guard lock(self->owner_.mu);
              ++self->owner_.repliesWritten;
            }
            if (self->reply_.keepOpen) self->start();
          });
    }

    void awaitClientEnd() {
      socket_.async_read_some(asio::buffer(&byte_, 1),
                              [self = shared_from_this()](errorCode ec, std::size_t) {
                                // Bytes that still arrive are dropped; the first error, whether
                                // end of stream or a reset, counts as the client's end.
                                if (!ec) return self->awaitClientEnd();
                                std::lock_guard lock(self->owner_.mu);
                                ++self->owner_.clientEnds;
                              });
    }

    // Whole blocks of the endless text, so that each write is a large one.
    void writeEndless() {
      // Built once per session: a text of 3 bytes is repeated 21846 times, to 65538 bytes.
      if (endless_.empty())
        while (endless_.size() < 64 * 1024) endless_ += reply_.endless;
      asio::async_write(socket_, asio::buffer(endless_),
                        [self = shared_from_this()](errorCode ec, std::size_t) {
                          if (!ec) self->writeEndless();
                        });
    }

    state& owner_;
    socketType socket_;
    timerType timer_;
    std::size_t number_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    scriptedReply reply_;
    std::size_t written_ = 0;  // of reply_.later
    std::string endless_;
    char byte_ = 0;
  };

  void accept() {
    acceptor.async_accept([this](errorCode ec, socketType socket) {
      if (ec) return;
      platform::keepFromChildren(socket);
      std::make_shared<session>(*this, std::move(socket), connections++)->start();
      accept();
    });
  }

  script reply;
  // Declared before the acceptor, which is built from its executor and must be destroyed first.
  asio::io_context context;
  asio::basic_socket_acceptor<tcp, executor> acceptor;
  std::thread runner;
  std::uint16_t port = 0;
  std::size_t connections = 0;  // accepted so far; on the runner's thread only
  // Guards seenRequests, repliesWritten and clientEnds.
  mutable std::mutex mu;
  std::vector<seenRequest> seenRequests;
  std::size_t repliesWritten = 0;
  std::size_t clientEnds = 0;
};

scriptedServer::scriptedServer(script s, std::uint16_t port)
    : state_(std::make_unique<state>(std::move(s))) {
  auto& st = *state_;
  const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), port);
  st.acceptor.open(loopback.protocol());
  platform::keepFromChildren(st.acceptor);
#ifndef _WIN32
  // A fixed port is taken again at once after the connections of a
  // server before it. (On Windows the same option would let two servers
  // share the port.)
  st.acceptor.set_option(asio::socket_base::reuse_address(true));
#endif
  st.acceptor.bind(loopback);
  st.acceptor.listen();
  // Asked of the socket, since port 0 lets the system choose. Set before the thread starts, so
  // port() needs no lock.
  st.port = st.acceptor.local_endpoint().port();
  // Must come before run(), which returns at once when no work is pending.
  st.accept();
  st.runner = std::thread([&st] { st.context.run(); });
}

scriptedServer::scriptedServer(scriptedReply always)
    : scriptedServer([always](const seenRequest&) { return always; }) {}

scriptedServer::~scriptedServer() {
  // Stopping drops pending waits and reads, but a handler already running, the script included,
  // finishes before join() returns.
  state_->context.stop();
  state_->runner.join();
}

std::uint16_t scriptedServer::port() const {
  return state_->port;
}

std::vector<seenRequest> scriptedServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->seenRequests;
}

std::size_t scriptedServer::repliesWritten() const {
  std::lock_guard lock(state_->mu);
  return state_->repliesWritten;
}

std::size_t scriptedServer::clientEnds() const {
  std::lock_guard lock(state_->mu);
  return state_->clientEnds;
}

// Binding to port 0 finds a free number, and the acceptor's destructor releases it on return, so
// another process could take it afterwards.
std::uint16_t closedPort() {
  asio::io_context context;
  asio::basic_socket_acceptor<tcp, executor> acceptor(
      context.get_executor(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace varek::testing
