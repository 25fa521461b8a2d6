#pragma once

// The opening handshake's texts and checks, free of I/O.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace varek::websocket {

using headerTable = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view handshakeValidationFailed =
    "Stream Deck WebSocket handshake validation failed";
inline constexpr std::string_view handshakeTooLarge =
    "Stream Deck WebSocket handshake response too large";
// Status line and headers together; a real host sends a few hundred bytes.
inline constexpr std::size_t maxResponseHead = 65'536;

// The whole request for the path "/", every line ended by CR LF.
std::string handshakeRequest(std::string_view portText, std::string_view key);

// Base64 of the SHA-1 of key followed by the GUID that RFC 6455 fixes.
result<std::string> acceptFor(std::string_view key);

// Whether the status line, as read, holds " 101 " anywhere.
bool switchesProtocols(std::string_view statusLine);

// The error for a status line without " 101 ".
error handshakeFailed(std::string_view statusLine);

// line without every CR and LF at its end; empty means the headers ended.
std::string_view withoutLineEnd(std::string_view line);

// Records one header line (its line end already removed) in table: the name
// trimmed and lower-cased, the value trimmed, the last of a name winning.
// Lines with no colon, or with one at the start, are skipped.
void recordHeader(std::string_view line, headerTable& table);

// The handshakeValidationFailed error unless the headers' accept value is
// exactly the one for key.
status checkAccept(const headerTable& headers, std::string_view key);

// The response head as it arrives, in pieces of any size: lines end at a
// line feed; the status line must switch protocols; the header lines go
// into a table until the empty line; the whole head, line ends included,
// must fit in maxResponseHead bytes.
class responseHead {
 public:
  // Reads the next piece of the host's bytes. Nothing while the head goes
  // on past the piece; once it has ended, how many bytes of the piece were
  // its last: the rest are the start of the frames. Errors are the head's
  // own; a host that ends the stream before the head's end gives the
  // end-of-stream error, whatever it had sent.
  result<std::optional<std::size_t>> take(std::string_view piece);

  // The header lines read, once the head has ended.
  const headerTable& headers() const { return headers_; }

 private:
  std::string line_;                      // the line read so far
  std::size_t budget_ = maxResponseHead;  // for line_ and the lines after it
  bool statusRead_ = false;
  headerTable headers_;
};

}  // namespace varek::websocket
