/*
 * Connects to the loopback port, then upgrades that stream under the same options; a failed
 * connect returns its error unchanged.
 */
#include "websocket/client.hpp"
#include "websocket/tcp_stream.hpp"

namespace varek::websocket {

result<std::unique_ptr<wsClient>> newWS(std::string_view portText, const wsOptions& options) {
  auto conn = connectLoopback(portText, options.connectLimit);
  if (!conn) return std::unexpected(std::move(conn.error()));
  return upgrade(std::move(*conn), portText, options);
}

}  // namespace varek::websocket
