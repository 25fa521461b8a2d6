#pragma once

// What opening the Stream Deck connection takes and how it can fail, apart
// from the socket that carries it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/random.hpp"
#include "websocket/mask_keys.hpp"

namespace varek::websocket {

struct wsOptions {
  // For the connection attempt alone.
  std::chrono::milliseconds connectLimit{3000};
  // From the request being sent until the response headers have ended. A
  // host that accepts and never answers would otherwise hold start-up for
  // ever; ten seconds is far more than a local host needs.
  std::chrono::milliseconds handshakeLimit{10000};
  // Where the handshake key and the masking keys come from.
  randomSource random = platform::secureRandom;
};

inline constexpr std::string_view handshakeTimedOut = "Stream Deck WebSocket handshake timed out";
inline constexpr std::string_view connectionClosed = "WebSocket connection closed";

// The port that portText names: decimal digits with an optional '+', leading
// zeros allowed, 0 to 65535.
std::optional<std::uint16_t> parsePort(std::string_view portText);

}  // namespace varek::websocket
