#include "companion/http_exchange.hpp"

#include <cassert>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>

#include "companion/call_errors.hpp"
#include "companion/channel.hpp"
#include "companion/http_answer.hpp"

#ifdef _WIN32
#include <mstcpip.h>
#endif

namespace varek::companion {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using errorCode = boost::system::error_code;

#ifdef _WIN32
// Windows answers a refused connection by trying again for about two
// seconds; with nothing listening on loopback that is never worth waiting
// for, so a refusal fails the call at once. Older systems ignore it.
void failFastWhenRefused(socketType& socket) {
  TCP_INITIAL_RTO_PARAMETERS parameters{TCP_INITIAL_RTO_UNSPECIFIED_RTT,
                                        TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS};
  DWORD returned = 0;
  WSAIoctl(socket.native_handle(), SIO_TCP_INITIAL_RTO, &parameters, sizeof parameters, nullptr, 0,
           &returned, nullptr, nullptr);
}
#endif

// One call, from the request to the outcome, on the loop's thread. It owns
// what the request names, for the caller may be gone on its way.
class pendingCall : public std::enable_shared_from_this<pendingCall> {
 public:
  pendingCall(connectionPool& pool, std::string_view host, std::uint16_t port,
              const httpRequest& request, std::chrono::milliseconds budget, std::size_t readLimit,
              answerSink& sink, answerHandler done)
      : pool_(pool),
        host_(host),
        method_(request.method),
        path_(request.path),
        contentType_(request.contentType),
        message_(requestText(host, port, request)),
        request_{method_, path_, {}, contentType_, request.repeatable},
        call_{host_, port, request_, budget},
        readLimit_(readLimit),
        sink_(sink),
        done_(std::move(done)),
        timer_(pool.context()) {}

  void start() {
    assert(pool_.context().get_executor().running_in_this_thread());
    errorCode ec;
    ip_ = asio::ip::make_address(host_, ec);
    if (ec) return finish(call_.failed("bad host address " + host_));
    if (auto valid = checkRequest(request_); !valid)
      return finish(call_.failed(valid.error().text()));
    // The deadline closes the connection, which ends whatever waits on it.
    timer_.expires_after(call_.budget);
    timer_.async_wait([self = shared_from_this()](errorCode e) {
      if (e || !self->done_) return;
      self->timedOut_ = true;
      if (self->connection_) self->connection_->close();
    });
    connect();
  }

 private:
  void connect() {
    connection_ = request_.repeatable ? pool_.take() : pool_.fresh();
    reused_ = connection_->socket.is_open();
    if (reused_) return write();
    open();
  }

  void open() {
    auto& socket = connection_->socket;
    errorCode ec;
    socket.open(ip_.is_v4() ? tcp::v4() : tcp::v6(), ec);
    // A write tried at once must never block the thread that runs every
    // call.
    if (!ec) socket.non_blocking(true, ec);
    if (ec) return finish(call_.failed(ec));
#ifdef _WIN32
    failFastWhenRefused(socket);
#endif
    socket.async_connect({ip_, call_.port}, [self = shared_from_this()](errorCode e) {
      if (e = self->ended(e); e) return self->finish(self->call_.failed(e));
      self->write();
    });
  }

  // A kept connection that failed before any byte of the answer came was
  // most likely closed by the companion as the request went out; one more
  // try on a new connection settles it. Only for a request that may arrive
  // twice, only once, and not once the deadline has passed.
  bool triedAgain(errorCode e) {
    if (!e || !reused_ || answerBegan_ || timedOut_ || !request_.repeatable) return false;
    connection_->close();
    reader_.reset();
    reused_ = false;
    connection_ = pool_.fresh();
    open();
    return true;
  }

  // The request is small and the connection's send buffer empty, so it
  // nearly always goes at once, without a trip through the loop.
  void write() {
    errorCode e;
    const std::size_t sent = connection_->socket.write_some(asio::buffer(message_), e);
    if (e == asio::error::would_block) e = {};
    if (e || sent == message_.size()) return written(e);
    asio::async_write(connection_->socket, asio::buffer(message_) + sent,
                      [self = shared_from_this()](errorCode e, std::size_t) { self->written(e); });
  }

  void written(errorCode e) {
    if (e = ended(e); e) {
      if (triedAgain(e)) return;
      return finish(call_.failed(e));
    }
    reader_.emplace(call_, readLimit_, sink_);
    read(reader_->proceed());
  }

  // Reads as much as Beast's own reads would: what has arrived, up to 64 KiB.
  void read(std::optional<result<answer>> outcome) {
    if (outcome) return answered(std::move(*outcome));
    auto& buffer = reader_->buffer();
    const std::size_t size = beast::read_size(buffer, answerReader::readBytes);
    if (size == 0) {
      const errorCode overflow = http::error::buffer_overflow;
      return read(reader_->proceed(&overflow));
    }
    connection_->socket.async_read_some(buffer.prepare(size),
                                        [self = shared_from_this()](errorCode e, std::size_t got) {
                                          self->reader_->buffer().commit(got);
                                          self->answerBegan_ = self->answerBegan_ || got > 0;
                                          e = self->ended(e);
                                          if (self->triedAgain(e)) return;
                                          self->read(self->reader_->proceed(&e));
                                        });
  }

  void answered(result<answer> got) {
    if (!got || !got->connectionReusable) connection_->close();
    pool_.keep(std::move(connection_));
    finish(std::move(got));
  }

  // An operation's outcome, the deadline's when it cut the operation off.
  errorCode ended(errorCode e) const {
    return e && timedOut_ ? beast::error::timeout : e;
  }

  void finish(result<answer> outcome) {
    timer_.cancel();
    // The handler may start the caller's next call: this one is over first.
    auto done = std::move(done_);
    done_ = nullptr;
    connection_.reset();
    done(std::move(outcome));
  }

  connectionPool& pool_;
  std::string host_, method_, path_, contentType_;
  std::string message_;
  httpRequest request_;
  callContext call_;
  std::size_t readLimit_;
  answerSink& sink_;
  answerHandler done_;
  asio::steady_timer timer_;
  asio::ip::address ip_;
  std::unique_ptr<channel> connection_;
  std::optional<answerReader> reader_;
  bool timedOut_ = false;
  bool reused_ = false;       // the connection was kept from an earlier call
  bool answerBegan_ = false;  // a byte of the answer has come
};

}  // namespace

void exchangeThen(connectionPool& pool, std::string_view host, std::uint16_t port,
                  const httpRequest& request, std::chrono::milliseconds budget,
                  std::size_t readLimit, answerSink& sink, answerHandler done) {
  auto call = std::make_shared<pendingCall>(pool, host, port, request, budget, readLimit, sink,
                                            std::move(done));
  // A call made on the loop's thread, as a refresh or an action after its
  // state, starts at once, without a trip through the loop; one made
  // before the loop runs, as the first heartbeat, starts when it does.
  asio::dispatch(pool.context(), [call] { call->start(); });
}

}  // namespace varek::companion
