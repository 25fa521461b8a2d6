// Frames and messages from Stream Deck. The first byte of the input sets
// the size of the pieces that the bytes come in (chunkOf) and whether a
// long tail follows them (hasLongTail); the rest is what the host sends
// after the handshake.
//
// Checks: messageReader, given the bytes in those pieces, gives what a
// plain reading of the same bytes frame by frame, put together by the
// documented rules, gives: a text frame starts a message, continuations
// extend it up to the message bound, FIN ends it; pings and the close frame
// come out with their payloads, and nothing after the close frame counts.
// It ends as that reading ends, with one of the reader's own errors, and
// does not depend on how the bytes are cut.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.hpp"
#include "websocket/frame.hpp"
#include "websocket/message_reader.hpp"

namespace varek::fuzz {
namespace {

namespace opcode = websocket::opcode;

// First byte 0000 1xxx: the input is followed by a continuation frame
// (without FIN) of the largest size, which takes a message begun in the
// input to the message bound, or past it. Its payload is 'x' (0x78): read
// out of step, that is a close frame, which ends the run at once. The tail
// costs tenths of a second, so the other bits must be clear.
bool hasLongTail(std::uint8_t flags) {
  return (flags & 0xF8) == 0x08;
}

// The host's bytes: the input's, then the long tail if there is one. The
// tail is made once for the process: building it every run would cost
// more than reading it.
class hostBytes {
 public:
  hostBytes(std::string_view input, bool longTail)
      : input_(input), tail_(longTail ? std::string_view(theLongTail()) : std::string_view()) {}

  std::size_t size() const { return input_.size() + tail_.size(); }

  // Appends the bytes from at on, n of them, to out.
  void append(std::size_t at, std::size_t n, std::string& out) const {
    if (at < input_.size()) {
      const std::size_t own = std::min(n, input_.size() - at);
      out.append(input_.substr(at, own));
      at += own;
      n -= own;
    }
    if (n > 0) out.append(tail_.substr(at - input_.size(), n));
  }

  // The bytes as the host sends them, until take says no more: the
  // input's in pieces of chunk bytes, the last of them cut at the input's
  // end, then the tail in pieces of a mebibyte, which is soon over when
  // the tail is read out of step.
  template <class Take>
  void send(std::size_t chunk, Take take) const {
    for (std::size_t at = 0; at < input_.size(); at += chunk)
      if (!take(input_.substr(at, chunk))) return;
    for (std::size_t at = 0; at < tail_.size(); at += tailPiece)
      if (!take(tail_.substr(at, tailPiece))) return;
  }

 private:
  static constexpr std::size_t tailPiece = 1 << 20;

  static const std::string& theLongTail() {
    static const std::string tail = [] {
      std::string t{'\x00', '\x7F'};  // continuation, FIN clear; unmasked, 64-bit length
      for (int i = 7; i >= 0; --i) t += static_cast<char>(websocket::maxPayload >> (8 * i) & 0xFF);
      return t.append(websocket::maxPayload, 'x');
    }();
    return tail;
  }

  std::string_view input_;
  std::string_view tail_;
};

// Bits 0-2: bytes per piece of the input, from one at a time to all at once.
std::size_t chunkOf(std::uint8_t flags) {
  static constexpr std::array<std::size_t, 8> chunks{1, 2, 3, 7, 64, 4095, 4096, 1 << 30};
  return chunks[flags & 7];
}

// What a reading gave, in order ("message", "ping" or "close" and the
// payload), and how it ended: the close frame, or the error.
struct reading {
  std::vector<std::pair<std::string, std::string>> events;
  bool closed = false;
  std::string end;
  bool endOfStream = false;
  bool operator==(const reading&) const = default;
};

void endWith(reading& r, const error& e) {
  r.end = e.text();
  r.endOfStream = e.isEndOfStream();
}

bool isReadersOwn(const reading& r) {
  return r.closed || r.endOfStream || r.end == "unexpected EOF" ||
         r.end == websocket::payloadTooLarge || r.end == websocket::messageTooLarge;
}

// A frame read field by field, its payload left where it is until needed:
// most of what the long tail carries is never looked at.
struct plainFrame {
  std::uint8_t opcode;
  bool fin;
  std::size_t from;  // of the payload
  std::uint64_t length;
  std::optional<websocket::maskKey> key;

