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

// Everything of one call lives here and dies with it: its own I/O context,
// so that no call ever waits on another, and its own connection, so that a
// connection the companion dropped while idle can never fail a call.
class callConnection {
 public:
  explicit callConnection(std::chrono::steady_clock::time_point deadline)
      : deadline_(deadline), socket_(context_.get_executor()) {}

  socketType& socket() { return socket_; }

  // Starts one asynchronous operation and runs it on this thread until it
  // ends or the call's deadline passes; then the connection is closed and
  // the operation fails with a timeout.
  template <class Start>
  errorCode await(Start&& start) {
    errorCode outcome;
    bool done = false;
    start(completion{&outcome, &done});
    context_.restart();
    context_.run_until(deadline_);
    if (done) return outcome;
    errorCode ignored;
    socket_.close(ignored);  // cancels the operation
    context_.restart();
    context_.run();
    return beast::error::timeout;
  }

  // Reads as much as Beast's own reads would: what has arrived, up to 64 KiB.
  errorCode readSome(beast::flat_buffer& buffer) {
    const std::size_t size = beast::read_size(buffer, 64 * 1024);
    if (size == 0) return http::error::buffer_overflow;
    std::size_t got = 0;
    const errorCode ec = await([&](completion done) {
      socket_.async_read_some(buffer.prepare(size), [done, &got](errorCode e, std::size_t n) {
        got = n;
        done(e);
      });
    });
    buffer.commit(got);
    return ec;
  }

 private:
  std::chrono::steady_clock::time_point deadline_;
  asio::io_context context_;
  socketType socket_;
};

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

// The request as it goes on the wire. Every call has a connection of its
// own, so it tells the companion that it may close it.
std::string requestText(std::string_view host, std::uint16_t port, const httpRequest& request) {
  std::string text;
  text.reserve(160 + request.body.size());
  text.append(request.method).append(" ").append(request.path).append(" HTTP/1.1\r\n");
  text.append("Host: ").append(host).append(":").append(std::to_string(port)).append("\r\n");
  text.append("Connection: close\r\n");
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

result<answer> exchange(std::string_view host, std::uint16_t port, const httpRequest& request,
                        std::chrono::milliseconds budget, std::size_t readLimit, answerSink& sink) {
  const callContext call{host, port, request, budget};
  errorCode ec;
  const auto ip = asio::ip::make_address(std::string(host), ec);
  if (ec) return call.failed("bad host address " + std::string(host));
  if (request.method != "GET" && request.method != "POST") return call.failed("unknown method");
  if (!isOriginForm(request.path))
    return call.failed("not a path: " + oneLine(std::string(request.path)));
  if (!isHeaderValue(request.contentType)) return call.failed("bad content type");

  callConnection connection(std::chrono::steady_clock::now() + budget);
  auto& socket = connection.socket();

  socket.open(ip.is_v4() ? tcp::v4() : tcp::v6(), ec);
  if (ec) return call.failed(ec);
#ifdef _WIN32
  failFastWhenRefused(socket);
#endif
  ec = connection.await([&](completion done) { socket.async_connect({ip, port}, done); });
  if (ec) return call.failed(ec);

  const std::string message = requestText(host, port, request);
  ec = connection.await(
      [&](completion done) { asio::async_write(socket, asio::buffer(message), done); });
  if (ec) return call.failed(ec);

  return readAnswer(connection, call, readLimit, sink);
}

}  // namespace varek::companion
