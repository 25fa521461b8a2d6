#include "companion/http_exchange.hpp"

#include <algorithm>

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>

#include "companion/http_answer.hpp"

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

// The one completion handler of every operation of a call.
struct completion {
  errorCode* outcome;
  bool* done;
  void operator()(errorCode ec, std::size_t = 0) const {
    *outcome = ec;
    *done = true;
  }
};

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

// One connection and the I/O context of its own that drives it. A call
// runs the context on its own thread, so that no call ever waits on
// another; the context outlives the connection and serves the next one.
struct connectionPool::channel {
  channel() : socket(context.get_executor()) {}

  // Starts one asynchronous operation and runs it on this thread until it
  // ends or the call's deadline passes; then the connection is closed and
  // the operation fails with a timeout.
  template <class Start>
  errorCode await(Start&& start) {
    errorCode outcome;
    bool done = false;
    start(completion{&outcome, &done});
    context.restart();
    // One handler at a time, so that the loop ends as soon as the
    // operation has, without asking the system once more for other work.
    while (!done && context.run_one_until(deadline) != 0) {
    }
    if (done) return outcome;
    errorCode ignored;
    socket.close(ignored);  // cancels the operation
    context.restart();
    context.run();
    return beast::error::timeout;
  }

  // Reads as much as Beast's own reads would: what has arrived, up to 64 KiB.
  errorCode readSome(beast::flat_buffer& buffer) {
    const std::size_t size = beast::read_size(buffer, 64 * 1024);
    if (size == 0) return http::error::buffer_overflow;
    std::size_t got = 0;
    const errorCode ec = await([&](completion done) {
      socket.async_read_some(buffer.prepare(size), [done, &got](errorCode e, std::size_t n) {
        got = n;
        done(e);
      });
    });
    buffer.commit(got);
    bytesRead += got;
    return ec;
  }

  void close() {
    errorCode ignored;
    socket.close(ignored);
  }

  asio::io_context context;
  socketType socket;
  std::chrono::steady_clock::time_point deadline;  // of the call it serves
  std::chrono::steady_clock::time_point idleSince;
  std::size_t bytesRead = 0;  // of the call it serves
};

connectionPool::connectionPool(std::size_t maxIdle, std::chrono::milliseconds idleLimit)
    : maxIdle_(maxIdle), idleLimit_(idleLimit) {}

connectionPool::~connectionPool() = default;

std::unique_ptr<connectionPool::channel> connectionPool::take(bool wantOpen) {
  std::unique_ptr<channel> taken;
  {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    for (auto& c : idle_)
      if (c->socket.is_open() && (now - c->idleSince > idleLimit_ || !quietAndOpen(c->socket)))
        c->close();
    // The most recently used of the kind wanted; failing that, the least
    // recently used of any kind, whose context serves a new connection.
    std::size_t pick = idle_.size();
    for (std::size_t i = idle_.size(); i-- > 0 && pick == idle_.size();)
      if (idle_[i]->socket.is_open() == wantOpen) pick = i;
    if (pick == idle_.size() && !idle_.empty()) pick = 0;
    if (pick < idle_.size()) {
      taken = std::move(idle_[pick]);
      idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(pick));
    }
  }
  if (!taken) return std::make_unique<channel>();
  if (!wantOpen) taken->close();
  return taken;
}

void connectionPool::keep(std::unique_ptr<channel> c) {
  c->idleSince = std::chrono::steady_clock::now();
  std::lock_guard lock(mu_);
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

std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

std::string causeOf(errorCode ec, std::chrono::milliseconds budget) {
  if (ec == beast::error::timeout) return "deadline of " + secondsText(budget) + " s passed";
  if (ec == asio::error::connection_refused) return "connection refused";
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

result<answer> exchange(connectionPool& pool, std::string_view host, std::uint16_t port,
                        const httpRequest& request, std::chrono::milliseconds budget,
                        std::size_t readLimit, answerSink& sink) {
  const callContext call{host, port, request, budget};
  errorCode ec;
  const auto ip = asio::ip::make_address(std::string(host), ec);
  if (ec) return call.failed("bad host address " + std::string(host));
  if (request.method != "GET" && request.method != "POST") return call.failed("unknown method");
  if (!isOriginForm(request.path))
    return call.failed("not a path: " + oneLine(std::string(request.path)));
  if (!isHeaderValue(request.contentType)) return call.failed("bad content type");

  const std::string message = requestText(host, port, request);
  const auto deadline = std::chrono::steady_clock::now() + budget;
  bool mayReuse = request.repeatable;
  for (;;) {
    auto connection = pool.take(mayReuse);
    connection->deadline = deadline;
    connection->bytesRead = 0;
    auto& socket = connection->socket;
    const bool reused = socket.is_open();
    // Once only: a request that fails on a kept connection goes on a new one.
    mayReuse = false;
    // A kept connection that the companion had closed: nothing came back
    // on it, and the deadline did not close it.
    const auto stale = [&] { return reused && connection->bytesRead == 0 && socket.is_open(); };

    if (!reused) {
      socket.open(ip.is_v4() ? tcp::v4() : tcp::v6(), ec);
      if (ec) return call.failed(ec);
#ifdef _WIN32
      failFastWhenRefused(socket);
#endif
      ec = connection->await([&](completion done) { socket.async_connect({ip, port}, done); });
      if (ec) return call.failed(ec);
    }

    ec = connection->await(
        [&](completion done) { asio::async_write(socket, asio::buffer(message), done); });
    if (ec) {
      if (stale()) continue;
      return call.failed(ec);
    }

    auto got = readAnswer(*connection, call, readLimit, sink);
    if (!got && stale()) continue;
    if (!got || !got->connectionReusable) connection->close();
    pool.keep(std::move(connection));
    return got;
  }
}

}  // namespace varek::companion
