#include "websocket/message_reader.hpp"

#include <cstdint>

#include "websocket/frame.hpp"

namespace varek::websocket {
namespace {

// The parts of a frame's head: the two first bytes, the extended length,
// the masking key.
struct head {
  std::size_t lengthBytes;  // 0, 2 or 8
  std::size_t keyBytes;     // 0 or 4
  std::size_t size() const { return 2 + lengthBytes + keyBytes; }
};

head headOf(unsigned char second) {
  const std::uint8_t length = second & 0x7F;
  return {length == 126 ? 2u : length == 127 ? 8u : 0u, (second & 0x80) ? 4u : 0u};
}

}  // namespace

void messageReader::take(std::string_view bytes) {
  // What has been read goes before more comes, so that the buffer holds at
  // most the frame that is still coming.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

result<std::optional<messageReader::frameBytes>> messageReader::nextFrame() {
  const std::string_view bytes = std::string_view(buffer_).substr(start_);
  if (bytes.size() < 2) return std::nullopt;
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const head h = headOf(byte(1));
  if (bytes.size() < 2 + h.lengthBytes) return std::nullopt;
  std::uint64_t length = byte(1) & 0x7F;
  if (h.lengthBytes > 0) {
    length = 0;
    for (std::size_t i = 0; i < h.lengthBytes; ++i) length = length << 8 | byte(2 + i);
  }
  // Before anything waits for it: the length is the host's claim.
  if (length > maxPayload) return std::unexpected(error(std::string(payloadTooLarge)));
  if (bytes.size() < h.size() || bytes.size() - h.size() < length) return std::nullopt;

  frameBytes f{static_cast<std::uint8_t>(byte(0) & 0x0F), (byte(0) & 0x80) != 0,
               std::string(bytes.substr(h.size(), length))};
  if (h.keyBytes > 0) {
    maskKey key;
    for (std::size_t i = 0; i < key.size(); ++i)
      key[i] = static_cast<std::byte>(byte(2 + h.lengthBytes + i));
    applyMask(f.payload, key);
  }
  start_ += h.size() + length;
  return f;
}

result<std::optional<incoming>> messageReader::next() {
  for (;;) {
    auto f = nextFrame();
    if (!f) return std::unexpected(std::move(f.error()));
    if (!*f) return std::nullopt;
    auto& frame = **f;
    switch (frame.opcode) {
      case opcode::close:
        return incoming{incoming::kind::close, std::move(frame.payload)};
      case opcode::ping:
        return incoming{incoming::kind::ping, std::move(frame.payload)};
      case opcode::text:
        message_ = std::move(frame.payload);
        started_ = true;
        break;
      case opcode::continuation:
        // A continuation of nothing, or of a binary message, is skipped.
        if (!started_) continue;
        if (frame.payload.size() > maxMessage - message_.size())
          return std::unexpected(error(std::string(messageTooLarge)));
        message_ += frame.payload;
        break;
      default:
        continue;
    }
    if (frame.fin) {
      started_ = false;
      return incoming{incoming::kind::message, std::exchange(message_, {})};
    }
  }
}

error messageReader::ended() const {
  const std::string_view bytes = std::string_view(buffer_).substr(start_);
  if (bytes.size() <= 2) return error::endOfStream();
  const head h = headOf(static_cast<unsigned char>(bytes[1]));
  // At the boundary between two parts nothing of the next had begun.
  for (const std::size_t boundary : {std::size_t{2}, 2 + h.lengthBytes, h.size()})
    if (bytes.size() == boundary) return error::endOfStream();
  return error("unexpected EOF");
}

}  // namespace varek::websocket
