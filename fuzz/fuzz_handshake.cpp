// The answer to the opening handshake, and whatever the host sends behind
// it. The client's key is fixed, so the accept value that opens the
// connection is known (it is in the dictionary).
//
// Checks: the outcome does not depend on how the bytes are split, and
// neither do the bytes left for the frames; every failure is one of the
// handshake's own; the head never takes more than its budget; success takes
// a status line with " 101 " and the right accept value; after success the
// frames that came with the answer are read to one of the reader's own
// errors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "platform/base64.hpp"
#include "websocket/frame.hpp"
#include "websocket/handshake.hpp"
#include "websocket/message_reader.hpp"

namespace varek::fuzz {
namespace {

// The key that the dictionary's accept value is for.
std::string fixedKey() {
  std::array<std::byte, 16> keyBytes;
  for (std::size_t i = 0; i < keyBytes.size(); ++i) keyBytes[i] = static_cast<std::byte>(0x37 + i);
  return platform::base64Encode(keyBytes);
}

struct outcome {
  bool opened = false;
  std::string failure;
  bool endOfStream = false;
  std::size_t headSize = 0;  // once the head has ended
  bool operator==(const outcome&) const = default;
};

bool isHandshakesOwn(const outcome& o) {
  return o.endOfStream || o.failure == websocket::handshakeTooLarge ||
         o.failure == websocket::handshakeValidationFailed ||
         o.failure.starts_with("Stream Deck WebSocket handshake failed: ");
}

outcome readHead(std::string_view answer, std::size_t chunk, const std::string& key) {
  websocket::responseHead head;
  outcome got;
  for (std::size_t at = 0;; at += chunk) {
    if (at >= answer.size()) {
      got.failure = error::endOfStream().text();
      got.endOfStream = true;
      return got;
    }
    const std::string_view piece = answer.substr(at, chunk);
    auto used = head.take(piece);
    if (!used) {
      got.failure = used.error().text();
      return got;
    }
    if (!*used) continue;
    require(**used > 0 && **used <= piece.size(), "the head's end lies in the piece");
    got.headSize = at + **used;
    if (auto accepted = websocket::checkAccept(head.headers(), key); !accepted) {
      got.failure = accepted.error().text();
      return got;
    }
    got.opened = true;
    return got;
  }
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  static const std::string key = fixedKey();
  const std::string_view answer = textOf(data, size);
  const outcome whole = readHead(answer, 1 << 30, key);
  require(whole == readHead(answer, 1, key),
          "the outcome does not depend on how the bytes are split");
  require(whole.opened || isHandshakesOwn(whole), "a failure is one of the handshake's own");
  require(whole.headSize <= varek::websocket::maxResponseHead, "the head keeps to its budget");
  if (!whole.opened) return 0;

  const auto accept = varek::websocket::acceptFor(key);
  const std::string_view head = answer.substr(0, whole.headSize);
  require(accept && head.find(*accept) != std::string_view::npos,
          "an opened connection saw the accept value");
  require(varek::websocket::switchesProtocols(head.substr(0, head.find('\n'))),
          "an opened connection saw \" 101 \" in the status line");

  varek::websocket::messageReader reader;
  reader.take(answer.substr(whole.headSize));
  for (;;) {
    auto next = reader.next();
    std::string end;
    if (!next)
      end = next.error().text();
    else if (!*next)
      end = reader.ended().text();
    else
      continue;
    require(end == "EOF" || end == "unexpected EOF" || end == varek::websocket::payloadTooLarge ||
                end == varek::websocket::messageTooLarge,
            "the frames behind the answer end with one of the reader's errors");
    return 0;
  }
}
