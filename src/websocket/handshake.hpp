#pragma once

// The opening handshake's texts and checks, free of I/O.

#include <map>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace varek::websocket {

using headerTable = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view handshakeValidationFailed =
    "Stream Deck WebSocket handshake validation failed";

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

}  // namespace varek::websocket
