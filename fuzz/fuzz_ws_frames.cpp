// Frames and messages from Stream Deck. The first byte of the input sets
// how the stream serves the rest (chunkOf, longTail); the rest is what the
// host sends after the handshake.
//
// Checks: readMessage gives the same messages, answers and end whether the
// bytes come one at a time or all at once; it agrees with the frames that
// readFrame reads from the same bytes, put together by the documented rules
// (a text frame starts a message, continuations extend it up to the
// message bound, FIN ends it; pings are answered with a pong and a close
// with a close, both masked, carrying the same payload); and every read
// ends with one of the reader's own errors. The event loop's messageReader,
// given the same bytes in the same pieces, gives the same messages and the
// same end.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check.hpp"
#include "scripted_stream.hpp"
#include "websocket/client.hpp"
#include "websocket/frame.hpp"
#include "websocket/mask_keys.hpp"
#include "websocket/message_reader.hpp"

namespace varek::fuzz {
namespace {

using websocket::frame;
using websocket::maskKey;
namespace opcode = websocket::opcode;

// First byte 0000 1xxx: the input is followed by a continuation frame
// (without FIN) of the largest size, which takes a message begun in the
// input to the message bound, or past it. Its payload is 'x' (0x78): read
// out of step, that is a close frame, which ends the run at once. The tail
// costs a fraction of a second, so the other bits must be clear.
bool hasLongTail(std::uint8_t flags) {
  return (flags & 0xF8) == 0x08;
}

streamTail longTail() {
  constexpr std::size_t head = 10;
  constexpr std::size_t frameSize = head + websocket::maxPayload;
  const auto headByte = [](std::size_t at) -> char {
    if (at == 0) return 0x00;  // continuation, FIN clear
    if (at == 1) return 0x7F;  // unmasked, 64-bit length
    return static_cast<char>(websocket::maxPayload >> (8 * (head - 1 - at)));
  };
  return {frameSize, [headByte](std::size_t offset, std::span<char> out) {
            for (std::size_t i = 0; i < out.size();) {
              const std::size_t at = (offset + i) % frameSize;
              if (at < head) {
                out[i++] = headByte(at);
                continue;
              }
              const std::size_t run = std::min(out.size() - i, frameSize - at);
              std::memset(out.data() + i, 'x', run);
              i += run;
            }
          }};
}

// Bits 0-2: bytes per read, around the reader's 4096-byte buffer; with the
// long tail at least a buffer's worth, so that a run stays quick.
std::size_t chunkOf(std::uint8_t flags) {
  static constexpr std::array<std::size_t, 8> chunks{1, 2, 3, 7, 64, 4095, 4096, 1 << 30};
  const std::size_t chunk = chunks[flags & 7];
  return hasLongTail(flags) ? std::max<std::size_t>(chunk, 4096) : chunk;
}

// How a run of reads ended.
struct ending {
  std::string text;
  bool endOfStream = false;
  bool operator==(const ending&) const = default;
};

ending endingOf(const error& e) {
  return {e.text(), e.isEndOfStream()};
}

bool isReadersOwn(const ending& e) {
  return e.endOfStream || e.text == "unexpected EOF" || e.text == websocket::payloadTooLarge ||
         e.text == websocket::messageTooLarge;
}

struct messageRun {
  std::vector<std::string> messages;
  ending end;
  std::string written;
  bool operator==(const messageRun&) const = default;
};

messageRun readMessages(std::string_view rest, std::size_t chunk, const streamTail& tail) {
  streamRecord record;
  websocket::wsClient client(std::make_unique<scriptedStream>(rest, chunk, record, tail),
                             fixedRandom);
  messageRun run;
  for (;;) {
    auto message = client.readMessage();
    if (!message) {
      run.end = endingOf(message.error());
      break;
    }
    run.messages.push_back(std::move(*message));
  }
  run.written = std::move(record.written);
  return run;
}

// The frames up to the first close frame, or up to the end.
struct frameRun {
  std::vector<frame> frames;
  bool closed = false;
  ending end;  // when not closed
};

frameRun readFrames(std::string_view rest, std::size_t chunk, const streamTail& tail) {
  streamRecord record;
  websocket::wsClient client(std::make_unique<scriptedStream>(rest, chunk, record, tail),
                             fixedRandom);
  frameRun run;
  for (;;) {
    auto f = client.readFrame();
    if (!f) {
      run.end = endingOf(f.error());
      break;
    }
    require(f->opcode <= 0x0F, "an opcode has four bits");
    require(f->payload.size() <= websocket::maxPayload, "a frame's payload is within the limit");
    run.frames.push_back(std::move(*f));
    // Nothing after a close frame counts; the long tail read out of step is
    // a long run of them.
    if (run.frames.back().opcode == opcode::close) {
      run.closed = true;
      break;
    }
  }
  require(record.written.empty(), "readFrame writes nothing");
  return run;
}

// A frame as the client writes it, with the key that the client draws for
// it from the fixed random source.
std::string clientFrame(std::uint8_t op, std::string_view payload) {
  const maskKey key = *websocket::drawMaskKey(fixedRandom);
  return websocket::frameHeader(op, payload.size(), key) + websocket::maskedCopy(payload, key);
}

// What readMessage must have done with these frames.
messageRun assembled(const frameRun& frames) {
  messageRun want;
  std::optional<std::string> message;  // a text message in progress
  for (const auto& f : frames.frames) {
    switch (f.opcode) {
      case opcode::close:
        want.written += clientFrame(opcode::close, f.payload);
        want.end = endingOf(error::endOfStream());
        return want;
      case opcode::ping:
        want.written += clientFrame(opcode::pong, f.payload);
        continue;
      case opcode::text:
        message = f.payload;
        break;
      case opcode::continuation:
        if (!message) continue;
        if (message->size() + f.payload.size() > websocket::maxMessage) {
          want.end = {std::string(websocket::messageTooLarge), false};
          return want;
        }
        *message += f.payload;
        break;
      default:
        continue;
    }
    if (f.fin) {
      want.messages.push_back(std::move(*message));
      message.reset();
    }
  }
  want.end = frames.end;
  return want;
}

// The messages and the end as messageReader reads them.
struct incomingRun {
  messageRun messages;
};

incomingRun readIncoming(std::string_view rest, std::size_t chunk) {
  websocket::messageReader reader;
  incomingRun run;
  for (std::size_t at = 0;; at += chunk) {
    if (at >= rest.size()) {
      run.messages.end = endingOf(reader.ended());
      return run;
    }
    reader.take(rest.substr(at, chunk));
    for (;;) {
      auto next = reader.next();
      if (!next) {
        run.messages.end = endingOf(next.error());
        return run;
      }
      if (!*next) break;
      auto& in = **next;
      if (in.what == websocket::incoming::kind::message) {
        run.messages.messages.push_back(std::move(in.payload));
        continue;
      }
      if (in.what == websocket::incoming::kind::close) {
        run.messages.end = endingOf(error::endOfStream());
        return run;
      }
    }
  }
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  if (size == 0) return 0;
  const std::string_view rest = textOf(data + 1, size - 1);
  const std::size_t chunk = chunkOf(data[0]);
  const streamTail tail = hasLongTail(data[0]) ? longTail() : streamTail{};

  const messageRun piecemeal = readMessages(rest, chunk, tail);
  require(isReadersOwn(piecemeal.end), "readMessage ends with one of the reader's errors");
  // The long tail is read a buffer at a time or more anyway, and costly.
  if (!hasLongTail(data[0]))
    require(piecemeal == readMessages(rest, 1 << 30, tail),
            "readMessage does not depend on how the bytes are split");

  const frameRun frames = readFrames(rest, chunk, tail);
  require(frames.closed || isReadersOwn(frames.end),
          "readFrame ends with one of the reader's errors");
  require(assembled(frames) == piecemeal, "readMessage agrees with the frames readFrame reads");

  if (!hasLongTail(data[0])) {
    const incomingRun incoming = readIncoming(rest, chunk);
    messageRun read = piecemeal;
    read.written.clear();
    require(incoming.messages == read, "messageReader reads the messages readMessage reads");
  }
  return 0;
}
