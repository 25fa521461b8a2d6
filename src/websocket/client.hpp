#pragma once

// The WebSocket connection to Stream Deck: the opening handshake, masked
// frames out, assembled text messages in, pings and the closing handshake
// answered while reading.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/writer.hpp"
#include "platform/guarded.hpp"
#include "platform/random.hpp"
#include "websocket/buffered_reader.hpp"
#include "websocket/byte_stream.hpp"
#include "websocket/connect.hpp"
#include "websocket/frame.hpp"
#include "websocket/handshake.hpp"
#include "websocket/mask_keys.hpp"

namespace varek::websocket {

class wsClient;

// Connects to 127.0.0.1 at portText and performs the opening handshake.
// Every failure closes the connection before returning.
result<std::unique_ptr<wsClient>> newWS(std::string_view portText, const wsOptions& options = {});

// The handshake over a connection that is already open; newWS's second half.
result<std::unique_ptr<wsClient>> upgrade(std::unique_ptr<byteStream> conn,
                                          std::string_view portText, const wsOptions& options);

class wsClient {
 public:
  // Over a connection whose handshake is done (or, in tests, not needed).
  explicit wsClient(std::unique_ptr<byteStream> conn, randomSource random = platform::secureRandom);
  ~wsClient();
  wsClient(const wsClient&) = delete;
  wsClient& operator=(const wsClient&) = delete;

  // One masked frame with FIN set, written whole while mu is held. Safe from
  // any thread. Once a write has failed, every later one fails at once and
  // the reader ends at its next frame with the same error.
  status writeFrame(std::uint8_t opcode, std::string_view payload);

  // A text frame for each payload, all written together in one write while
  // mu is held: they leave in order, with no other frame between them, and
  // the OS wakes the host once for all. A payload refused before writing
  // fails alone; when the write fails, every frame in it fails.
  std::vector<status> writeTextFrames(std::span<const std::string> payloads);

  // value as JSON text in one text frame. The text is made before mu is taken.
  template <json::writable T>
  status sendJSON(const T& value) {
    auto text = json::encode(value);
    if (!text) return std::move(text.error());
    return writeFrame(opcode::text, *text);
  }

  // Only one thread reads: the one that owns the connection.
  result<frame> readFrame();

  // The next complete text message. Pings are answered on the way; a close
  // frame is answered and then reported as the end-of-stream error.
  result<std::string> readMessage();

  // Ends the connection, for its owner once reading has ended. Safe while
  // other threads write: their pending and later writes fail.
  void close();

 private:
  friend result<std::unique_ptr<wsClient>> upgrade(std::unique_ptr<byteStream>, std::string_view,
                                                   const wsOptions&);
  status handshake(std::string_view portText, std::chrono::milliseconds limit);
  void endAfterFailedWrite(const error& failure) VAREK_REQUIRES(mu);
  // Appends one frame with FIN set, masked with key, to out; writes nothing.
  static status appendFrame(std::string& out, std::uint8_t opcode, std::string_view payload,
                            const maskKey& key);

  std::unique_ptr<byteStream> conn;
  bufferedReader r;
  platform::checkedMutex mu;
  bool closed VAREK_GUARDED_BY(mu) = false;    // no more writes
  bool released VAREK_GUARDED_BY(mu) = false;  // the connection is closed
  status readerError VAREK_GUARDED_BY(mu);     // what the reader reports after a failed write
  std::atomic<bool> writeFailed{false};
  randomSource random;  // for the handshake key and every frame's masking key
};

}  // namespace varek::websocket
