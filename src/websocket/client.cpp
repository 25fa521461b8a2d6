#include "websocket/client.hpp"

#include <array>
#include <thread>

namespace varek::websocket {
namespace {

// Takes mu once no writer holds it, or gives up after limit.
bool lockWithin(platform::checkedMutex& mu, std::chrono::milliseconds limit)
    VAREK_TRY_ACQUIRE(true, mu) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!mu.try_lock()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

wsClient::wsClient(std::unique_ptr<byteStream> conn, randomSource random)
    : conn(std::move(conn)), r(*this->conn), random(random) {}

wsClient::~wsClient() = default;

status wsClient::appendFrame(std::string& out, std::uint8_t opcode, std::string_view payload,
                             const maskKey& key) {
  if (payload.size() > maxPayload) return error(std::string(payloadTooLarge));
  frameHeaderBytes header;
  out.append(header.data(), writeFrameHeader(header, opcode, payload.size(), key));
  appendMasked(out, payload, key);
  return {};
}

status wsClient::writeFrame(std::uint8_t opcode, std::string_view payload) {
  platform::lockGuard lock(mu);
  if (closed) return error(std::string(connectionClosed));
  if (payload.size() > maxPayload) return error(std::string(payloadTooLarge));
  const auto key = drawMaskKey(random);
  if (!key) return key.error();
  // One buffer, one write: the frame leaves in one segment, and no write
  // of the OS can return between its header and its payload.
  std::string bytes;
  (void)appendFrame(bytes, opcode, payload, *key);
  const status written = conn->write(bytes);
  if (!written) endAfterFailedWrite(written.error());
  return written;
}

std::vector<status> wsClient::writeTextFrames(std::span<const std::string> payloads) {
  std::vector<status> outcomes(payloads.size());
  const auto failAll = [&outcomes](const error& why) {
    for (auto& outcome : outcomes)
      if (outcome) outcome = why;
  };
  platform::lockGuard lock(mu);
  if (closed) {
    failAll(error(std::string(connectionClosed)));
    return outcomes;
  }
  // Every key before any frame: a failed draw fails them all, and nothing
  // is written.
  std::vector<maskKey> keys;
  keys.reserve(payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    const auto key = drawMaskKey(random);
    if (!key) {
      failAll(key.error());
      return outcomes;
    }
    keys.push_back(*key);
  }
  std::string bytes;
  std::size_t total = 0;
  for (const auto& payload : payloads) total += payload.size() + 14;
  bytes.reserve(total);
  bool any = false;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    outcomes[i] = appendFrame(bytes, opcode::text, payloads[i], keys[i]);
    any = any || outcomes[i];
  }
  if (!any) return outcomes;
  if (const status written = conn->write(bytes); !written) {
    endAfterFailedWrite(written.error());
    failAll(written.error());
  }
  return outcomes;
}

void wsClient::endAfterFailedWrite(const error& failure) {
  // A frame cut short leaves the stream unusable, and a socket whose send
  // failed can block the next one for ever. So nothing more is written,
  // and the reader stops at its next frame instead of answering messages
  // that nobody will see.
  closed = true;
  readerError = failure;
  writeFailed.store(true, std::memory_order_release);
  conn->shutdown();
}

result<frame> wsClient::readFrame() {
  if (writeFailed.load(std::memory_order_acquire)) {
    platform::lockGuard lock(mu);
    return std::unexpected(readerError.error());
  }
  auto first = r.readByte();
  if (!first) return std::unexpected(std::move(first.error()));
  auto second = r.readByte();
  if (!second) return std::unexpected(std::move(second.error()));

  std::uint64_t length = *second & 0x7F;
  if (length >= 126) {
    std::array<char, 8> extended;
    const std::size_t size = length == 126 ? 2 : 8;
    if (auto done = r.readFull(std::span(extended).first(size)); !done)
      return std::unexpected(done.error());
    length = 0;
    for (std::size_t i = 0; i < size; ++i)
      length = length << 8 | static_cast<unsigned char>(extended[i]);
  }
  // Before anything is allocated: the length is the peer's claim.
  if (length > maxPayload) return std::unexpected(error(std::string(payloadTooLarge)));

  const bool masked = (*second & 0x80) != 0;
  maskKey key{};
  if (masked) {
    std::array<char, 4> keyBytes;
    if (auto done = r.readFull(keyBytes); !done) return std::unexpected(done.error());
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::byte>(keyBytes[i]);
  }

  frame f;
  f.payload.resize(length);
  if (auto done = r.readFull(f.payload); !done) return std::unexpected(done.error());
  if (masked) applyMask(f.payload, key);
  f.opcode = *first & 0x0F;
  f.fin = (*first & 0x80) != 0;
  return f;
}

result<std::string> wsClient::readMessage() {
  std::string message;
  bool started = false;
  for (;;) {
    auto f = readFrame();
    if (!f) return std::unexpected(std::move(f.error()));
    switch (f->opcode) {
      case opcode::close:
        // The answer carries the status and reason back as they came; if it
        // cannot be written, the stream is over all the same.
        (void)writeFrame(opcode::close, f->payload);
        return std::unexpected(error::endOfStream());
      case opcode::ping:
        (void)writeFrame(opcode::pong, f->payload);
        continue;
      case opcode::text:
        message = std::move(f->payload);
        started = true;
        break;
      case opcode::continuation:
        if (!started) continue;
        if (f->payload.size() > maxMessage - message.size())
          return std::unexpected(error(std::string(messageTooLarge)));
        message += f->payload;
        break;
      default:
        continue;
    }
    if (f->fin) return message;
  }
}

void wsClient::close() {
  // Shutting down first makes a writer blocked in the OS return, so that it
  // lets go of mu; the connection is released only under mu, never beneath
  // a writer's feet.
  conn->shutdown();
  // A writer that the OS still holds is waited for a while and then left
  // alone: the owner ends the process right after closing, and with it the
  // socket. Polling try_lock keeps mu a plain mutex.
  if (!lockWithin(mu, std::chrono::seconds(5))) return;
  platform::lockGuard lock(mu, std::adopt_lock);
  if (released) return;
  closed = released = true;
  conn->close();
}

}  // namespace varek::websocket
