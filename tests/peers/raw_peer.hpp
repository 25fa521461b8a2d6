#pragma once

// A plain TCP server on a free loopback port for tests that need exact or
// malformed bytes on the wire. Every wait has a bound, so a test that goes
// wrong fails instead of hanging. One thread drives it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace varek::peers {

class rawPeer {
 public:
  static constexpr std::chrono::seconds defaultLimit{10};

  // Listens on 127.0.0.1 at a port the system picks. With a backlog of 0,
  // Linux queues one connection that is not accepted and leaves any further
  // connection attempt unanswered.
  // receiveBufferBytes, when above 0, is the connection's receive buffer:
  // small, for a host whose reads the plugin's writes soon fill.
  static result<std::unique_ptr<rawPeer>> listen(int backlog = -1, int receiveBufferBytes = 0);
  ~rawPeer();

  std::uint16_t port() const;
  std::string portText() const { return std::to_string(port()); }

  // Takes the next connection; one is served at a time.
  status accept(std::chrono::milliseconds limit = defaultLimit);

  // The bytes up to and including delimiter; what came behind it is kept.
  result<std::string> readUntil(std::string_view delimiter,
                                std::chrono::milliseconds limit = defaultLimit);
  result<std::string> readExactly(std::size_t n, std::chrono::milliseconds limit = defaultLimit);

  status write(std::string_view bytes, std::chrono::milliseconds limit = defaultLimit);

  // Reads until the client ends the connection and returns what came before
  // the end. Fails when the limit passes first.
  result<std::string> readToEnd(std::chrono::milliseconds limit = defaultLimit);

  // Closes the accepted connection.
  void closeConnection();
  // Ends the accepted connection with a reset, throwing away what the
  // client sent and nobody read, as a host that crashes does.
  void resetConnection();

  // The HTTP request head of a WebSocket handshake and the answer that a
  // conforming host gives to it.
  static std::string switchingResponse(std::string_view requestHead);

 private:
  struct state;
  explicit rawPeer(std::unique_ptr<state> s);
  std::unique_ptr<state> s_;
};

}  // namespace varek::peers
