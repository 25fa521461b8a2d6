/*
 * Builds the upgrade request and judges the reply line by line, leaving reads, writes and size
 * limits to the caller. The caller checks the status line, strips each header line, stops at the
 * first empty one and records the others, then compares the accept header with the value computed
 * from the key it sent.
 */
#include "websocket/handshake.hpp"

#include "platform/base64.hpp"
#include "platform/sha1.hpp"
#include "text/text.hpp"

namespace varek::websocket {

std::string handshakeRequest(std::string_view portText, std::string_view key) {
  std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:";
  request += portText;
  request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
  request += key;
  request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  return request;
}

result<std::string> acceptFor(std::string_view key) {
  // The key goes in as its Base64 text, not as the bytes it encodes.
  std::string input(key);
  input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  auto digest = platform::sha1(input);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return platform::base64Encode(*digest);
}

bool switchesProtocols(std::string_view statusLine) {
  // The space after 101 keeps out a code such as 1010.
  return statusLine.find(" 101 ") != std::string_view::npos;
}

error handshakeFailed(std::string_view statusLine) {
  return error("Stream Deck WebSocket handshake failed: " +
               std::string(text::trimSpace(statusLine)));
}

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // The result points into the caller's characters and lasts no longer than they do.
  return line;
}

void recordHeader(std::string_view line, headerTable& table) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  table.insert_or_assign(text::toLower(text::trimSpace(line.substr(0, colon))),
                         std::string(text::trimSpace(line.substr(colon + 1))));
}

}  // namespace varek::websocket
