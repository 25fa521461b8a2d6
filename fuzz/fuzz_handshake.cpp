// The answer to the opening handshake, and whatever the host sends behind
// it. The client's key comes from a fixed random source, so the accept
// value that opens the connection is known (it is in the dictionary).
//
// Checks: the request is the exact request for that key; the outcome does
// not depend on how the bytes are split; every failure is one of the
// handshake's own and closes the connection; success takes a status line
// with " 101 " and the right accept value; after success the frames that
// came with the answer are read to one of the reader's own errors.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "check.hpp"
#include "platform/base64.hpp"
#include "scripted_stream.hpp"
#include "websocket/client.hpp"
#include "websocket/handshake.hpp"

namespace varek::fuzz {
namespace {

constexpr std::string_view portText = "28196";

struct outcome {
  bool opened = false;
  std::string failure;
  bool endOfStream = false;
  std::string afterwards;  // how reading the frames behind the answer ended
  bool operator==(const outcome&) const = default;
};

bool isHandshakesOwn(const outcome& o) {
  return o.endOfStream || o.failure == websocket::handshakeTooLarge ||
         o.failure == websocket::handshakeValidationFailed ||
         o.failure.starts_with("Stream Deck WebSocket handshake failed: ");
}

outcome upgradeOver(std::string_view answer, std::size_t chunk) {
  streamRecord record;
  websocket::wsOptions options;
  options.random = fixedRandom;
  options.handshakeLimit = std::chrono::hours(1);  // memory never keeps a read waiting
  auto client = websocket::upgrade(std::make_unique<scriptedStream>(answer, chunk, record),
                                   portText, options);

  std::array<std::byte, 16> keyBytes;
  require(bool(fixedRandom(keyBytes)), "the fixed source never fails");
  require(record.written == websocket::handshakeRequest(portText, platform::base64Encode(keyBytes)),
          "the request is the exact request for the key");

  outcome got;
  if (!client) {
    got.failure = client.error().text();
    got.endOfStream = client.error().isEndOfStream();
    require(record.events == std::vector<std::string>{"shutdown", "close"},
            "a failed handshake closes the connection");
    return got;
  }
  got.opened = true;
  for (;;) {
    auto f = (*client)->readFrame();
    if (!f) {
      got.afterwards = f.error().text();
      const bool readersOwn = f.error().isEndOfStream() || got.afterwards == "unexpected EOF" ||
                              got.afterwards == websocket::payloadTooLarge;
      require(readersOwn, "the frames behind the answer end with one of the reader's errors");
      return got;
    }
  }
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  const std::string_view answer = textOf(data, size);
  const outcome whole = upgradeOver(answer, 1 << 30);
  require(whole == upgradeOver(answer, 1),
          "the outcome does not depend on how the bytes are split");
  require(whole.opened || isHandshakesOwn(whole), "a failure is one of the handshake's own");
  if (whole.opened) {
    std::array<std::byte, 16> keyBytes;
    require(bool(fixedRandom(keyBytes)), "the fixed source never fails");
    const auto accept = varek::websocket::acceptFor(varek::platform::base64Encode(keyBytes));
    require(accept && answer.find(*accept) != std::string_view::npos,
            "an opened connection saw the accept value");
    require(varek::websocket::switchesProtocols(answer.substr(0, answer.find('\n'))),
            "an opened connection saw \" 101 \" in the status line");
  }
  return 0;
}