  std::string payload(const hostBytes& bytes) const {
    std::string out;
    bytes.append(from, length, out);
    if (key) websocket::applyMask(out, *key);
    return out;
  }
};

// The next frame of bytes from at: the stream ending before a field is a
// clean end, inside one it is not.
result<plainFrame> readPlainFrame(const hostBytes& bytes, std::size_t& at) {
  const auto field = [&](std::size_t size) -> result<std::size_t> {
    if (size > 0 && at == bytes.size()) return std::unexpected(error::endOfStream());
    if (bytes.size() - at < size) return fail("unexpected EOF");
    at += size;
    return at - size;
  };
  const auto byteAt = [&bytes](std::size_t i) {
    std::string one;
    bytes.append(i, 1, one);
    return static_cast<unsigned char>(one[0]);
  };
  const auto first = field(1);
  if (!first) return std::unexpected(error::endOfStream());
  const auto second = field(1);
  if (!second) return std::unexpected(error::endOfStream());
  const unsigned char b0 = byteAt(*first), b1 = byteAt(*second);
  std::uint64_t length = b1 & 0x7F;
  if (length >= 126) {
    const std::size_t size = length == 126 ? 2 : 8;
    const auto extended = field(size);
    if (!extended) return std::unexpected(extended.error());
    length = 0;
    for (std::size_t i = 0; i < size; ++i) length = length << 8 | byteAt(*extended + i);
  }
  if (length > websocket::maxPayload) return fail(std::string(websocket::payloadTooLarge));
  std::optional<websocket::maskKey> key;
  if (b1 & 0x80) {
    const auto keyAt = field(4);
    if (!keyAt) return std::unexpected(keyAt.error());
    key.emplace();
    for (std::size_t i = 0; i < 4; ++i) (*key)[i] = static_cast<std::byte>(byteAt(*keyAt + i));
  }
  const auto from = field(length);
  if (!from) return std::unexpected(from.error());
  return plainFrame{static_cast<std::uint8_t>(b0 & 0x0F), (b0 & 0x80) != 0, *from, length, key};
}

reading plainReading(const hostBytes& bytes) {
  reading want;
  std::optional<std::string> message;  // a text message in progress
  for (std::size_t at = 0;;) {
    auto f = readPlainFrame(bytes, at);
    if (!f) {
      endWith(want, f.error());
      return want;
    }
    require(f->opcode <= 0x0F, "an opcode has four bits");
    switch (f->opcode) {
      case opcode::close:
        want.events.emplace_back("close", f->payload(bytes));
        want.closed = true;
        return want;
      case opcode::ping:
        want.events.emplace_back("ping", f->payload(bytes));
        continue;
      case opcode::text:
        message = f->payload(bytes);
        break;
      case opcode::continuation:
        if (!message) continue;
        if (message->size() + f->length > websocket::maxMessage) {
          endWith(want, error(std::string(websocket::messageTooLarge)));
          return want;
        }
        *message += f->payload(bytes);
        break;
      default:
        continue;
    }
    if (f->fin) {
      want.events.emplace_back("message", std::move(*message));
      message.reset();
    }
  }
}

reading readerReading(const hostBytes& bytes, std::size_t chunk) {
  websocket::messageReader reader;
  reading got;
  bool over = false;
  bytes.send(chunk, [&](std::string_view piece) {
    reader.take(piece);
    for (;;) {
      auto next = reader.next();
      if (!next) {
        endWith(got, next.error());
        return !(over = true);
      }
      if (!*next) return true;
      auto& in = **next;
      const char* kind = in.what == websocket::incoming::kind::message ? "message"
                         : in.what == websocket::incoming::kind::ping  ? "ping"
                                                                       : "close";
      got.events.emplace_back(kind, std::move(in.payload));
      if (in.what == websocket::incoming::kind::close) {
        got.closed = true;
        return !(over = true);
      }
    }
  });
  if (!over) endWith(got, reader.ended());
  return got;
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  if (size == 0) return 0;
  const hostBytes bytes(textOf(data + 1, size - 1), hasLongTail(data[0]));

  const reading want = plainReading(bytes);
  require(isReadersOwn(want), "the plain reading ends with one of the reader's errors");
  const reading got = readerReading(bytes, chunkOf(data[0]));
  require(got == want, "messageReader reads what the plain reading reads");
  // The long tail comes in large pieces anyway, and is costly.
  if (!hasLongTail(data[0]))
    require(readerReading(bytes, 1 << 30) == got,
            "messageReader does not depend on how the bytes are cut");
  return 0;
}
