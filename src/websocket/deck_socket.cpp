#include "websocket/deck_socket.hpp"

#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "websocket/connect.hpp"

namespace varek::websocket {
namespace {

namespace asio = boost::asio;

// A read takes what the host has sent, up to this much at a time.
constexpr std::size_t readBytes = 64 << 10;

status appendFrame(std::string& out, std::uint8_t opcode, std::string_view payload,
                   randomSource random) {
  if (payload.size() > maxPayload) return error(std::string(payloadTooLarge));
  const auto key = drawMaskKey(random);
  if (!key) return key.error();
  frameHeaderBytes header;
  out.append(header.data(), writeFrameHeader(header, opcode, payload.size(), *key));
  appendMasked(out, payload, *key);
  return {};
}

}  // namespace

std::shared_ptr<deckSocket> deckSocket::over(tcp::socket socket, randomSource random,
                                             std::string_view received) {
  auto s = std::shared_ptr<deckSocket>(new deckSocket(std::move(socket), random));
  s->reader_.take(received);
  return s;
}

deckSocket::deckSocket(tcp::socket socket, randomSource random)
    : socket_(std::move(socket)),
      random_(random),
      closeTimer_(socket_.get_executor()),
      readBuffer_(readBytes) {}

void deckSocket::start(messageHandler onMessage, endHandler onEnd) {
  onMessage_ = std::move(onMessage);
  onEnd_ = std::move(onEnd);
  // What came with the handshake answer is acted on first, as a read's
  // bytes are: from the loop, so that the caller has returned from start
  // before any handler runs.
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->handleReceived(); });
}

void deckSocket::handleReceived() {
  if (ended_ || closing_) return;
  if (handleIncoming()) readMore();
}

void deckSocket::readMore() {
  socket_.async_read_some(
      asio::buffer(readBuffer_),
      [self = shared_from_this()](const boost::system::error_code& ec, std::size_t got) {
        self->readSome(ec, got);
      });
}

void deckSocket::readSome(const boost::system::error_code& ec, std::size_t got) {
  if (ended_ || closing_) return;
  if (ec) return end(ec == asio::error::eof ? reader_.ended() : error(ec.message()));
  reader_.take(std::string_view(readBuffer_.data(), got));
  if (handleIncoming()) readMore();
}

bool deckSocket::handleIncoming() {
  for (;;) {
    auto next = reader_.next();
    if (!next) {
      end(next.error());
      return false;
    }
    if (!*next) return true;
    auto& in = **next;
    switch (in.what) {
      case incoming::kind::message:
        onMessage_(std::move(in.payload));
        // The handler may have closed the connection.
        if (ended_) return false;
        break;
      case incoming::kind::ping:
        answer(opcode::pong, in.payload);
        break;
      case incoming::kind::close:
        answerClose(in.payload);
        return false;
    }
  }
}

// Answers go before the frames that wait, behind the write under way and
// the answers already waiting, in the order of what they answer; the close
// frame's answer, once nothing else waits, is then the last frame.
void deckSocket::answer(std::uint8_t opcode, const std::string& payload) {
  pending p;
  p.answer = true;
  if (!appendFrame(p.bytes, opcode, payload, random_)) return;
  auto at = waiting_.begin();
  if (writing_ && at != waiting_.end()) ++at;
  while (at != waiting_.end() && at->answer) ++at;
  waiting_.insert(at, std::move(p));
  writeNext();
}

void deckSocket::answerClose(const std::string& payload) {
  // The answer is the last frame: what still waits would never be read.
  abandonWaiting();
  closing_ = true;
  answer(opcode::close, payload);
  closeTimer_.expires_after(closeAnswerLimit);
  closeTimer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec) self->end(error::endOfStream());
  });
}

void deckSocket::write(std::vector<std::string> payloads, writtenHandler done) {
  pending p;
  p.outcomes.resize(payloads.size());
  if (ended_) {
    for (auto& outcome : p.outcomes) outcome = error(std::string(connectionClosed));
    return done(std::move(p.outcomes));
  }
  if (closing_) {
    // Told with the rest once the connection is over.
    p.done = std::move(done);
    abandoned_.push_back(std::move(p));
    return;
  }
  std::size_t total = 0;
  for (const auto& payload : payloads) total += payload.size() + 14;
  p.bytes.reserve(total);
  for (std::size_t i = 0; i < payloads.size(); ++i)
    p.outcomes[i] = appendFrame(p.bytes, opcode::text, payloads[i], random_);
  p.done = std::move(done);
  if (p.bytes.empty()) return p.done(std::move(p.outcomes));
  waiting_.push_back(std::move(p));
  writeNext();
}

void deckSocket::writeNext() {
  if (writing_ || waiting_.empty() || ended_) return;
  writing_ = true;
  asio::async_write(socket_, asio::buffer(waiting_.front().bytes),
                    [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                      self->written(ec);
                    });
}

void deckSocket::written(const boost::system::error_code& ec) {
  writing_ = false;
  pending done = std::move(waiting_.front());
  waiting_.pop_front();
  if (ended_) return;
  const error why(ec ? ec.message() : std::string());
  tell(done, ec ? &why : nullptr);
  if (ended_) return;  // a handler closed the connection
  // After the close frame's answer, written or not, the stream is over as
  // the host asked.
  if (closing_ && (ec || waiting_.empty())) return end(error::endOfStream());
  if (ec) return end(why);
  writeNext();
}

void deckSocket::tell(pending& p, const error* why) {
  if (why)
    for (auto& outcome : p.outcomes)
      if (outcome) outcome = *why;
  if (p.done) std::exchange(p.done, {})(std::move(p.outcomes));
}

// The write under way keeps its place and its bytes, which the system may
// still be reading.
void deckSocket::abandonWaiting() {
  while (waiting_.size() > (writing_ ? 1u : 0u)) {
    abandoned_.push_front(std::move(waiting_.back()));
    waiting_.pop_back();
  }
}

void deckSocket::failAll() {
  abandonWaiting();
  const error why{std::string(connectionClosed)};
  if (writing_) tell(waiting_.front(), &why);
  auto failed = std::exchange(abandoned_, {});
  for (auto& p : failed) tell(p, &why);
}

void deckSocket::shut() {
  ended_ = true;
  closeTimer_.cancel();
  boost::system::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

void deckSocket::end(const error& why) {
  if (ended_) return;
  shut();
  if (onEnd_) std::exchange(onEnd_, {})(why);
  failAll();
}

void deckSocket::close() {
  if (ended_) return;
  shut();
  failAll();
}

}  // namespace varek::websocket
