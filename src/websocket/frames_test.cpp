/*
 * Drives a client over an in-memory stream that holds the bytes the host would send, and checks
 * frames in both directions. The write tests look at the writes and events the stream recorded,
 * and take the written bytes apart again with splitFrames. The read tests feed hand-built bytes
 * and check the decoded frame or the error text, many of them with both a small and a very large
 * chunk size, so that a result can't depend on how the input was split. The failure tests also fix
 * the state in which an error leaves the connection.
 */
#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <cmath>

#include "websocket/memory_stream_test.hpp"

namespace varek::websocket {
namespace {

using testing::bytes;
using testing::memoryClient;
using testing::splitFrames;

TEST(WriteFrame, SendsHeaderWithKeyAndTheMaskedCopyInOneWrite) {
  memoryClient m("");
  ASSERT_TRUE(m.client->sendJSON(boost::json::value("abc")));  // "abc" with quotes: 5 bytes
  ASSERT_EQ(m.stream->writes.size(), 1u);
  const std::string& written = m.stream->writes[0];
  // Two header bytes and four key bytes, then the payload, whose quotes count towards its five
  // bytes.
  ASSERT_EQ(written.size(), 6u + 5u);
  EXPECT_EQ(written.substr(0, 2), bytes({0x81, 0x85}));
  const auto frames = splitFrames(written);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].header.size(), 6u);
  EXPECT_EQ(frames[0].payload, "\"abc\"");
}

TEST(WriteFrame, UsesTheShortestLengthFormAndMasksEveryByte) {
  // The lengths lie on both sides of the two changes of length form, plus the empty payload.
  for (std::size_t length : {0, 125, 126, 65'535, 65'536}) {
    memoryClient m("");
    std::string payload(length, '\0');
    // As 7 is odd, this pattern repeats only after 256 bytes, so a dropped or shifted byte shows
    // up in the comparison.
    for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(m.client->writeFrame(opcode::text, payload));
    ASSERT_EQ(m.stream->writes.size(), 1u);
    const auto frames = splitFrames(m.stream->written());
    ASSERT_EQ(frames.size(), 1u) << length;
    // The key is part of the header: 2 + 4 = 6, 2 + 2 + 4 = 8 and 2 + 8 + 4 = 14 bytes.
    EXPECT_EQ(frames[0].header.size(), length < 126 ? 6u : length < 65'536 ? 8u : 14u);
    EXPECT_EQ(frames[0].payload, payload) << length;
  }
}

// Byte i of the payload is XORed with byte i % 4 of the key, whatever the
// length and wherever the payload sits in memory.
TEST(Mask, EveryByteGoesWithItsKeyByte) {
  const maskKey key{std::byte{0x37}, std::byte{0xfa}, std::byte{0x21}, std::byte{0x3d}};
  // The offset moves the payload within the buffer, but the key index still counts from the
  // payload's first byte: at offset 1, buffer[1] goes with key[0].
  for (std::size_t offset = 0; offset < 3; ++offset)
    for (std::size_t length = 0; length <= 25; ++length) {
      std::string buffer(offset + length, '\0');
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 31 + 5);
      // Starting from a full copy means the comparison also proves that the bytes before the
      // offset stay as they were.
      std::string expected = buffer;
      for (std::size_t i = 0; i < length; ++i)
        expected[offset + i] =
            static_cast<char>(static_cast<std::byte>(expected[offset + i]) ^ key[i % 4]);
      applyMask(std::span(buffer).subspan(offset), key);
      EXPECT_EQ(buffer, expected) << "offset " << offset << " length " << length;
    }
}

TEST(WriteFrame, AllowsTheLimitAndRefusesOneByteMoreWritingNothing) {
  memoryClient m("");
  // The limit is 16,777,216, or 0x01000000, which is why the eight length bytes expected below are
  // four zeros, a one and three zeros.
  std::string payload(maxPayload, 'x');
  ASSERT_TRUE(m.client->writeFrame(opcode::text, payload));
  EXPECT_EQ(m.stream->writes.at(0).substr(0, 10),
            bytes({0x81, 0xFF, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(m.stream->writes.at(0).size(), 14 + maxPayload);

  // A new client has no recorded writes yet, so an empty list at the end shows that the size was
  // refused before any output.
  memoryClient over("");
  payload += 'x';
  const auto outcome = over.client->writeFrame(opcode::text, payload);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "WebSocket payload too large");
  EXPECT_TRUE(over.stream->writes.empty());
}

TEST(WriteFrame, DrawsAFreshKeyPerFrameAndLeavesThePayloadAlone) {
  memoryClient m("");
  const std::string payload = "same payload";
  const std::string before = payload;
  ASSERT_TRUE(m.client->writeFrame(opcode::text, payload));
  ASSERT_TRUE(m.client->writeFrame(opcode::text, payload));
  EXPECT_EQ(payload, before);
  const auto frames = splitFrames(m.stream->written());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0].key, frames[1].key);  // equal by chance once in 2^32
  // Twelve bytes use the short form, so position 6 is where the masked payload starts. It covers
  // all four key bytes, so different keys must give different bytes here.
  EXPECT_NE(m.stream->writes[0].substr(6), m.stream->writes[1].substr(6));
  EXPECT_EQ(frames[0].payload, payload);
  EXPECT_EQ(frames[1].payload, payload);
}

