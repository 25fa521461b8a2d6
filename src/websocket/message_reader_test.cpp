#include "websocket/message_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "websocket/memory_stream_test.hpp"

namespace varek::websocket {
namespace {

using testing::hostFrame;
using testing::memoryClient;

// What a reading gave: the messages, then how it ended; and apart from
// them the payloads of the control frames that wanted an answer.
struct reading {
  std::vector<std::string> messages;
  std::string end;
  std::vector<std::string> answered;
  bool operator==(const reading&) const = default;
};

std::string endText(const error& e) {
  return e.isEndOfStream() ? "(end of stream)" : e.text();
}

// The blocking client, which answers pings and the close frame itself: its
// answers are read back from what it wrote.
reading byClient(const std::string& input, std::size_t chunk) {
  memoryClient m(input, chunk);
  reading r;
  for (;;) {
    auto message = m.client->readMessage();
    if (!message) {
      r.end = endText(message.error());
      break;
    }
    r.messages.push_back(*message);
  }
  for (const auto& f : testing::clientFrames(m.stream->written())) r.answered.push_back(f.payload);
  return r;
}

reading byReader(const std::string& input, std::size_t chunk) {
  messageReader reader;
  reading r;
  for (std::size_t at = 0;; at += chunk) {
    if (at >= input.size()) {
      r.end = endText(reader.ended());
      return r;
    }
    reader.take(std::string_view(input).substr(at, chunk));
    for (;;) {
      auto next = reader.next();
      if (!next) {
        r.end = endText(next.error());
        return r;
      }
      if (!*next) break;
      if ((*next)->what == incoming::kind::message) {
        r.messages.push_back((*next)->payload);
        continue;
      }
      r.answered.push_back((*next)->payload);
      if ((*next)->what == incoming::kind::close) {
        r.end = endText(error::endOfStream());
        return r;
      }
    }
  }
}

// The reader gives what the blocking client gives, for every input and
// every way of cutting it, every prefix of it included: a host may end the
// stream anywhere.
TEST(MessageReader, ReadsAsTheBlockingClientDoesHoweverTheBytesAreCut) {
  const maskKey key{std::byte{9}, std::byte{8}, std::byte{7}, std::byte{6}};
  const std::string stream =
      hostFrame(opcode::text, "ab", false) + hostFrame(opcode::ping, "p1") +
      hostFrame(opcode::continuation, "cd", false) + hostFrame(opcode::continuation, "ef") +
      hostFrame(opcode::continuation, "lost") + hostFrame(opcode::binary, "bin", false) +
      hostFrame(opcode::continuation, "bin2") + hostFrame(3, "reserved") +
      hostFrame(opcode::pong, "unasked") + hostFrame(opcode::text, "masked", true, key) +
      hostFrame(opcode::text, std::string(300, 'm')) +
      hostFrame(opcode::text, std::string(70'000, 'l')) + hostFrame(opcode::text, "") +
      hostFrame(opcode::close, std::string("\x03\xe8", 2) + "bye") +
      hostFrame(opcode::text, "after the close");
  std::vector<std::string> inputs{stream};
  for (std::size_t n = 0; n < 200; ++n) inputs.push_back(stream.substr(0, n));
  // Past the short frames: inside the 16-bit length, the key and the payloads.
  for (std::size_t n = 200; n < stream.size(); n += 997) inputs.push_back(stream.substr(0, n));
  inputs.push_back(hostFrame(opcode::text, "x", true, key).substr(0, 4));
  inputs.push_back(std::string("\x81\x7f\x00\x00\x00\x00\x01\x00\x00\x01", 10));  // too large
  inputs.push_back(std::string("\x81\x7f\x00\x00\x00\x00\x01\x00\x00\x00", 10));  // the limit

  for (const auto& input : inputs) {
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{1} << 30}) {
      if (chunk == 1 && input.size() > 5000) continue;
      SCOPED_TRACE(::testing::Message() << input.size() << " bytes in pieces of " << chunk);
      EXPECT_EQ(byReader(input, chunk), byClient(input, chunk));
    }
  }
}

TEST(MessageReader, BoundsTheAssembledMessage) {
  const std::string half(maxMessage / 2, 'h');
  const std::string input = hostFrame(opcode::text, half, false) +
                            hostFrame(opcode::continuation, half, false) +
                            hostFrame(opcode::continuation, "x");
  const reading r = byReader(input, 1 << 30);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.end, messageTooLarge);
}

}  // namespace
}  // namespace varek::websocket
