#pragma once

// Test helpers: a byteStream over bytes in memory, and frames as a host sends them.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "websocket/byte_stream.hpp"
#include "websocket/client.hpp"
#include "websocket/frame.hpp"

namespace varek::websocket::testing {

class memoryStream final : public byteStream {
 public:
  // Serves input at most chunk bytes per read, then ends the stream cleanly
  // or with endError.
  explicit memoryStream(std::string input, std::size_t chunk = 1 << 30)
      : input_(std::move(input)), chunk_(chunk) {}

  result<std::size_t> readSome(std::span<char> buffer) override {
    if (position_ == input_.size()) {
      if (endError) return std::unexpected(*endError);
      return std::unexpected(error::endOfStream());
    }
    const std::size_t n = std::min({buffer.size(), chunk_, input_.size() - position_});
    std::memcpy(buffer.data(), input_.data() + position_, n);
    position_ += n;
    return n;
  }

  status write(std::string_view bytes) override {
    if (!writeError) return writeError;
    writes.emplace_back(bytes);
    return {};
  }

  void setReadDeadline(deadline) override {}
  void shutdown() override { events.push_back("shutdown"); }
  void close() override { events.push_back("close"); }

  std::string written() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }

  std::optional<error> endError;
  status writeError;
  std::vector<std::string> writes;
  std::vector<std::string> events;

 private:
  std::string input_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// A client over in-memory bytes; stream stays valid while the client lives.
struct memoryClient {
  explicit memoryClient(std::string input, std::size_t chunk = 1 << 30,
                        randomSource random = platform::secureRandom) {
    auto owned = std::make_unique<memoryStream>(std::move(input), chunk);
    stream = owned.get();
    client = std::make_unique<wsClient>(std::move(owned), random);
  }
  memoryStream* stream;
  std::unique_ptr<wsClient> client;
};

inline std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out += static_cast<char>(v);
  return out;
}

// A frame as a host sends it: unmasked unless a key is given.
inline std::string hostFrame(std::uint8_t opcode, std::string_view payload, bool fin = true,
                             std::optional<maskKey> key = std::nullopt) {
  std::string out;
  out += static_cast<char>((fin ? 0x80 : 0) | opcode);
  const unsigned char maskBit = key ? 0x80 : 0;
  if (payload.size() < 126) {
    out += static_cast<char>(maskBit | payload.size());
  } else if (payload.size() <= 0xFFFF) {
    out += static_cast<char>(maskBit | 126);
    out += static_cast<char>(payload.size() >> 8);
    out += static_cast<char>(payload.size() & 0xFF);
  } else {
    out += static_cast<char>(maskBit | 127);
    for (int i = 7; i >= 0; --i) out += static_cast<char>(payload.size() >> (8 * i) & 0xFF);
  }
  if (!key) return out += payload;
  for (std::byte b : *key) out += static_cast<char>(b);
  return out += maskedCopy(payload, *key);
}

// One frame the client wrote, split at its header.
struct writtenFrame {
  std::string header;  // up to and including the key
  maskKey key{};
  std::string payload;  // unmasked
};

// Splits the client's output into frames; fails the caller's expectations
// through an empty result if the bytes are not whole masked frames.
inline std::vector<writtenFrame> splitFrames(std::string_view out) {
  std::vector<writtenFrame> frames;
  while (!out.empty()) {
    if (out.size() < 2 || !(static_cast<unsigned char>(out[1]) & 0x80)) return {};
    std::uint64_t length = static_cast<unsigned char>(out[1]) & 0x7F;
    std::size_t at = 2;
    if (length >= 126) {
      const std::size_t size = length == 126 ? 2 : 8;
      if (out.size() < at + size) return {};
      length = 0;
      for (std::size_t i = 0; i < size; ++i)
        length = length << 8 | static_cast<unsigned char>(out[at + i]);
      at += size;
    }
    if (out.size() < at + 4 + length) return {};
    writtenFrame f;
    for (std::size_t i = 0; i < 4; ++i) f.key[i] = static_cast<std::byte>(out[at + i]);
    at += 4;
    f.header = std::string(out.substr(0, at));
    f.payload = maskedCopy(out.substr(at, length), f.key);
    frames.push_back(std::move(f));
    out.remove_prefix(at + length);
  }
  return frames;
}

// The frames that a client wrote, unmasked: whole frames only.
inline std::vector<frame> clientFrames(std::string_view bytes) {
  std::vector<frame> out;
  while (bytes.size() >= 2) {
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t head = 2;
    std::uint64_t length = at(1) & 0x7F;
    if (length >= 126) {
      const std::size_t size = length == 126 ? 2 : 8;
      if (bytes.size() < 2 + size) break;
      length = 0;
      for (std::size_t i = 0; i < size; ++i) length = length << 8 | at(2 + i);
      head += size;
    }
    maskKey key{};
    const bool masked = (at(1) & 0x80) != 0;
    if (masked) {
      if (bytes.size() < head + 4) break;
      for (std::size_t i = 0; i < 4; ++i) key[i] = static_cast<std::byte>(at(head + i));
      head += 4;
    }
    if (bytes.size() - head < length) break;
    frame f{static_cast<std::uint8_t>(at(0) & 0x0F), std::string(bytes.substr(head, length)),
            (at(0) & 0x80) != 0};
    if (masked) applyMask(f.payload, key);
    out.push_back(std::move(f));
    bytes.remove_prefix(head + length);
  }
  return out;
}

}  // namespace varek::websocket::testing
