/*
 * Builds a port number digit by digit, giving up at the first unfit character or total.
 */
#include "websocket/connect.hpp"

namespace varek::websocket {

std::optional<std::uint16_t> parsePort(std::string_view portText) {
  if (!portText.empty() && portText.front() == '+') portText.remove_prefix(1);
  // Catches a lone "+" too.
  if (portText.empty()) return std::nullopt;
  std::uint32_t port = 0;
  for (char c : portText) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked per digit, so port peaks at 655359 and never wraps, however long the text.
    if (port > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace varek::websocket
