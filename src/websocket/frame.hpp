#pragma once

// The RFC 6455 base framing as this client writes it: pure functions over
// bytes, so every header form can be checked byte for byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varek::websocket {

namespace opcode {
inline constexpr std::uint8_t continuation = 0;
inline constexpr std::uint8_t text = 1;
inline constexpr std::uint8_t binary = 2;
inline constexpr std::uint8_t close = 8;
inline constexpr std::uint8_t ping = 9;
inline constexpr std::uint8_t pong = 10;
}  // namespace opcode

// Largest payload of one frame, written or accepted; the limit itself is allowed.
inline constexpr std::uint64_t maxPayload = 16'777'216;
// Largest text message assembled from fragments. Each fragment is already
// bounded, but without this a peer could grow one message without end.
inline constexpr std::size_t maxMessage = 16'777'216;

inline constexpr std::string_view payloadTooLarge = "WebSocket payload too large";
inline constexpr std::string_view messageTooLarge = "WebSocket message too large";

using maskKey = std::array<std::byte, 4>;

struct frame {
  std::uint8_t opcode = 0;
  std::string payload;
  bool fin = false;
};

// FIN, the opcode, MASK, the shortest length form for length, and the key,
// written into out for a frame built in place: 6, 8 or 14 bytes, whose
// number it returns.
using frameHeaderBytes = std::array<char, 14>;
std::size_t writeFrameHeader(frameHeaderBytes& out, std::uint8_t opcode, std::uint64_t length,
                             const maskKey& key);

// Byte i of payload XOR key byte (i mod 4), in place; masking twice
// restores the bytes.
void applyMask(std::span<char> payload, const maskKey& key);

// The masked payload appended to out, in one pass over the payload.
void appendMasked(std::string& out, std::string_view payload, const maskKey& key);

}  // namespace varek::websocket
