#include "companion/http_exchange.hpp"

#include <algorithm>
#include <condition_variable>
#include <optional>

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>

#include "companion/http_answer.hpp"
#include "platform/memory.hpp"
#include "platform/thread.hpp"

#ifdef _WIN32
#include <mstcpip.h>
#else
#include <poll.h>
#endif

namespace varek::companion {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using errorCode = boost::system::error_code;
// A concrete executor keeps the instantiated code (and the build) small.
using socketType = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

// Whether an idle connection can carry a request: the companion has sent
// nothing on it since the last answer, neither bytes nor its end.
bool quietAndOpen(socketType& socket) {
#ifdef _WIN32
  WSAPOLLFD watched{socket.native_handle(), POLLRDNORM, 0};
  return WSAPoll(&watched, 1, 0) == 0;
#else
  pollfd watched{socket.native_handle(), POLLIN, 0};
  return ::poll(&watched, 1, 0) == 0;
#endif
}

}  // namespace

// The context that runs every call, and its thread. Calls count
// themselves in and out, so that the memory a burst of them took goes back
// once the last has ended.
struct connectionPool::ioLoop {
  ioLoop() : guard(asio::make_work_guard(context)) {}

  status start() {
    auto started =
        platform::joinableThread::start(platform::workStackBytes, [this] { context.run(); });
    if (!started) return std::move(started.error());
    thread = std::move(*started);
    return {};
  }

  // Stops the context and waits for its thread to end; calls and timers
  // still pending go with the context, untold.
  void stop() {
    guard.reset();
    context.stop();
    thread.join();
  }

  void callStarted() { peak = std::max(peak, ++inFlight); }
  void callEnded() {
    if (--inFlight != 0 || peak < burst) return;
    peak = 0;
    // After the handler that ended the last call, so that its blocks are
    // free by then.
    asio::post(context, [] { platform::releaseFreeMemory(); });
  }

  // Calls in flight at once beyond the usual few of a refresh, a
  // heartbeat and a press or two.
  static constexpr std::size_t burst = 8;

  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  platform::joinableThread thread;
  std::size_t inFlight = 0;
  std::size_t peak = 0;
};

// One connection to the companion, on the loop's context.
struct connectionPool::channel {
  explicit channel(asio::io_context& context) : socket(context.get_executor()) {}
  void close() {
    errorCode ignored;
    socket.close(ignored);
  }
  socketType socket;
  std::chrono::steady_clock::time_point idleSince;
  std::size_t answered = 0;  // answers read to their end on it
};

connectionPool::connectionPool(std::size_t maxIdle, std::chrono::milliseconds idleLimit)
    : maxIdle_(maxIdle), idleLimit_(idleLimit) {}

connectionPool::~connectionPool() {
  if (loop_) loop_->stop();
  // Kept connections belong to the context and go before it.
  idle_.clear();
}

result<connectionPool::ioLoop*> connectionPool::loop() {
  std::lock_guard lock(mu_);
  if (!loop_) {
    auto made = std::make_unique<ioLoop>();
    if (auto failed = made->start()) return std::unexpected(std::move(*failed));
    loop_ = std::move(made);
  }
  return loop_.get();
}

// On the I/O thread only, as keep(). Only the connection handed out is
// looked at: one call to the system per call, not one per kept connection.
// For the same reason one that fails the look gives way to a new
// connection, not to an older kept one.
std::unique_ptr<connectionPool::channel> connectionPool::take(std::chrono::milliseconds idleAtMost,
                                                              std::size_t answeredAtLeast) {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(idle_, [&](const auto& c) { return now - c->idleSince > idleLimit_; });
  if (!idle_.empty()) {
    auto& last = idle_.back();  // the most recently used
    const auto idleFor =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - last->idleSince);
    if (idleFor <= idleAtMost && last->answered >= answeredAtLeast) {
      auto taken = std::move(last);
      idle_.pop_back();
      if (quietAndOpen(taken->socket)) return taken;
    }
  }
  return std::make_unique<channel>(loop_->context);
}

void connectionPool::keep(std::unique_ptr<channel> c) {
  if (!c->socket.is_open()) return;
  c->idleSince = std::chrono::steady_clock::now();
  idle_.push_back(std::move(c));
  if (idle_.size() > maxIdle_) idle_.erase(idle_.begin());
}

namespace {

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

// How long a connection may have been idle for an action to go on it.
// Companions close idle connections after seconds, not sooner: an action
// thus does not meet a close under way, after which it could not be sent
// again.
constexpr std::chrono::milliseconds actionReuseWindow{1000};
// Answers read on a connection before an action may go on it: a
// connection kept after one answer may belong to a companion that closes
// after each answer without saying so, and its close may be under way.
constexpr std::size_t actionReuseAnswers = 2;

std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

std::string causeOf(errorCode ec, std::chrono::milliseconds budget) {
  if (ec == beast::error::timeout) return "deadline of " + secondsText(budget) + " s passed";
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == http::error::buffer_overflow)
    return "answer too large: over " + std::to_string(answerReader::heldBytes / 1024) +
           " KiB of chunk lines or trailers";
  if (ec == asio::error::eof || ec == asio::error::connection_reset ||
      ec == asio::error::connection_aborted || ec == http::error::end_of_stream ||
      ec == http::error::partial_message)
    return "connection closed before the answer was complete";
  if (ec.category() == http::make_error_code(http::error::bad_version).category())
    return "malformed answer: " + oneLine(ec.message());
  return oneLine(ec.message());
}