TEST(WriteFrame, FailuresBeforeWritingLeaveTheStreamUntouched) {
  // A frame can't be masked without a key, so a failing random source has to stop it before the
  // write, and its own error reaches the caller.
  memoryClient noRandom(
      "", 1 << 30, [](std::span<std::byte>) -> status { return error("random source failed"); });
  const auto outcome = noRandom.client->writeFrame(opcode::text, "x");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "random source failed");
  EXPECT_TRUE(noRandom.stream->writes.empty());

  memoryClient m("");
  boost::json::object badNumber;
  // JSON has no way to write NaN, so the value is refused while it is still being turned into text
  // and no frame is sent.
  badNumber["n"] = std::nan("");
  EXPECT_FALSE(m.client->sendJSON(badNumber));
  EXPECT_TRUE(m.stream->writes.empty());
}

TEST(WriteFrame, ReturnsTheStreamsWriteError) {
  memoryClient m("");
  // The stream now fails its writes with this error, and the caller must get the text unchanged.
  m.stream->writeError = error("Broken pipe");
  const auto outcome = m.client->writeFrame(opcode::text, "x");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "Broken pipe");
}

TEST(WriteFrame, AfterAFailedWriteNothingMoreIsWrittenOrRead) {
  // Two whole messages are already buffered when the host resets.
  memoryClient m(testing::hostFrame(opcode::text, "stale one") +
                 testing::hostFrame(opcode::text, "stale two"));
  m.stream->writeError = error("Connection reset by peer");
  ASSERT_FALSE(m.client->writeFrame(opcode::text, "x"));
  // The failed write shuts the stream down by itself, before anyone calls close. Part of a frame
  // may have gone out by then, so no later frame could be told apart from its remainder.
  EXPECT_EQ(m.stream->events, (std::vector<std::string>{"shutdown"}));
  // Even once the stream would take bytes again, later writes fail at once.
  m.stream->writeError = {};
  // Clearing the stream's error first proves that the client itself remembers the failure: these
  // writes get the general "closed" text, not the cause.
  for (int i = 0; i < 3; ++i) {
    const auto outcome = m.client->writeFrame(opcode::text, "later");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), "WebSocket connection closed");
  }
  EXPECT_TRUE(m.stream->writes.empty());
  // The two buffered messages are given up, and the reader gets the original cause of the failure,
  // unlike the later writers.
  const auto read = m.client->readMessage();
  ASSERT_FALSE(read.has_value()) << *read;
  EXPECT_EQ(read.error().text(), "Connection reset by peer");
  m.client->close();
  // close() runs its own shutdown although the failed write already did one, hence the two entries
  // before "close".
  EXPECT_EQ(m.stream->events, (std::vector<std::string>{"shutdown", "shutdown", "close"}));
}

TEST(WriteFrame, AFrameRefusedBeforeWritingLeavesTheConnectionOpen) {
  memoryClient m("");
  // A payload refused for its size has put no bytes on the stream, so the frame boundaries are
  // intact and the connection stays usable, in contrast to a failed write.
  EXPECT_FALSE(m.client->writeFrame(opcode::text, std::string(maxPayload + 1, 'x')));
  EXPECT_TRUE(m.client->writeFrame(opcode::text, "fine"));
  EXPECT_EQ(m.stream->writes.size(), 1u);
}

