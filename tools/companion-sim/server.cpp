#include "server.hpp"

#include <csignal>
#include <ctime>
#include <optional>
#include <utility>

#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/keep_from_children.hpp"

namespace varek::sim {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using errorCode = boost::system::error_code;
// A concrete executor keeps the instantiated code (and the build) small.
using executor = asio::io_context::executor_type;
using socketType = asio::basic_stream_socket<tcp, executor>;
using timerType =
    asio::basic_waitable_timer<std::chrono::steady_clock,
                               asio::wait_traits<std::chrono::steady_clock>, executor>;

// Requests to the simulator are small; anything bigger is refused.
constexpr std::uint64_t requestLimit = 1024 * 1024;

std::string responseText(const plannedAnswer& planned, bool keepAlive) {
  std::string text = "HTTP/1.1 " + std::to_string(planned.status) + " " +
                     std::string(http::obsolete_reason(static_cast<http::status>(planned.status))) +
                     "\r\nServer: companion-sim\r\n";
  if (!planned.body.empty()) text += "Content-Type: application/json\r\n";
  text += "Content-Length: " + std::to_string(planned.body.size()) + "\r\n";
  if (!keepAlive) text += "Connection: close\r\n";
  text += "\r\n";
  text += planned.body;
  return text;
}

}  // namespace

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

struct simServer::io {
  explicit io(simServer& s) : owner(s) {}

  void log(const std::string& line) const {
    if (owner.settings_.log) owner.settings_.log(line);
  }

  // One connection: requests one after another while the client keeps it.
  class session : public std::enable_shared_from_this<session> {
   public:
    session(io& server, socketType socket)
        : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()) {}

    void read() {
      // Bytes of it already read came with the request before; else its
      // first byte is read once the socket turns readable. Only a server
      // that times its answers waits for that on its own.
      if (!server_.owner.settings_.served || buffer_.size() != 0) {
        firstByte_ = std::chrono::steady_clock::now();
        return parse();
      }
      socket_.async_wait(socketType::wait_read, [self = shared_from_this()](errorCode ec) {
        if (ec) return;
        self->firstByte_ = std::chrono::steady_clock::now();
        self->parse();
      });
    }

   private:
    void parse() {
      parser_.emplace();
      parser_->body_limit(requestLimit);
      http::async_read(socket_, buffer_, *parser_,
                       [self = shared_from_this()](errorCode ec, std::size_t) {
                         if (!ec) self->plan();
                       });
    }

    void plan() {
      const auto& request = parser_->get();
      simServer& owner = server_.owner;
      planned_ = owner.withSimulator([&](simulator& sim) {
        return sim.handle(request.method_string(), request.target(), request.body(), utcNow());
      });
      if (!planned_.routine || owner.settings_.verbose)
        server_.log(std::string(request.method_string()) + " " + std::string(request.target()) +
                    " -> " +
                    (planned_.hang ? std::string("no answer") : std::to_string(planned_.status)) +
                    (planned_.log.empty() ? "" : ": " + planned_.log));
      timer_.expires_after(planned_.delay);
      timer_.async_wait([self = shared_from_this()](errorCode) { self->answer(); });
    }

    void answer() {
      if (planned_.hang) {
        // Silent until the client gives up and closes.
        socket_.async_read_some(asio::buffer(&byte_, 1),
                                [self = shared_from_this()](errorCode, std::size_t) {});
        return;
      }
      const bool keepAlive = parser_->get().keep_alive();
      response_ = responseText(planned_, keepAlive);
      send(keepAlive ? &session::awaitNext : nullptr, true);
    }

    // Writes the response, then goes on with next, or closes when there is
    // none. An answer to the request read last is reported once written.
    void send(void (session::*next)(), bool answersRequest) {
      const bool timed = answersRequest && server_.owner.settings_.served;
      const std::size_t atOnce = timed ? writeAtOnce() : 0;
      asio::async_write(
          socket_, asio::buffer(response_) + atOnce,
          [self = shared_from_this(), next, timed, atOnce](errorCode ec, std::size_t) {
            if (!ec && timed) {
              if (atOnce < self->response_.size())
                self->lastByte_ = std::chrono::steady_clock::now();
              self->reportServed();
            }
            if (!ec && next) return ((*self).*next)();
            errorCode ignored;
            self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
          });
    }

    // As much of the response as the socket takes now, which for answers
    // this small is all of it in one write: its last byte then goes as the
    // write is made. The time is taken just before it: once the client is
    // woken by the bytes it may read the answer and act on it before this
    // thread runs again, and so may the completion of an asynchronous
    // write. Errors are left for the asynchronous write to meet.
    std::size_t writeAtOnce() {
      errorCode ec;
      socket_.non_blocking(true, ec);
      const auto handedOver = std::chrono::steady_clock::now();
      const std::size_t written = ec ? 0 : socket_.write_some(asio::buffer(response_), ec);
      if (written == response_.size()) lastByte_ = handedOver;
      return ec ? 0 : written;
    }

