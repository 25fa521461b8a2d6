/*
 * Feeds a host's bytes to a messageReader in pieces of several sizes and checks the events and the
 * ending that come out. The tests go through readAll, which drains the reader after each piece and
 * takes the first error, the close frame or the end of the input as the ending; chunksFor picks
 * the piece sizes. Tables of frames pin single rules, and the last test works out what many
 * prefixes of one stream must give from the list of frames that make it up. No reader is shared:
 * each reading builds its own.
 */
#include "websocket/message_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "websocket/wire_frames_test.hpp"

namespace varek::websocket {
namespace {

using testing::bytes;
using testing::hostFrame;

// next() has no case for these opcodes, so such frames are dropped whole, whatever their fin bit
// says.
constexpr std::uint8_t reserved3 = 3, reserved11 = 11;
const std::string eof = "EOF", unexpectedEOF = "unexpected EOF";
// How a reading that stops at the close frame ends: the reader never ends
// by itself, the connection does.
const std::string atClose = "(stopped at the close frame)";

// What a reading gave, in order: "message:" and the text, or "ping:" or
// "close:" and the payload; then how it ended.
struct reading {
  std::vector<std::string> events;
  std::string end;
  bool operator==(const reading&) const = default;
};

// gtest prints a failed comparison through this; events are cut at 40 bytes so that a large
// payload does not flood the output.
std::ostream& operator<<(std::ostream& out, const reading& r) {
  for (const auto& e : r.events) out << (e.size() > 40 ? e.substr(0, 40) + "..." : e) << " | ";
  return out << r.end;
}

std::string endText(const error& e) {
  // The suffix keeps a real end of stream apart from an error whose text merely reads "EOF".
  return e.isEndOfStream() ? eof + " (end of stream)" : e.text();
}

// The host's bytes handed over chunk bytes at a time, the stream ending
// after them.
reading readAll(std::string_view input, std::size_t chunk) {
  messageReader reader;
  reading r;
  // The loop has no condition because running out of input is itself an outcome. Five bytes in
  // pieces of 3 are taken at 0 and at 3, the second piece being 2 bytes long, and at = 6 then ends
  // the stream. An empty input takes nothing and goes straight to ended().
  for (std::size_t at = 0;; at += chunk) {
    if (at >= input.size()) {
      // ended() judges by the bytes next() has not consumed, so it may be asked only after the
      // inner loop has drained every whole frame; one left in the buffer would pass for a frame
      // cut short.
      r.end = endText(reader.ended());
      return r;
    }
    reader.take(input.substr(at, chunk));
    // One piece may complete several frames, or none, so next() is asked until it has nothing to
    // give.
    for (;;) {
      auto next = reader.next();
      if (!next) {
        r.end = endText(next.error());
        return r;
      }
      if (!*next) break;
      auto& in = **next;
      const char* kind = in.what == incoming::kind::message ? "message:"
                         : in.what == incoming::kind::ping  ? "ping:"
                                                            : "close:";
      r.events.push_back(kind + in.payload);
      // The reader itself would go on to the frames behind the close frame; stopping is the
      // caller's part, and this stands in for the read loop.
      if (in.what == incoming::kind::close) {
        r.end = atClose;
        return r;
      }
    }
  }
}

// Every way of cutting the bytes that the test can afford: one at a time
// only for short inputs.
std::vector<std::size_t> chunksFor(const std::string& input) {
  // Inputs over 5000 bytes skip the sizes 1 and 3, which would mean thousands of takes each. The
  // last size is larger than any input here, so it hands over everything in one take.
  if (input.size() > 5000) return {4096, std::size_t{1} << 30};
  return {1, 3, 4096, std::size_t{1} << 30};
}

std::string message(std::string text) {
  return "message:" + text;
}

TEST(MessageReader, DecodesEveryFrameFormAndAssemblesTextAsTheHostSendsIt) {
  const maskKey key{std::byte{9}, std::byte{8}, std::byte{7}, std::byte{6}};
  const std::string hello = "Hello";
  // The pattern repeats every 251 bytes, which shares no factor with the 4-byte key or the
  // 4096-byte pieces, so a piece lost, doubled or unmasked out of step changes the text.
  std::string large(100'000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
  struct row {
    const char* what;
    std::string input;
    std::vector<std::string> events;
  };
  // The masked row by hand: the key is 37 fa 21 3d, and 7f^37 = 48 'H', 9f^fa = 65 'e', up to
  // 58^37 = 6f 'o', where the key starts over. In the RSV row F1 & 0F = 1 still means text. Rows
  // with a binary or stray continuation frame expect no event for it, and follow it with a text
  // frame to show that the reader has kept its place in the bytes.
  const row rows[] = {
      {"unmasked", bytes({0x81, 0x05}) + hello, {message(hello)}},
      {"masked",
       bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}),
       {message(hello)}},
      {"RSV bits set", bytes({0xF1, 0x05}) + hello, {message(hello)}},
      {"FIN clear, then the continuation",
       bytes({0x01, 0x02}) + "He" + bytes({0x80, 0x03}) + "llo",
       {message(hello)}},
      {"reserved opcode", bytes({0x8B, 0x00}) + bytes({0x81, 0x05}) + hello, {message(hello)}},
      {"16-bit form for a short payload",
       bytes({0x81, 0x7E, 0x00, 0x05}) + hello,
       {message(hello)}},
      {"64-bit form for a short payload",
       bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 0, 0, 5}) + hello +
           bytes({0x81, 0x7F, 0, 0, 0, 0, 0, 0, 0, 5}) + hello,
       {message(hello)}},
      {"a masked payload larger than a read, and a frame right behind it",
       hostFrame(opcode::text, large, true, key) + hostFrame(opcode::text, "next"),
       {message(large), message("next")}},
      {"three fragments",
       hostFrame(opcode::text, "ab", false) + hostFrame(opcode::continuation, "cd", false) +
           hostFrame(opcode::continuation, "ef"),
       {message("abcdef")}},
      {"continuation before any text",
       hostFrame(opcode::continuation, "x", true) + hostFrame(opcode::continuation, "y", false) +
           hostFrame(opcode::text, "ok"),
       {message("ok")}},
      {"binary message in two frames",
       hostFrame(opcode::binary, "b1", false) + hostFrame(opcode::continuation, "b2") +
           hostFrame(opcode::text, "after"),
       {message("after")}},
      {"a new text frame replaces the message in progress",
       hostFrame(opcode::text, "ab", false) + hostFrame(opcode::text, "xy"),
       {message("xy")}},
      {"empty text frame", hostFrame(opcode::text, ""), {message("")}},
      {"pongs and reserved opcodes, even between fragments",
       hostFrame(opcode::pong, "p") + hostFrame(reserved3, "r") +
           hostFrame(opcode::text, "a", false) + hostFrame(reserved11, "r", false) +
           hostFrame(opcode::continuation, "b"),
       {message("ab")}},
      {"each message starts afresh",
       hostFrame(opcode::text, "one") + hostFrame(opcode::continuation, "stray") +
           hostFrame(opcode::text, "two"),
       {message("one"), message("two")}},
      {"a ping between fragments comes at once",
       hostFrame(opcode::text, "ab", false) + hostFrame(opcode::ping, "are you there") +
           hostFrame(opcode::continuation, "cd"),
       {"ping:are you there", message("abcd")}},
      {"an empty ping",
       hostFrame(opcode::ping, "") + hostFrame(opcode::text, "t"),
       {"ping:", message("t")}},
  };
  for (const auto& r : rows)
    for (const std::size_t chunk : chunksFor(r.input)) {
      SCOPED_TRACE(::testing::Message() << r.what << ", in pieces of " << chunk);
      EXPECT_EQ(readAll(r.input, chunk), (reading{r.events, eof + " (end of stream)"}));
    }
}