// Frames written together are the frames written one by one, in one write.
TEST(WriteTextFrames, WriteTheFramesInOrderInOneWriteAndFailTogether) {
  // The batch mixes header sizes: 70,000 bytes need the 14-byte header, while the other three
  // payloads, the empty one included, take 6 bytes.
  const std::vector<std::string> payloads{"first", std::string(70'000, 'x'), "", "last"};
  memoryClient m("");
  const auto outcomes = m.client->writeTextFrames(payloads);
  ASSERT_EQ(outcomes.size(), payloads.size());
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome) << outcome.error().text();
  ASSERT_EQ(m.stream->writes.size(), 1u);
  const auto frames = splitFrames(m.stream->writes[0]);
  ASSERT_EQ(frames.size(), payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char>(frames[i].header[0]), 0x81u) << i;
    EXPECT_EQ(frames[i].payload, payloads[i]) << i;
    // Compares each frame with those before it: sharing one write must not mean sharing one key.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(frames[i].key, frames[j].key) << i << " " << j;
  }

  memoryClient noRandom(
      "", 1 << 30, [](std::span<std::byte>) -> status { return error("random source failed"); });
  // The outcomes are still one per payload, each with the error of the random source.
  for (const auto& outcome : noRandom.client->writeTextFrames(payloads))
    EXPECT_EQ(outcome ? "" : outcome.error().text(), "random source failed");
  EXPECT_TRUE(noRandom.stream->writes.empty());

  // One refused payload fails alone; a failed write fails all the rest.
  const std::vector<std::string> withTooLarge{"a", std::string(maxPayload + 1, 'x'), "b"};
  memoryClient refused("");
  // The outcomes keep the positions of the payloads: the refused one fails at index 1, while the
  // single write holds just the frames for "a" and "b".
  const auto some = refused.client->writeTextFrames(withTooLarge);
  ASSERT_EQ(some.size(), 3u);
  EXPECT_TRUE(some[0]);
  EXPECT_FALSE(some[1]);
  EXPECT_TRUE(some[2]);
  ASSERT_EQ(refused.stream->writes.size(), 1u);
  EXPECT_EQ(splitFrames(refused.stream->writes[0]).size(), 2u);

  memoryClient reset("");
  reset.stream->writeError = error("Connection reset by peer");
  // The middle payload is too large anyway and the other two depend on the write, so the reasons
  // may differ; the test asks only that all three fail.
  for (const auto& outcome : reset.client->writeTextFrames(withTooLarge)) EXPECT_FALSE(outcome);
  // A failed batch ends the connection for later batches, just as a failed writeFrame does for
  // later frames.
  const auto after = reset.client->writeTextFrames(payloads);
  for (const auto& outcome : after)
    EXPECT_EQ(outcome ? "" : outcome.error().text(), "WebSocket connection closed");
  EXPECT_TRUE(reset.stream->writes.empty());
}

TEST(WsClientClose, ShutsDownBeforeClosingAndLaterWritesFail) {
  memoryClient m("");
  m.client->close();
  m.client->close();
  // The first call gives "shutdown" and "close", the second just another "shutdown", so calling
  // close again does not close the stream twice.
  EXPECT_EQ(m.stream->events, (std::vector<std::string>{"shutdown", "close", "shutdown"}));
  const auto outcome = m.client->writeFrame(opcode::text, "late");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "WebSocket connection closed");
  EXPECT_TRUE(m.stream->writes.empty());
}

TEST(ReadFrame, DecodesEveryFormTheHostMaySend) {
  const std::string hello = "Hello";
  struct row {
    const char* what;
    std::string input;
    std::uint8_t opcode;
    std::string payload;
    bool fin;
  };
  // The reader is lenient: it unmasks a masked host frame, ignores the RSV bits, hands on a
  // reserved opcode and takes a longer length form than needed. 0xF1 is FIN, the three RSV bits
  // and opcode 1; 0x8B is FIN and opcode 11.
  const row rows[] = {
      {"unmasked", bytes({0x81, 0x05}) + hello, opcode::text, hello, true},
      {"masked", bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}),
       opcode::text, hello, true},
      {"RSV bits set", bytes({0xF1, 0x05}) + hello, opcode::text, hello, true},
      {"FIN clear", bytes({0x00, 0x02}) + "He", opcode::continuation, "He", false},
      {"reserved opcode", bytes({0x8B, 0x00}), 11, "", true},
      {"16-bit form for a short payload", bytes({0x81, 0x7E, 0x00, 0x05}) + hello, opcode::text,
       hello, true},
      {"64-bit form for a short payload", bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 0, 0, 5}) + hello,
       opcode::binary, hello, true},
  };
  for (const auto& r : rows) {
    // Chunks of one byte force longer fields to be put together from several reads; 2^30 lets the
    // whole input come at once.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 30}) {
      memoryClient m(r.input, chunk);
      const auto f = m.client->readFrame();
      ASSERT_TRUE(f) << r.what << ": " << f.error().text();
      EXPECT_EQ(f->opcode, r.opcode) << r.what;
      EXPECT_EQ(f->payload, r.payload) << r.what;
      EXPECT_EQ(f->fin, r.fin) << r.what;
    }
  }
}