// A path that can stand in the request line as it is: "/" and then
// printable ASCII without spaces.
bool isOriginForm(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  return std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

bool isHeaderValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c < 0x7f; });
}

// The request as it goes on the wire: HTTP/1.1 keeps the connection open
// unless a side says otherwise.
std::string requestText(std::string_view host, std::uint16_t port, const httpRequest& request) {
  std::string text;
  text.reserve(160 + request.body.size());
  text.append(request.method).append(" ").append(request.path).append(" HTTP/1.1\r\n");
  text.append("Host: ").append(host).append(":").append(std::to_string(port)).append("\r\n");
  if (!request.contentType.empty())
    text.append("Content-Type: ").append(request.contentType).append("\r\n");
  if (request.method == "POST" || !request.body.empty())
    text.append("Content-Length: ").append(std::to_string(request.body.size())).append("\r\n");
  text.append("\r\n").append(request.body);
  return text;
}

}  // namespace

std::unexpected<error> callContext::failed(std::string_view cause) const {
  return fail(std::string(request.method) + " http://" + std::string(host) + ":" +
              std::to_string(port) + std::string(request.path) + ": " + std::string(cause));
}

std::unexpected<error> callContext::failed(errorCode ec) const {
  return failed(causeOf(ec, budget));
}

std::string secondsText(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

namespace {

// One call, from the request to the outcome, on the I/O thread. It owns
// what the request names, for the caller may be gone on its way.
class pendingCall : public std::enable_shared_from_this<pendingCall> {
 public:
  pendingCall(connectionPool& pool, connectionPool::ioLoop& loop, std::string_view host,
              std::uint16_t port, const httpRequest& request, std::chrono::milliseconds budget,
              std::size_t readLimit, answerSink& sink, answerHandler done)
      : pool_(pool),
        loop_(loop),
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
        timer_(loop.context) {}

  void start() {
    loop_.callStarted();
    errorCode ec;
    ip_ = asio::ip::make_address(host_, ec);
    if (ec) return finish(call_.failed("bad host address " + host_));
    if (method_ != "GET" && method_ != "POST") return finish(call_.failed("unknown method"));
    if (!isOriginForm(path_)) return finish(call_.failed("not a path: " + oneLine(path_)));
    if (!isHeaderValue(contentType_)) return finish(call_.failed("bad content type"));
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
    connection_ = request_.repeatable ? pool_.take(std::chrono::milliseconds::max())
                                      : pool_.take(actionReuseWindow, actionReuseAnswers);
    if (connection_->socket.is_open()) return write();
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
    if (e = ended(e); e) return finish(call_.failed(e));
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
                                          e = self->ended(e);
                                          self->read(self->reader_->proceed(&e));
                                        });
  }

  void answered(result<answer> got) {
    if (!got || !got->connectionReusable) connection_->close();
    ++connection_->answered;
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
    loop_.callEnded();
    done(std::move(outcome));
  }

  connectionPool& pool_;
  connectionPool::ioLoop& loop_;
  std::string host_, method_, path_, contentType_;
  std::string message_;
  httpRequest request_;
  callContext call_;
  std::size_t readLimit_;
  answerSink& sink_;
  answerHandler done_;
  asio::steady_timer timer_;
  asio::ip::address ip_;
  std::unique_ptr<connectionPool::channel> connection_;
  std::optional<answerReader> reader_;
  bool timedOut_ = false;
};

}  // namespace

void exchangeThen(connectionPool& pool, std::string_view host, std::uint16_t port,
                  const httpRequest& request, std::chrono::milliseconds budget,
                  std::size_t readLimit, answerSink& sink, answerHandler done) {
  auto loop = pool.loop();
  if (!loop) {
    const callContext call{host, port, request, budget};
    return done(call.failed(loop.error().text()));
  }
  auto call = std::make_shared<pendingCall>(pool, **loop, host, port, request, budget, readLimit,
                                            sink, std::move(done));
  // A call made on the I/O thread, as a refresh or an action after its
  // state, starts at once, without a trip through the loop.
  asio::dispatch((*loop)->context, [call] { call->start(); });
}

status after(connectionPool& pool, std::chrono::milliseconds delay, std::function<void()> work) {
  auto loop = pool.loop();
  if (!loop) return loop.error();
  auto& context = (*loop)->context;
  // The timer is made on the thread that runs it, as every object of the
  // context is: at once when that is this thread.
  asio::dispatch(context, [&context, delay, work = std::move(work)]() mutable {
    auto timer = std::make_shared<asio::steady_timer>(context, delay);
    timer->async_wait([timer, work = std::move(work)](errorCode e) {
      if (!e) work();
    });
  });
  return {};
}

result<answer> exchange(connectionPool& pool, std::string_view host, std::uint16_t port,
                        const httpRequest& request, std::chrono::milliseconds budget,
                        std::size_t readLimit, answerSink& sink) {
  if (auto loop = pool.loop(); loop && (*loop)->context.get_executor().running_in_this_thread())
    return callContext{host, port, request, budget}.failed("a blocking call on the I/O thread");
  std::mutex mu;
  std::condition_variable told;
  std::optional<result<answer>> outcome;
  exchangeThen(pool, host, port, request, budget, readLimit, sink, [&](result<answer> got) {
    std::lock_guard lock(mu);
    outcome = std::move(got);
    told.notify_one();
  });
  std::unique_lock lock(mu);
  told.wait(lock, [&] { return outcome.has_value(); });
  return std::move(*outcome);
}

}  // namespace varek::companion
