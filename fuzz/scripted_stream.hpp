#pragma once

// The Stream Deck host's side of a connection, for the WebSocket targets:
// a byteStream that serves the fuzzer's bytes a few at a time, and then,
// if asked, a long tail made up on the fly, so that a short input can lead
// into a long stream.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "websocket/byte_stream.hpp"

namespace varek::fuzz {

// What the client did to the stream; it outlives the stream, which the
// client owns.
struct streamRecord {
  std::string written;
  std::vector<std::string> events;
};

// Bytes that follow the input: fill(offset, out) writes the tail's bytes
// from offset on into out.
struct streamTail {
  std::size_t length = 0;
  std::function<void(std::size_t, std::span<char>)> fill;
};

class scriptedStream final : public websocket::byteStream {
 public:
  // Serves bytes and then the tail, at most chunk bytes per read; then the
  // stream ends cleanly.
  scriptedStream(std::string_view bytes, std::size_t chunk, streamRecord& record,
                 streamTail tail = {})
      : bytes_(bytes), chunk_(chunk), record_(record), tail_(std::move(tail)) {}

  result<std::size_t> readSome(std::span<char> buffer) override {
    const std::size_t length = bytes_.size() + tail_.length;
    if (served_ == length) return std::unexpected(error::endOfStream());
    const std::size_t n = std::min({buffer.size(), chunk_, length - served_});
    std::span<char> out = buffer.first(n);
    if (served_ < bytes_.size()) {
      const std::size_t own = std::min(out.size(), bytes_.size() - served_);
      std::memcpy(out.data(), bytes_.data() + served_, own);
      served_ += own;
      out = out.subspan(own);
    }
    if (!out.empty()) {
      tail_.fill(served_ - bytes_.size(), out);
      served_ += out.size();
    }
    return n;
  }

  status write(std::string_view bytes) override {
    record_.written.append(bytes);
    return {};
  }

  void setReadDeadline(deadline) override {}
  void shutdown() override { record_.events.emplace_back("shutdown"); }
  void close() override { record_.events.emplace_back("close"); }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  streamRecord& record_;
  streamTail tail_;
  std::size_t served_ = 0;
};

// The one random source of the WebSocket targets: the same bytes every
// time, so that the handshake key, its accept value and every mask are
// known. Not all one value, so that masking does change the bytes.
inline status fixedRandom(std::span<std::byte> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::byte>(0x37 + i);
  return {};
}

}  // namespace varek::fuzz
