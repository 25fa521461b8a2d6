#include "ws_peer.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace varek::peers {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ec_t = boost::system::error_code;

namespace {
// The reason is copied by its length into a string of its own, so the pair stays usable after the
// stream has changed or gone.
std::pair<std::uint16_t, std::string> closeOf(const websocket::close_reason& r) {
  return {r.code, std::string(r.reason.data(), r.reason.size())};
}
}  // namespace

struct wsPeer::state {
  // Declared first and so destroyed last: the acceptor, the socket and the stream below depend on
  // it.
  asio::io_context io{1};
  // Keeps run() from returning when no operation is pending, as while reading is parked, so that
  // work posted later still runs.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  tcp::socket socket{io};
  beast::flat_buffer buffer;
  http::request<http::string_body> upgradeRequest;
  // Empty until the HTTP request has been read. It is set before the handshake completes, so
  // upgraded, not this, tells that the session is open.
  std::optional<websocket::stream<tcp::socket>> ws;
  std::thread thread;

  mutable std::mutex mu;
  mutable std::condition_variable changed;
  std::optional<std::string> requestHead;
  bool upgraded = false;
  std::vector<std::string> received;
  std::vector<std::chrono::steady_clock::time_point> receivedAt;
  std::vector<std::string> pongs;
  std::optional<std::string> ended;
  std::optional<std::pair<std::uint16_t, std::string>> closeFrame;
  bool paused = false;
  bool parked = false;  // on the peer's thread: no read waits while paused

  // The update runs with mu held, so it must not call record or waitFor itself. Waiters are woken
  // after the lock is released and can take it at once.
  template <class Update>
  void record(Update update) {
    {
      std::lock_guard lock(mu);
      update();
    }
    changed.notify_all();
  }

  // The condition is tested before the first wait, so one that already holds succeeds even with a
  // limit of 0. At the limit it is tested once more and that result is returned.
  template <class Ready>
  bool waitFor(Ready ready, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, ready);
  }

  // The first reason stands: a client's close stored as "closed" is not replaced when
  // closeConnection follows.
  void end(const ec_t& ec) {
    record([&] {
      if (!ended) ended = ec == websocket::error::closed ? "closed" : ec.message();
    });
  }

  void acceptClient() {
    acceptor.async_accept(socket, [this](ec_t ec) {
      if (ec) return end(ec);
      // The buffer and the request are members because the read uses them after this handler has
      // returned.
      http::async_read(socket, buffer, upgradeRequest, [this](ec_t ec, std::size_t) {
        if (ec) return end(ec);
        std::ostringstream head;
        head << upgradeRequest.base();
        record([&] { requestHead = head.str(); });
        // The stream owns the connection from here on, which is why closeConnection deals with
        // both ws and socket.
        ws.emplace(std::move(socket));
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(10);
        // Without an idle timeout a silent client or a paused session is not ended, and without
        // keep-alive pings the pongs recorded do not answer pings that Beast sent by itself.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws->set_option(timeouts);
        // 32 MiB, or 33,554,432 bytes. A longer message fails the read and so ends the session.
        ws->read_message_max(32u << 20);
        // Beast calls this from within a read, so pongs and close frames go unnoticed while
        // reading is parked. For a close frame the payload is the reason text alone; the code has
        // to come from ws->reason().
        ws->control_callback([this](websocket::frame_type kind, beast::string_view payload) {
          if (kind == websocket::frame_type::pong) record([&] { pongs.emplace_back(payload); });
          if (kind == websocket::frame_type::close)
            record([&] { closeFrame = closeOf(ws->reason()); });
        });
        // The request has been taken off the socket already, so it is handed over for Beast to
        // answer rather than read again.
        ws->async_accept(upgradeRequest, [this](ec_t ec) {
          if (ec) return end(ec);
          record([&] { upgraded = true; });
          buffer.clear();
          readNext();
        });
      });
    });
  }

  void readNext() {
    ws->async_read(buffer, [this](ec_t ec, std::size_t) {
      // Cancelled by the peer's own closing handshake or closeConnection,
      // which record how the session ended.
      if (ec == asio::error::operation_aborted) return;
      if (ec) return end(ec);
      bool stop = false;
      record([&] {
        received.push_back(beast::buffers_to_string(buffer.data()));
        receivedAt.push_back(std::chrono::steady_clock::now());
        stop = parked = paused;
      });
      buffer.consume(buffer.size());
      if (!stop) readNext();
    });
  }

  // Runs act on the peer's thread and waits, within limit, for it to report.
  template <class Act>
  status onPeerThread(Act act, std::chrono::milliseconds limit) {
    // Shared with the handlers, because an operation that outlasts limit still sets its outcome
    // after this call has returned.
    auto outcome = std::make_shared<std::promise<status>>();
    auto reported = outcome->get_future();
    asio::post(io, [this, act, outcome]() mutable {
      if (!ws) return outcome->set_value(error("no client connected"));
      act([outcome](ec_t ec) { outcome->set_value(ec ? status(error(ec.message())) : status{}); });
    });
    // Running out of time gives up the wait only; the operation itself is not cancelled.
    if (reported.wait_for(limit) != std::future_status::ready)
      return error("wsPeer: no outcome within the limit");
    return reported.get();
  }
};