TEST(MessageReader, GivesTheCloseFramesPayloadAndNothingAfterIt) {
  // 03 E8 is status 1000 and 03 E9 is 1001, high byte first. The payload comes out raw, so an
  // empty one is as good as any.
  for (const std::string& payload :
       {bytes({0x03, 0xE8}), std::string(), bytes({0x03, 0xE9}) + "bye"}) {
    // The unfinished "partial" must give no event, and "never read" may already be in the buffer
    // when the close frame comes out.
    const std::string input = hostFrame(opcode::text, "partial", false) +
                              hostFrame(opcode::close, payload) +
                              hostFrame(opcode::text, "never read");
    for (const std::size_t chunk : chunksFor(input))
      EXPECT_EQ(readAll(input, chunk), (reading{{"close:" + payload}, atClose})) << chunk;
  }
}

// The end of the stream is clean where no frame was begun, and at the
// boundaries between a frame's parts: its first two bytes, its extended
// length, its key. A message in progress is dropped either way.
TEST(MessageReader, TellsACleanEndAtAFieldBoundaryFromAnEndInsideAField) {
  const std::string clean = eof + " (end of stream)";
  struct row {
    std::string input;
    std::string end;
  };
  // A masked frame of 5 bytes has its boundaries at 2 and 6: it ends cleanly after 81 85 and after
  // the whole key, but not at 4 or 7 bytes. The row of 4095 'z' announces 0x1000 = 4096, so a
  // single byte is missing. The row at the limit stops right after its length field, which shows
  // that the limit itself is not refused.
  const row rows[] = {
      {"", clean},
      {bytes({0x81}), clean},
      {bytes({0x81, 0x7E}), clean},
      {bytes({0x81, 0x7E, 0x00}), unexpectedEOF},
      {bytes({0x81, 0x7F}), clean},
      {bytes({0x81, 0x7F, 0, 0, 0, 0, 0, 0, 0}), unexpectedEOF},
      {bytes({0x81, 0x85}), clean},
      {bytes({0x81, 0x85, 0x37, 0xfa}), unexpectedEOF},
      {bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d}), clean},
      {bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f}), unexpectedEOF},
      {bytes({0x81, 0x05}), clean},
      {bytes({0x81, 0x05}) + "Hell", unexpectedEOF},
      {bytes({0x81, 0x7E, 0x10, 0x00}) + std::string(4095, 'z'), unexpectedEOF},
      {bytes({0x81, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}), clean},  // the limit
      {hostFrame(opcode::text, "ab", false), clean},
      {hostFrame(opcode::text, "ab", false) + bytes({0x80, 0x05}) + "cd", unexpectedEOF},
  };
  // No row completes a message, so the expected events are empty throughout, even where the
  // fragment "ab" was read whole.
  for (const auto& r : rows)
    for (const std::size_t chunk : chunksFor(r.input))
      EXPECT_EQ(readAll(r.input, chunk), (reading{{}, r.end}))
          << "input of " << r.input.size() << " bytes in pieces of " << chunk;
}

