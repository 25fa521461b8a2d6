#pragma once

// What the host's bytes say, taken as they arrive in any pieces: whole text
// messages, and the pings and the close frame that want an answer. Pure: the
// read loop hands it what each read brought and acts on what comes out, so
// every way a host may cut its bytes can be checked without a socket.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace varek::websocket {

struct incoming {
  enum class kind { message, ping, close };
  kind what;
  std::string payload;  // the text of a message; a ping's or close frame's payload
};

class messageReader {
 public:
  // The next bytes from the host.
  void take(std::string_view bytes);

  // What the bytes taken so far hold next, once it has come whole: nothing
  // while more bytes are needed. A frame longer than any frame may be, or a
  // message longer than any message may be, is an error; so is the end of
  // the stream, once taken.
  result<std::optional<incoming>> next();

  // The host ended the stream: the end-of-stream error where no frame was
  // begun, as at a frame's first two bytes, and "unexpected EOF" inside a
  // length, a key or a payload that had begun.
  error ended() const;

 private:
  // The frame at the front of buffer_, once whole; its bytes are then gone.
  struct frameBytes {
    std::uint8_t opcode;
    bool fin;
    std::string payload;
  };
  result<std::optional<frameBytes>> nextFrame();

  std::string buffer_;
  std::size_t start_ = 0;  // of the first byte not yet read
  std::string message_;
  bool started_ = false;  // a text frame began message_
};

}  // namespace varek::websocket