TEST(ReadFrame, TakesPayloadsLargerThanTheBufferWhole) {
  std::string payload(100'000, '\0');
  // 251 shares no factor with the four key bytes or with a buffer size that is a power of two, so
  // a block put in the wrong place does not look right by accident.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 251);
  const maskKey key{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  // Two frames back to back, so the second starts inside a buffer the first filled.
  const std::string input = testing::hostFrame(opcode::binary, payload, true, key) +
                            testing::hostFrame(opcode::text, "next");
  // In chunks of 1000 the large payload needs at least 100 reads; with the huge chunk, bytes of
  // the second frame may already have been read along with the first and must not be lost.
  for (std::size_t chunk : {std::size_t{1000}, std::size_t{1} << 30}) {
    memoryClient m(input, chunk);
    const auto first = m.client->readFrame();
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->payload, payload);
    const auto second = m.client->readFrame();
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(second->payload, "next");
  }
}

TEST(ReadFrame, AcceptsTheLimitAndRefusesLongerLengths) {
  // The limit itself passes, so the check has to be "greater than", as it is for writing.
  memoryClient atLimit(testing::hostFrame(opcode::text, std::string(maxPayload, 'y')));
  const auto f = atLimit.client->readFrame();
  ASSERT_TRUE(f) << f.error().text();
  EXPECT_EQ(f->payload.size(), maxPayload);

  // The length must be compared as an unsigned number: taken as signed, the second and third rows
  // would be negative and slip under the limit.
  for (const std::string& header : {
           bytes({0x81, 0x7F, 0, 0, 0, 0, 0x01, 0, 0, 0x01}),                    // limit + 1
           bytes({0x81, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0x05}),                    // top bit set
           bytes({0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // masked, all ones
       }) {
    // No payload follows: refusing must not wait for one.
    memoryClient m(header);
    // The masked row stops before its key as well, so the length has to be judged before the key
    // is read.
    const auto refused = m.client->readFrame();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "WebSocket payload too large");
  }
}

TEST(ReadFrame, TellsACleanEndAtAFieldBoundaryFromAnEndInsideAField) {
  const std::string eof = "EOF", unexpected = "unexpected EOF";
  struct row {
    std::string input;
    std::string error;
  };
  // The first byte, the length byte, the extended length, the key and the payload each count as a
  // field. Input that stops before a field's first byte gives "EOF", even in the middle of a
  // frame: 81 7E ends before the two length bytes, while 81 7E 00 has one of them and gives
  // "unexpected EOF". The last row announces 0x1000 = 4096 bytes and brings 4095.
  const row rows[] = {
      {"", eof},
      {bytes({0x81}), eof},
      {bytes({0x81, 0x7E}), eof},
      {bytes({0x81, 0x7E, 0x00}), unexpected},
      {bytes({0x81, 0x7F}), eof},
      {bytes({0x81, 0x7F, 0, 0, 0, 0, 0, 0, 0}), unexpected},
      {bytes({0x81, 0x85}), eof},
      {bytes({0x81, 0x85, 0x37, 0xfa}), unexpected},
      {bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d}), eof},
      {bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f}), unexpected},
      {bytes({0x81, 0x05}), eof},
      {bytes({0x81, 0x05}) + "Hell", unexpected},
      {bytes({0x81, 0x7E, 0x10, 0x00}) + std::string(4095, 'z'), unexpected},
  };
  for (const auto& r : rows) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 30}) {
      memoryClient m(r.input, chunk);
      const auto f = m.client->readFrame();
      ASSERT_FALSE(f) << "input of " << r.input.size() << " bytes";
      EXPECT_EQ(f.error().text(), r.error) << "input of " << r.input.size() << " bytes";
      // Only the plain "EOF" counts as an end of stream, so a caller can tell a cut-off field from
      // it without comparing texts.
      EXPECT_EQ(f.error().isEndOfStream(), r.error == eof);
    }
  }
}

TEST(ReadFrame, PassesOtherReadErrorsOnUnchanged) {
  // One input ends at a field boundary, the other after two of five payload bytes; in neither
  // place may the error be turned into one of the EOF forms.
  for (const std::string& input : {std::string(), bytes({0x81, 0x05}) + "He"}) {
    memoryClient m(input);
    m.stream->endError = error("Connection reset by peer");
    const auto f = m.client->readFrame();
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().text(), "Connection reset by peer");
    EXPECT_FALSE(f.error().isEndOfStream());
  }
}

}  // namespace
}  // namespace varek::websocket