TEST(MessageReader, TakesTheLimitsAndRefusesWhatGoesPastThem) {
  const std::string tooLarge(payloadTooLarge), messageTooLong(messageTooLarge);
  // One byte short of the limit, so a continuation of "x" lands exactly on it and the "y" after
  // that is the first byte too many.
  const std::string most(maxMessage - 1, 'm');
  struct row {
    const char* what;
    std::string input;
    std::optional<std::string> message;  // the one message read
    std::string end;
  };
  // The refused lengths come without a payload, and the all-ones row even without its key, so a
  // reader that waited for either would report an end of stream instead. With the top bit set the
  // length is 2^63 + 5, which read as a signed number would be negative and slip under the limit.
  const row rows[] = {
      {"a frame at the limit", hostFrame(opcode::text, std::string(maxPayload, 'y')),
       std::string(maxPayload, 'y'), eof + " (end of stream)"},
      // No payload follows: refusing must not wait for one.
      {"one byte more", bytes({0x81, 0x7F, 0, 0, 0, 0, 0x01, 0, 0, 0x01}), {}, tooLarge},
      {"the length's top bit set", bytes({0x81, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0x05}), {}, tooLarge},
      {"masked, all ones",
       bytes({0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       {},
       tooLarge},
      {"too long inside a message in progress",
       hostFrame(opcode::text, "ab", false) + bytes({0x80, 0x7F, 0x01, 0, 0, 0, 0, 0, 0, 0}),
       {},
       tooLarge},
      {"a message at the limit",
       hostFrame(opcode::text, most, false) + hostFrame(opcode::continuation, "x"), most + "x",
       eof + " (end of stream)"},
      {"a message one byte longer",
       hostFrame(opcode::text, most, false) + hostFrame(opcode::continuation, "x", false) +
           hostFrame(opcode::continuation, "y"),
       {},
       messageTooLong},
  };
  for (const auto& r : rows)
    for (const std::size_t chunk : chunksFor(r.input)) {
      SCOPED_TRACE(::testing::Message() << r.what << ", in pieces of " << chunk);
      const reading got = readAll(r.input, chunk);
      EXPECT_EQ(got.end, r.end);
      // Refused rows must not hand out the part of the message gathered before the error.
      if (!r.message) {
        EXPECT_TRUE(got.events.empty());
        continue;
      }
      ASSERT_EQ(got.events.size(), 1u);
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, which run to
      // megabytes.
      EXPECT_TRUE(got.events[0] == message(*r.message)) << "a message of the wrong text";
    }
}

// A host may cut its bytes anywhere and end the stream anywhere: every
// prefix of a long conversation, in every size of piece, gives the events
// of the frames wholly inside it, and ends as the cut falls in the frame
// after them.
TEST(MessageReader, ReadsTheSameHoweverTheBytesAreCutAndWhereverTheyEnd) {
  const maskKey key{std::byte{9}, std::byte{8}, std::byte{7}, std::byte{6}};
  // A part states its own layout, so that the expected ending is worked out without asking the
  // reader's code. event is empty for a frame that gives nothing by itself, such as a fragment
  // before the last.
  struct part {
    std::string frame;
    std::size_t lengthBytes;  // of the extended length: 0, 2 or 8
    std::size_t keyBytes;     // 0 or 4
    std::optional<std::string> event;
  };
  const std::string closePayload = bytes({0x03, 0xE8}) + "bye";
  // The ping sits between fragments, so its event precedes "abcdef", which belongs to the frame
  // that finishes it. "lost" follows a finished message and "bin2" a binary frame, so neither
  // continues a text.
  const std::vector<part> parts{
      {hostFrame(opcode::text, "ab", false), 0, 0, {}},
      {hostFrame(opcode::ping, "p1"), 0, 0, "ping:p1"},
      {hostFrame(opcode::continuation, "cd", false), 0, 0, {}},
      {hostFrame(opcode::continuation, "ef"), 0, 0, message("abcdef")},
      {hostFrame(opcode::continuation, "lost"), 0, 0, {}},
      {hostFrame(opcode::binary, "bin", false), 0, 0, {}},
      {hostFrame(opcode::continuation, "bin2"), 0, 0, {}},
      {hostFrame(reserved3, "reserved"), 0, 0, {}},
      {hostFrame(opcode::pong, "unasked"), 0, 0, {}},
      {hostFrame(opcode::text, "masked", true, key), 0, 4, message("masked")},
      {hostFrame(opcode::text, std::string(300, 'm')), 2, 0, message(std::string(300, 'm'))},
      {hostFrame(opcode::text, std::string(70'000, 'l')), 8, 0, message(std::string(70'000, 'l'))},
      {hostFrame(opcode::text, ""), 0, 0, message("")},
      {hostFrame(opcode::close, closePayload), 0, 0, "close:" + closePayload},
      {hostFrame(opcode::text, "after the close"), 0, 0, {}},
  };
  std::string stream;
  for (const auto& p : parts) stream += p.frame;

  // What a prefix of n bytes gives.
  const auto expected = [&parts](std::size_t n) {
    // For n = 7 the first frame (4 bytes) is whole and the ping, which needs 8, is not: in = 3
    // lies inside its payload, so there are no events and the end is unexpected. For n = 58 the
    // masked frame, starting at 52, has in = 6, just past its key, and the end is clean.
    reading want;
    std::size_t start = 0;
    for (const auto& p : parts) {
      if (n >= start + p.frame.size()) {
        if (p.event) want.events.push_back(*p.event);
        // Checked before the later frames are counted, since a reading stops here even if the
        // prefix goes on.
        if (p.event && p.event->starts_with("close:")) {
          want.end = atClose;
          return want;
        }
        start += p.frame.size();
        continue;
      }
      const std::size_t in = n - start;
      // in is 0 when the cut falls exactly between two frames, and 1 when only the first byte of
      // the next has come; both count as clean.
      const bool boundary =
          in <= 2 || in == 2 + p.lengthBytes || in == 2 + p.lengthBytes + p.keyBytes;
      want.end = boundary ? eof + " (end of stream)" : unexpectedEOF;
      return want;
    }
    want.end = eof + " (end of stream)";
    return want;
  };

  std::vector<std::size_t> cuts;
  // Every single cut through the frames up to the masked one, which ends at 64, and through the
  // head of the 300-byte one behind it.
  for (std::size_t n = 0; n < 200; ++n) cuts.push_back(n);
  // Past the short frames: inside the 16-bit length, the 64-bit one and the payloads.
  for (std::size_t n = 200; n < stream.size(); n += 997) cuts.push_back(n);
  // The frames before it take 64 + 304 = 368 bytes. Steps of 997 go from 200 to 1197 and would
  // jump over this head.
  for (std::size_t n = 360; n < 380; ++n) cuts.push_back(n);  // the 64-bit length at 370
  // The steps stop at 69,990, still inside the 70,000-byte payload, so only the full stream
  // reaches the empty text, the close frame and the text behind it.
  cuts.push_back(stream.size());
  for (const std::size_t n : cuts) {
    const std::string input = stream.substr(0, n);
    // Sizes are picked for the prefix, not the stream, so prefixes of up to 5000 bytes are also
    // read one byte at a time.
    for (const std::size_t chunk : chunksFor(input)) {
      SCOPED_TRACE(::testing::Message() << n << " bytes in pieces of " << chunk);
      EXPECT_EQ(readAll(input, chunk), expected(n));
    }
  }
}

}  // namespace
}  // namespace varek::websocket
