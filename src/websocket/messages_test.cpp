/*
 * Feeds hand-built host frames from memory to readMessage and checks both the text it returns and
 * the frames the client writes back. The input finishes with an end of stream, so a read that
 * finds no complete message fails instead of blocking. Answers are checked through splitFrames,
 * which gives an empty result for an unmasked frame, so a frame count of one also shows that the
 * answer was masked.
 */
#include <gtest/gtest.h>

#include "websocket/memory_stream_test.hpp"

namespace varek::websocket {
namespace {

using testing::bytes;
using testing::hostFrame;
using testing::memoryClient;
using testing::splitFrames;

// Opcodes that RFC 6455 leaves undefined: 3 in the data range, 11 in the control range.
constexpr std::uint8_t reserved3 = 3, reserved11 = 11;

TEST(ReadMessage, AssemblesTextAndDropsWhatIsNotText) {
  // No key byte is zero, so text left masked would differ at each position.
  const maskKey key{std::byte{9}, std::byte{8}, std::byte{7}, std::byte{6}};
  struct row {
    const char* what;
    std::string input;
    std::string message;
  };
  const row rows[] = {
      {"three fragments",
       hostFrame(opcode::text, "ab", false) + hostFrame(opcode::continuation, "cd", false) +
           hostFrame(opcode::continuation, "ef"),
       "abcdef"},
      {"continuation before any text",
       hostFrame(opcode::continuation, "x", true) + hostFrame(opcode::continuation, "y", false) +
           hostFrame(opcode::text, "ok"),
       "ok"},
      {"binary message in two frames",
       hostFrame(opcode::binary, "b1", false) + hostFrame(opcode::continuation, "b2") +
           hostFrame(opcode::text, "after"),
       "after"},
      {"a new text frame replaces the message in progress",
       hostFrame(opcode::text, "ab", false) + hostFrame(opcode::text, "xy"), "xy"},
      {"empty text frame", hostFrame(opcode::text, ""), ""},
      {"pongs and reserved opcodes, even between fragments",
       hostFrame(opcode::pong, "p") + hostFrame(reserved3, "r") +
           hostFrame(opcode::text, "a", false) + hostFrame(reserved11, "r", false) +
           hostFrame(opcode::continuation, "b"),
       "ab"},
      {"masked by the host", hostFrame(opcode::text, "masked", true, key), "masked"},
  };
  for (const auto& r : rows) {
    memoryClient m(r.input);
    const auto message = m.client->readMessage();
    ASSERT_TRUE(message) << r.what << ": " << message.error().text();
    EXPECT_EQ(*message, r.message) << r.what;
    // Pongs, reserved opcodes and dropped messages must not cause an answer.
    EXPECT_TRUE(m.stream->writes.empty()) << r.what;
  }
}

TEST(ReadMessage, StartsEachCallAfresh) {
  // The stray continuation comes after a finished message, so it must neither extend the first
  // text nor begin the second.
  memoryClient m(hostFrame(opcode::text, "one") + hostFrame(opcode::continuation, "stray") +
                 hostFrame(opcode::text, "two"));
  EXPECT_EQ(m.client->readMessage().value_or("failed"), "one");
  EXPECT_EQ(m.client->readMessage().value_or("failed"), "two");
  const auto end = m.client->readMessage();
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().isEndOfStream());
}

TEST(ReadMessage, AnswersAPingBetweenFragmentsAtOnceAndGoesOn) {
  memoryClient m(hostFrame(opcode::text, "ab", false) + hostFrame(opcode::ping, "are you there") +
                 hostFrame(opcode::continuation, "cd"));
  EXPECT_EQ(m.client->readMessage().value_or("failed"), "abcd");
  const auto frames = splitFrames(m.stream->written());
  ASSERT_EQ(frames.size(), 1u);
  // 0x8A is the final-frame bit 0x80 with opcode 0xA, a pong.
  EXPECT_EQ(static_cast<unsigned char>(frames[0].header[0]), 0x8A);
  EXPECT_EQ(frames[0].payload, "are you there");
}

TEST(ReadMessage, AnswersAnEmptyPingWithAnEmptyMaskedPong) {
  memoryClient m(hostFrame(opcode::ping, "") + hostFrame(opcode::text, "t"));
  ASSERT_TRUE(m.client->readMessage());
  const std::string out = m.stream->written();
  // Two header bytes and a 4-byte key, without payload; 0x80 below is the mask bit with length 0.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out.substr(0, 2), bytes({0x8A, 0x80}));
}

TEST(ReadMessage, EchoesACloseAndReportsTheEndOfTheStream) {
  // Status 1000 (0x03E8), no payload at all, and 1001 (0x03E9) with a reason: the echo must carry
  // each back unchanged. The unfinished text before the close is dropped, and the text after it is
  // not returned.
  for (const std::string& payload :
       {bytes({0x03, 0xE8}), std::string(), bytes({0x03, 0xE9}) + "bye"}) {
    memoryClient m(hostFrame(opcode::text, "partial", false) + hostFrame(opcode::close, payload) +
                   hostFrame(opcode::text, "never read"));
    const auto end = m.client->readMessage();
    ASSERT_FALSE(end);
    EXPECT_TRUE(end.error().isEndOfStream());
    const auto frames = splitFrames(m.stream->written());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(frames[0].header[0]), 0x88);
    EXPECT_EQ(frames[0].payload, payload);
  }
}

// The answer's own failure is not what the read reports, but a connection
// that cannot be written to is over: what was already buffered is dropped.
TEST(ReadMessage, AFailedAnswerToAPingEndsTheConnection) {
  memoryClient m(hostFrame(opcode::ping, "p") + hostFrame(opcode::text, "never seen"));
  m.stream->writeError = error("Broken pipe");
  const auto message = m.client->readMessage();
  ASSERT_FALSE(message.has_value()) << *message;
  EXPECT_EQ(message.error().text(), "Broken pipe");
}

TEST(ReadMessage, DropsAMessageInProgressOnAnError) {
  struct row {
    std::string input;
    std::string error;
  };
  // The stream ends between frames, then inside one: the header 0x80 0x05 promises 5 bytes and 2
  // follow. In the last row 0x7F announces a 64-bit length, here 2^56, which has to be refused
  // from the header, since no payload follows it.
  const row rows[] = {
      {hostFrame(opcode::text, "ab", false), "EOF"},
      {hostFrame(opcode::text, "ab", false) + bytes({0x80, 0x05}) + "cd", "unexpected EOF"},
      {hostFrame(opcode::text, "ab", false) + bytes({0x80, 0x7F, 0x01, 0, 0, 0, 0, 0, 0, 0}),
       "WebSocket payload too large"},
  };
  for (const auto& r : rows) {
    memoryClient m(r.input);
    const auto message = m.client->readMessage();
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error().text(), r.error);
  }
}

TEST(ReadMessage, BoundsTheAssembledMessage) {
  // One byte short of the limit, so the second fragment brings the sum to exactly maxMessage,
  // which is still accepted.
  const std::string most(maxMessage - 1, 'm');
  memoryClient fits(hostFrame(opcode::text, most, false) + hostFrame(opcode::continuation, "x"));
  const auto whole = fits.client->readMessage();
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(whole->size(), maxMessage);

  // The sum reaches maxMessage with x and passes it with y, so the limit covers the fragments
  // together, not one frame's length.
  memoryClient over(hostFrame(opcode::text, most, false) +
                    hostFrame(opcode::continuation, "x", false) +
                    hostFrame(opcode::continuation, "y"));
  const auto refused = over.client->readMessage();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "WebSocket message too large");
}

}  // namespace
}  // namespace varek::websocket