    void reportServed() const {
      const auto& request = parser_->get();
      server_.owner.settings_.served({std::string(request.method_string()),
                                      std::string(request.target()), firstByte_, lastByte_});
    }

    // The next request; but when the answer asked for something once the
    // connection is idle, and the connection stays quiet that long, that
    // goes first.
    void awaitNext() {
      // Bytes of the next request already read: the connection is not idle.
      if (planned_.whenIdle == idleSend::nothing || buffer_.size() != 0) return read();
      idleDecided_ = false;
      timer_.expires_after(planned_.idleAfter);
      timer_.async_wait([self = shared_from_this()](errorCode ec) {
        if (ec || std::exchange(self->idleDecided_, true)) return;
        errorCode ignored;
        self->socket_.cancel(ignored);
        self->sendWhenIdle();
      });
      socket_.async_wait(socketType::wait_read, [self = shared_from_this()](errorCode ec) {
        if (std::exchange(self->idleDecided_, true)) return;
        self->timer_.cancel();
        if (!ec) self->read();
      });
    }

    void sendWhenIdle() {
      server_.owner.withSimulator([](simulator& sim) { sim.idleSent(); });
      if (planned_.whenIdle == idleSend::repeat) {
        server_.log("idle connection -> the last answer once more");
        return send(&session::read, false);
      }
      server_.log("idle connection -> 408, closed");
      plannedAnswer timeout;
      timeout.status = 408;
      response_ = responseText(timeout, false);
      send(nullptr, false);
    }

    io& server_;
    socketType socket_;
    timerType timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string response_;
    plannedAnswer planned_;
    std::chrono::steady_clock::time_point firstByte_, lastByte_;
    // Whether a request or the quiet came first on the idle connection.
    bool idleDecided_ = false;
    char byte_ = 0;
  };

  void accept() {
    acceptor.async_accept([this](errorCode ec, socketType socket) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        platform::keepFromChildren(socket);
        std::make_shared<session>(*this, std::move(socket))->read();
      }
      accept();  // a failed accept (out of descriptors for a moment) is not the end
    });
  }

  void shiftStep() {
    log("scenario: " +
        owner.withSimulator([](simulator& sim) { return sim.nextShiftStep(utcNow()); }));
  }

  void scheduleShiftStep() {
    shiftTimer.expires_after(owner.settings_.step);
    shiftTimer.async_wait([this](errorCode ec) {
      if (ec) return;
      shiftStep();
      scheduleShiftStep();
    });
  }

  simServer& owner;
  asio::io_context context;
  asio::basic_socket_acceptor<tcp, executor> acceptor{context.get_executor()};
  timerType shiftTimer{context.get_executor()};
  std::uint16_t port = 0;
};

simServer::simServer(simulator sim, serverSettings settings)
    : sim_(std::move(sim)), settings_(std::move(settings)), io_(std::make_unique<io>(*this)) {}

simServer::~simServer() = default;

result<std::unique_ptr<simServer>> simServer::open(simulator sim, serverSettings settings) {
  std::unique_ptr<simServer> server(new simServer(std::move(sim), std::move(settings)));
  auto& acceptor = server->io_->acceptor;
  const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), server->settings_.port);
  boost::system::error_code ec;
  acceptor.open(loopback.protocol(), ec);
  if (!ec) platform::keepFromChildren(acceptor);
#ifndef _WIN32
  // A restarted simulator gets its port back at once. (On Windows the same
  // option would let two simulators share the port.)
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(loopback, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return fail("cannot listen on 127.0.0.1:" + std::to_string(server->settings_.port) + ": " +
                ec.message());
  server->io_->port = acceptor.local_endpoint().port();
  return server;
}

std::uint16_t simServer::port() const {
  return io_->port;
}

void simServer::stop() {
  io_->context.stop();
}

void simServer::run() {
  io_->accept();
  if (settings_.scenario) {
    io_->shiftStep();
    io_->scheduleShiftStep();
  }
  // Ctrl+C and SIGTERM: the signal set turns them into a plain stop on the
  // server's own thread.
  asio::signal_set interrupts(io_->context);
  if (settings_.stopOnInterrupt) {
    interrupts.add(SIGINT);
    interrupts.add(SIGTERM);
    interrupts.async_wait([this](boost::system::error_code ec, int) {
      if (!ec) stop();
    });
  }
  io_->context.run();
}

}  // namespace varek::sim
