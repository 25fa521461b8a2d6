#pragma once

// The connection as the WebSocket client sees it. The socket implements it;
// tests put bytes of their own behind it.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "error/error.hpp"

namespace varek::websocket {

class byteStream {
 public:
  using deadline = std::optional<std::chrono::steady_clock::time_point>;

  virtual ~byteStream() = default;

  // Reads at least one byte. A clean end of the stream is the end-of-stream
  // error; other failures carry the platform's own wording.
  virtual result<std::size_t> readSome(std::span<char> buffer) = 0;

  // Writes all of bytes, or fails.
  virtual status write(std::string_view bytes) = 0;

  // Reads that have not completed by the deadline fail; none means no limit.
  virtual void setReadDeadline(deadline when) = 0;

  // Ends both directions. Safe while other threads read or write; a write
  // pending on another thread fails.
  virtual void shutdown() = 0;

  // Releases the connection. Must not run while another thread is inside a
  // read or a write.
  virtual void close() = 0;
};

}  // namespace varek::websocket
