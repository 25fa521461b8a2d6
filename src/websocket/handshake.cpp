/*
 * Builds the client's upgrade request and judges the host's answer to it, without any I/O. The
 * answer goes piece by piece through responseHead::take, which checks the status line first and
 * then fills the header table. The accept value is not looked at there: checkAccept does that on
 * the finished table, and needs the same key text that went into the request.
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
  std::string input(key);
  // The key goes in as its base64 text, not decoded. The digest's 20 bytes become 28 characters.
  input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  auto digest = platform::sha1(input);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return platform::base64Encode(*digest);
}

// Both spaces count: "HTTP/1.1 1010 x" does not match, nor does a line that ends right after 101.
bool switchesProtocols(std::string_view statusLine) {
  return statusLine.find(" 101 ") != std::string_view::npos;
}

error handshakeFailed(std::string_view statusLine) {
  return error("Stream Deck WebSocket handshake failed: " +
               std::string(text::trimSpace(statusLine)));
}

// The result is a view into line's own bytes, so take uses it before it clears line_.
std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

void recordHeader(std::string_view line, headerTable& table) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;
  // The first colon splits the line, so "Colons: a:b:c" keeps "a:b:c" as its value.
  table.insert_or_assign(text::toLower(text::trimSpace(line.substr(0, colon))),
                         std::string(text::trimSpace(line.substr(colon + 1))));
}

status checkAccept(const headerTable& headers, std::string_view key) {
  auto expected = acceptFor(key);
  if (!expected) return expected.error();
  const auto accept = headers.find("sec-websocket-accept");
  // A missing header reads as an empty value, which cannot equal the 28 characters expected.
  const std::string_view got = accept == headers.end() ? "" : std::string_view(accept->second);
  if (got != *expected) return error(std::string(handshakeValidationFailed));
  return {};
}

result<std::optional<std::size_t>> responseHead::take(std::string_view piece) {
  std::size_t at = 0;
  for (;;) {
    // Checked before more bytes are needed: a head that has used up its
    // budget without ending is refused at once, not when the host sends on.
    if (line_.size() == budget_) return fail(std::string(handshakeTooLarge));
    if (at == piece.size()) return std::nullopt;
    // Capped so that line_ never outgrows budget_: with 100 bytes of budget and 98 in line_, at
    // most 2 more are taken.
    const std::string_view rest = piece.substr(at, budget_ - line_.size());
    const auto feed = rest.find('\n');
    line_.append(rest.substr(0, feed == std::string_view::npos ? rest.size() : feed + 1));
    at += feed == std::string_view::npos ? rest.size() : feed + 1;
    // Either the piece is used up or the budget is; the checks at the top tell which.
    if (feed == std::string_view::npos) continue;

    budget_ -= line_.size();
    if (!statusRead_) {
      if (!switchesProtocols(line_)) return std::unexpected(handshakeFailed(line_));
      statusRead_ = true;
    } else {
      const std::string_view content = withoutLineEnd(line_);
      // at already counts the empty line's feed, so it is the offset of the first frame byte in
      // this piece. A head that uses its budget exactly returns here, before the check at the top
      // could refuse it.
      if (content.empty()) return at;
      recordHeader(content, headers_);
    }
    line_.clear();
  }
}

}  // namespace varek::websocket
