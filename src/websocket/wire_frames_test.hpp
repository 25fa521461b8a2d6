#pragma once

// Test helpers: frames as a host sends them, and the client's frames read
// back from the bytes it wrote.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "websocket/frame.hpp"

namespace varek::websocket::testing {

// The header the client writes for a frame, as text that a test can hold.
inline std::string frameHeader(std::uint8_t opcode, std::uint64_t length, const maskKey& key) {
  frameHeaderBytes bytes;
  return std::string(bytes.data(), writeFrameHeader(bytes, opcode, length, key));
}

// The payload masked by the client's own masking, into a string of its own.
inline std::string maskedCopy(std::string_view payload, const maskKey& key) {
  std::string copy;
  appendMasked(copy, payload, key);
  return copy;
}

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
