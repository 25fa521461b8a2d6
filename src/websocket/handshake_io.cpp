// The opening handshake over an open connection.

#include <array>

#include "platform/base64.hpp"
#include "websocket/client.hpp"
#include "websocket/handshake.hpp"

namespace varek::websocket {

status wsClient::handshake(std::string_view portText, std::chrono::milliseconds limit) {
  std::array<std::byte, 16> keyBytes;
  if (auto done = random(keyBytes); !done) return done;
  const std::string key = platform::base64Encode(keyBytes);

  // One fixed point in time covers the status line and the headers together, so a host that sends
  // line after line slowly can't restart the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  conn->setReadDeadline(deadline);
  // The clock, not the stream's wording, tells a time-out from other failures.
  auto readFailed = [&](error e) {
    // An end of stream keeps its own error even after the deadline; other read failures from then
    // on are reported as a time-out.
    if (!e.isEndOfStream() && std::chrono::steady_clock::now() >= deadline)
      return error(std::string(handshakeTimedOut));
    return e;
  };

  if (auto done = conn->write(handshakeRequest(portText, key)); !done) return done;

  // The status line and the headers share this budget, line ends included. A line returned without
  // '\n' is taken to have run into it.
  std::size_t budget = maxResponseHead;
  auto statusLine = r.readLine(budget);
  if (!statusLine) return readFailed(std::move(statusLine.error()));
  if (statusLine->empty() || statusLine->back() != '\n')
    return error(std::string(handshakeTooLarge));
  if (!switchesProtocols(*statusLine)) return handshakeFailed(*statusLine);
  budget -= statusLine->size();

  headerTable headers;
  for (;;) {
    auto line = r.readLine(budget);
    if (!line) return readFailed(std::move(line.error()));
    if (line->empty() || line->back() != '\n') return error(std::string(handshakeTooLarge));
    budget -= line->size();
    const std::string_view content = withoutLineEnd(*line);
    if (content.empty()) break;
    recordHeader(content, headers);
  }
  // Without this the handshake's deadline would still apply to later reads of messages.
  conn->setReadDeadline(std::nullopt);

  auto expected = acceptFor(key);
  if (!expected) return expected.error();
  // recordHeader stored the names in lower case, so this finds the header however the host spelled
  // it.
  const auto accept = headers.find("sec-websocket-accept");
  const std::string_view got = accept == headers.end() ? "" : std::string_view(accept->second);
  if (got != *expected) return error(std::string(handshakeValidationFailed));
  return {};
}

result<std::unique_ptr<wsClient>> upgrade(std::unique_ptr<byteStream> conn,
                                          std::string_view portText, const wsOptions& options) {
  auto client = std::make_unique<wsClient>(std::move(conn), options.random);
  if (auto shaken = client->handshake(portText, options.handshakeLimit); !shaken) {
    // The handshake's error, held in shaken, is what the caller gets; the client is closed here
    // and destroyed on return.
    client->close();
    return std::unexpected(shaken.error());
  }
  return client;
}

}  // namespace varek::websocket