wsPeer::wsPeer(std::shared_ptr<state> s) : s_(std::move(s)) {}

// The thread and its handlers use plain pointers into the state and this object, so the thread is
// stopped and joined before either goes. Operations still pending are dropped.
wsPeer::~wsPeer() {
  s_->work.reset();
  s_->io.stop();
  if (s_->thread.joinable()) s_->thread.join();
}

result<std::unique_ptr<wsPeer>> wsPeer::start(wsPeerOptions options) {
  auto s = std::make_shared<state>();
  ec_t ec;
  // Port 0 makes the system choose; port() reads the choice back from the acceptor.
  const tcp::endpoint at(asio::ip::address_v4::loopback(), 0);
  s->acceptor.open(at.protocol(), ec);
  // Set on the listener, before the connection exists, so that the window
  // it offers is small from the start.
  if (!ec && options.receiveBufferBytes > 0)
    s->acceptor.set_option(asio::socket_base::receive_buffer_size(options.receiveBufferBytes), ec);
  if (!ec) s->acceptor.bind(at, ec);
  if (!ec) s->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(error(ec.message()));
  // Started before the thread exists, so no other thread can be using the acceptor yet.
  s->acceptClient();
  s->thread = std::thread([raw = s.get()] { raw->io.run(); });
  return std::unique_ptr<wsPeer>(new wsPeer(std::move(s)));
}

std::uint16_t wsPeer::port() const {
  return s_->acceptor.local_endpoint().port();
}

std::optional<std::string> wsPeer::request() const {
  std::lock_guard lock(s_->mu);
  return s_->requestHead;
}

bool wsPeer::waitConnected(std::chrono::milliseconds limit) const {
  return s_->waitFor([&] { return s_->upgraded; }, limit);
}

std::vector<std::string> wsPeer::messages() const {
  std::lock_guard lock(s_->mu);
  return s_->received;
}

std::size_t wsPeer::messageCount() const {
  std::lock_guard lock(s_->mu);
  return s_->received.size();
}

// An index past the end gives an empty string, the same as an empty message would.
std::string wsPeer::message(std::size_t i) const {
  std::lock_guard lock(s_->mu);
  return i < s_->received.size() ? s_->received[i] : std::string();
}

std::chrono::steady_clock::time_point wsPeer::arrivedAt(std::size_t i) const {
  std::lock_guard lock(s_->mu);
  return i < s_->receivedAt.size() ? s_->receivedAt[i] : std::chrono::steady_clock::time_point{};
}

bool wsPeer::waitMessages(std::size_t count, std::chrono::milliseconds limit) const {
  return s_->waitFor([&] { return s_->received.size() >= count; }, limit);
}

std::vector<std::string> wsPeer::pongs() const {
  std::lock_guard lock(s_->mu);
  return s_->pongs;
}

bool wsPeer::waitPongs(std::size_t count, std::chrono::milliseconds limit) const {
  return s_->waitFor([&] { return s_->pongs.size() >= count; }, limit);
}

void wsPeer::pauseReading() {
  s_->record([&] { s_->paused = true; });
}

