/*
 * Checks the frame header and the masking byte for byte, against literal bytes and against a plain
 * one-byte-at-a-time XOR. The cases share one key, and their loops run over lengths that take the
 * masking through whole words, leftover bytes and both together. Appending and masking in place
 * are tested apart, since each hands the shared masking code different pointers.
 */
#include <gtest/gtest.h>

#include "websocket/frame.hpp"
#include "websocket/wire_frames_test.hpp"

namespace varek::websocket {
namespace {

using testing::bytes;
using testing::frameHeader;
using testing::maskedCopy;

// Four different bytes, so a payload byte paired with the wrong key byte shows in the result.
const maskKey key{std::byte{0x37}, std::byte{0xfa}, std::byte{0x21}, std::byte{0x3d}};

TEST(FrameHeader, UsesTheShortestLengthFormWithFinMaskAndKey) {
  struct row {
    std::uint8_t opcode;
    std::uint64_t length;
    std::string header;  // without the key
  };
  // The lengths sit on both sides of each change of form: 125 still fits the second byte (0x80 |
  // 125 = 0xFD), 126 needs two more bytes, 65,536 needs eight, highest byte first.
  const row rows[] = {
      {opcode::pong, 0, bytes({0x8A, 0x80})},
      {opcode::text, 5, bytes({0x81, 0x85})},
      {opcode::text, 125, bytes({0x81, 0xFD})},
      {opcode::text, 126, bytes({0x81, 0xFE, 0x00, 0x7E})},
      {opcode::text, 65'535, bytes({0x81, 0xFE, 0xFF, 0xFF})},
      {opcode::text, 65'536, bytes({0x81, 0xFF, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00})},
      {opcode::close, maxPayload, bytes({0x88, 0xFF, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00})},
  };
  for (const auto& r : rows) {
    std::string expected = r.header;
    expected += bytes({0x37, 0xfa, 0x21, 0x3d});
    EXPECT_EQ(frameHeader(r.opcode, r.length, key), expected) << "length " << r.length;
  }
}

TEST(FrameMask, MatchesTheRfcExampleAndIsItsOwnInverse) {
  // RFC 6455, section 5.7: "Hello" under the key 37 fa 21 3d.
  const std::string masked = maskedCopy("Hello", key);
  // The fifth byte starts the key again: 'o' is 0x6f, and 0x6f XOR 0x37 is 0x58.
  EXPECT_EQ(masked, bytes({0x7f, 0x9f, 0x4d, 0x51, 0x58}));
  std::string back = masked;
  applyMask(back, key);
  EXPECT_EQ(back, "Hello");
}

TEST(FrameMask, AppendsEachByteUnderTheKeyByteOfItsOwnPosition) {
  // Lengths around the eight bytes taken at a time, after bytes already there.
  for (std::size_t length = 0; length <= 20; ++length) {
    std::string payload;
    for (std::size_t i = 0; i < length; ++i) payload += static_cast<char>('a' + i);
    std::string expected = "head";
    // Length 20 covers two whole words and four single bytes.
    for (std::size_t i = 0; i < length; ++i)
      expected += static_cast<char>(static_cast<std::byte>(payload[i]) ^ key[i % 4]);
    std::string out = "head";
    appendMasked(out, payload, key);
    EXPECT_EQ(out, expected) << "length " << length;
  }
}

// In place, whatever the length and wherever the payload sits in memory.
TEST(FrameMask, AppliesInPlaceEachByteWithTheKeyByteOfItsPosition) {
  for (std::size_t offset = 0; offset < 3; ++offset)
    for (std::size_t length = 0; length <= 25; ++length) {
      // The offset shifts where the payload starts; comparing the whole buffer also shows that the
      // bytes before it stay untouched.
      std::string buffer(offset + length, '\0');
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 31 + 5);
      std::string expected = buffer;
      for (std::size_t i = 0; i < length; ++i)
        expected[offset + i] =
            static_cast<char>(static_cast<std::byte>(expected[offset + i]) ^ key[i % 4]);
      // Key positions count from the span's start, so buffer[offset] goes under key[0].
      applyMask(std::span(buffer).subspan(offset), key);
      EXPECT_EQ(buffer, expected) << "offset " << offset << " length " << length;
    }
}

}  // namespace
}  // namespace varek::websocket
