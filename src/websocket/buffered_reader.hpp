#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "error/error.hpp"
#include "websocket/byte_stream.hpp"

namespace varek::websocket {

// Reads a byteStream through one fixed buffer. Bytes that arrive ahead of
// what was asked for stay here for the next read, so the handshake response
// and the frames behind it can come in one packet.
class bufferedReader {
 public:
  static constexpr std::size_t bufferSize = 4096;

  explicit bufferedReader(byteStream& source);

  // The bytes up to and including the next line feed. When limit bytes come
  // without one, those bytes are returned without a line feed. A stream that
  // ends before the line feed gives the end-of-stream error.
  result<std::string> readLine(std::size_t limit);

  result<std::uint8_t> readByte();

  // Fills out exactly. The end-of-stream error when the stream ends before
  // the first byte, "unexpected EOF" when it ends after some.
  status readFull(std::span<char> out);

 private:
  status fill();
  std::size_t buffered() const { return end_ - start_; }

  byteStream* source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace varek::websocket