// Posted because a read may be started on the peer's thread only. If the pause had not yet stopped
// the chain, parked is false and the pending read simply carries on; starting another would make
// two.
void wsPeer::resumeReading() {
  asio::post(s_->io, [this] {
    bool wasParked = false;
    s_->record([&] {
      s_->paused = false;
      wasParked = std::exchange(s_->parked, false);
    });
    if (wasParked) s_->readNext();
  });
}

status wsPeer::sendText(std::string_view text, std::chrono::milliseconds limit) {
  // The write's handler holds this copy, so the bytes live until the write ends even if the caller
  // stopped waiting.
  auto bytes = std::make_shared<std::string>(text);
  return s_->onPeerThread(
      [this, bytes](auto done) {
        s_->ws->text(true);
        s_->ws->async_write(asio::buffer(*bytes),
                            [bytes, done](ec_t ec, std::size_t) { done(ec); });
      },
      limit);
}

status wsPeer::sendTexts(std::vector<std::string> texts, std::chrono::milliseconds limit) {
  auto all = std::make_shared<std::vector<std::string>>(std::move(texts));
  return s_->onPeerThread(
      [this, all](auto done) {
        s_->ws->text(true);
        // Beast takes one write at a time, so each starts from the last one's
        // handler, which alone holds the chain: a weak self-reference leaves
        // no cycle behind.
        auto writeFrom = std::make_shared<std::function<void(std::size_t)>>();
        *writeFrom = [this, all, done, self = std::weak_ptr(writeFrom)](std::size_t i) {
          if (i == all->size()) return done(ec_t{});
          s_->ws->async_write(asio::buffer((*all)[i]),
                              [done, i, again = self.lock()](ec_t ec, std::size_t) {
                                if (ec) return done(ec);
                                (*again)(i + 1);
                              });
        };
        (*writeFrom)(0);
      },
      limit);
}

status wsPeer::sendPing(std::string_view payload, std::chrono::milliseconds limit) {
  // Checked first because ping_data has a fixed capacity and throws when given more.
  if (payload.size() > websocket::ping_data::static_capacity)
    return error("wsPeer: ping payload above 125 bytes");
  const websocket::ping_data data(payload.data(), payload.size());
  return s_->onPeerThread([this, data](auto done) { s_->ws->async_ping(data, done); }, limit);
}

status wsPeer::sendClose(std::uint16_t code, std::string_view reason,
                         std::chrono::milliseconds limit) {
  const websocket::close_reason why(static_cast<websocket::close_code>(code),
                                    beast::string_view(reason.data(), reason.size()));
  return s_->onPeerThread(
      [this, why](auto done) {
        s_->ws->async_close(why, [this, done](ec_t ec) {
          // Normally the pending read has seen the answer already.
          s_->record([&] {
            // While reading is parked no read runs the control callback, so the client's answer is
            // taken from the stream here.
            if (!ec && !s_->closeFrame) s_->closeFrame = closeOf(s_->ws->reason());
          });
          // Success is stored as "closed", the same as a close the client began. It comes before
          // done, so the session already counts as ended when sendClose returns successfully.
          s_->end(ec ? ec : websocket::error::closed);
          done(ec);
        });
      },
      limit);
}

// Waits for the peer's thread to do the work, so on return within the limit the connection is
// closed and endReason() is set.
void wsPeer::closeConnection() {
  auto closed = std::make_shared<std::promise<void>>();
  auto done = closed->get_future();
  asio::post(s_->io, [this, closed] {
    ec_t ignored;
    // Before the upgrade the connection is still in socket, afterwards in the stream. Errors are
    // ignored since the client may have left first.
    if (s_->ws) {
      beast::get_lowest_layer(*s_->ws).shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(*s_->ws).close(ignored);
    }
    s_->socket.close(ignored);
    s_->record([&] {
      if (!s_->ended) s_->ended = "connection closed by the host";
    });
    closed->set_value();
  });
  done.wait_for(defaultLimit);
}

bool wsPeer::waitEnded(std::chrono::milliseconds limit) const {
  return s_->waitFor([&] { return s_->ended.has_value(); }, limit);
}

std::optional<std::string> wsPeer::endReason() const {
  std::lock_guard lock(s_->mu);
  return s_->ended;
}

std::optional<std::pair<std::uint16_t, std::string>> wsPeer::closeReceived() const {
  std::lock_guard lock(s_->mu);
  return s_->closeFrame;
}

}  // namespace varek::peers
