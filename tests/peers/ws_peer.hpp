#pragma once

// Stream Deck's end of the WebSocket, played by Boost.Beast on a free
// loopback port. It accepts one client, records what the client sends and
// sends what a test asks for. Beast runs on a thread of the peer's own; the
// calls below may come from any thread, and every wait has a bound.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace varek::peers {

struct wsPeerOptions {
  // The connection's receive buffer, as a host that reads through a small
  // one; 0 leaves the system's.
  int receiveBufferBytes = 0;
};

class wsPeer {
 public:
  static constexpr std::chrono::seconds defaultLimit{10};

  // Listens on 127.0.0.1 at a port the system picks and waits for a client.
  static result<std::unique_ptr<wsPeer>> start(wsPeerOptions options = {});
  ~wsPeer();

  std::uint16_t port() const;
  std::string portText() const { return std::to_string(port()); }

  // The client's handshake request head, once it has been accepted.
  std::optional<std::string> request() const;
  bool waitConnected(std::chrono::milliseconds limit = defaultLimit) const;

  // Text and binary messages received, in order of arrival.
  std::vector<std::string> messages() const;
  // Without copying them all: for long runs.
  std::size_t messageCount() const;
  std::string message(std::size_t i) const;
  // When message i had been read whole: for benches that time the answers
  // to what they sent.
  std::chrono::steady_clock::time_point arrivedAt(std::size_t i) const;
  bool waitMessages(std::size_t count, std::chrono::milliseconds limit = defaultLimit) const;

  // Payloads of the pongs received.
  std::vector<std::string> pongs() const;
  bool waitPongs(std::size_t count, std::chrono::milliseconds limit = defaultLimit) const;

  // Stops reading the client's messages, as a host that hangs does: the
  // connection's buffers then fill and the client's writes wait. The
  // message being read when it is called is still taken.
  void pauseReading();
  void resumeReading();

  status sendText(std::string_view text, std::chrono::milliseconds limit = defaultLimit);
  // One message after another on the peer's thread, as a host sends a page
  // of events: no wait for the caller between them.
  status sendTexts(std::vector<std::string> texts, std::chrono::milliseconds limit = defaultLimit);
  status sendPing(std::string_view payload, std::chrono::milliseconds limit = defaultLimit);

  // The closing handshake: sends a close frame, waits for the client's answer
  // and then for the client to end the TCP connection (Beast's server
  // teardown). Succeeds only if both came within limit.
  status sendClose(std::uint16_t code, std::string_view reason,
                   std::chrono::milliseconds limit = defaultLimit);

  // Ends the TCP connection with no closing handshake.
  void closeConnection();

  // Whether the session has ended (the client left, a close completed, or
  // Beast refused what the client sent), and why.
  bool waitEnded(std::chrono::milliseconds limit = defaultLimit) const;
  std::optional<std::string> endReason() const;

  // The close frame the client sent or answered with: code and reason.
  std::optional<std::pair<std::uint16_t, std::string>> closeReceived() const;

  struct state;

 private:
  explicit wsPeer(std::shared_ptr<state> s);
  std::shared_ptr<state> s_;
};

}  // namespace varek::peers
