/*
 * Tests decoding from either end of a string and encoding of single code points. Fixed cases pin
 * the edges of what counts as well formed, a full sweep encodes each scalar value and decodes it
 * from both ends, and two helper walks split whole strings forwards and backwards so that their
 * units can be compared one by one.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace varek::text {
namespace {

struct decodeCase {
  std::string_view input;
  char32_t codePoint;
  std::size_t size;
  bool valid;
};

TEST(DecodeFront, AcceptsWellFormedSequencesAtEveryBoundary) {
  // The cases pair up around each change of length or gap: 0x7F and 0x80, 0x7FF and 0x800, 0xD7FF
  // and 0xE000, 0xFFFF and 0x10000. The NUL case gives its length, since a view made from the bare
  // literal would end at the NUL and be empty. The last case shows that bytes behind the sequence
  // are left alone.
  const decodeCase cases[] = {
      {"A", 0x41, 1, true},
      {std::string_view("\0", 1), 0x00, 1, true},
      {"\x7f", 0x7F, 1, true},
      {"\xc2\x80", 0x80, 2, true},
      {"\xdf\xbf", 0x7FF, 2, true},
      {"\xe0\xa0\x80", 0x800, 3, true},
      {"\xed\x9f\xbf", 0xD7FF, 3, true},
      {"\xee\x80\x80", 0xE000, 3, true},
      {"\xef\xbf\xbf", 0xFFFF, 3, true},
      {"\xf0\x90\x80\x80", 0x10000, 4, true},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
      {"\xc3\xa9xyz", 0xE9, 2, true},
  };
  for (const auto& c : cases) {
    const decoded got = decodeFront(c.input);
    EXPECT_EQ(got.codePoint, c.codePoint) << c.input;
    EXPECT_EQ(got.size, c.size) << c.input;
    EXPECT_TRUE(got.valid) << c.input;
  }
}

TEST(DecodeFront, RejectsIllFormedSequencesOneByteAtATime) {
  // Each overlong form would otherwise give a value that a shorter sequence already encodes: E0 9F
  // BF carries 0x7FF, which fits in two bytes.
  const std::string_view cases[] = {
      "\x80",              // continuation byte without a lead
      "\xbf",              //
      "\xc0\x80",          // overlong two-byte forms
      "\xc1\xbf",          //
      "\xe0\x9f\xbf",      // overlong three-byte form
      "\xf0\x8f\xbf\xbf",  // overlong four-byte form
      "\xed\xa0\x80",      // surrogate D800
      "\xed\xbf\xbf",      // surrogate DFFF
      "\xf4\x90\x80\x80",  // U+110000
      "\xf5\x80\x80\x80",  // lead byte beyond U+10FFFF
      "\xff",              //
      "\xc3",              // truncated
      "\xe2\x9c",          //
      "\xf0\x9f\x98",      //
      "\xe2\x9cZ",         // third byte not a continuation
      "\xf0\x9f\x98Z",     // fourth byte not a continuation
      "\xc3\xc3\xa9",      // second byte starts a sequence of its own
  };
  for (const auto input : cases) {
    const decoded got = decodeFront(input);
    EXPECT_FALSE(got.valid) << testing::PrintToString(input);
    EXPECT_EQ(got.size, 1u) << testing::PrintToString(input);
    // The cast matters where char is signed: 0x80 would otherwise be negative and not match the
    // code point 0x80.
    EXPECT_EQ(got.codePoint, static_cast<unsigned char>(input[0])) << testing::PrintToString(input);
  }
}

TEST(DecodeFront, EmptyInputTakesNoBytes) {
  EXPECT_EQ(decodeFront("").size, 0u);
  EXPECT_FALSE(decodeFront("").valid);
  EXPECT_EQ(decodeBack("").size, 0u);
}

TEST(Utf8, EveryScalarValueRoundTripsThroughBothDecoders) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string encoded;
    appendUtf8(encoded, c);
    const std::size_t expectedSize = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(encoded.size(), expectedSize) << std::hex << static_cast<unsigned>(c);
    for (const decoded got : {decodeFront(encoded), decodeBack(encoded)}) {
      ASSERT_TRUE(got.valid) << std::hex << static_cast<unsigned>(c);
      ASSERT_EQ(got.codePoint, c);
      ASSERT_EQ(got.size, encoded.size());
    }
  }
}

TEST(AppendUtf8, WritesReplacementCharacterForNonScalarValues) {
  for (const char32_t c :
       {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    // The leading x shows that the encoding is appended and what out held before is kept.
    std::string out = "x";
    appendUtf8(out, c);
    EXPECT_EQ(out, "x\xef\xbf\xbd") << std::hex << static_cast<unsigned>(c);
  }
}

// Ends for any input, because decodeFront takes at least one byte, valid or not, whenever s is not
// empty.
std::vector<decoded> walkFront(std::string_view s) {
  std::vector<decoded> units;
  while (!s.empty()) {
    units.push_back(decodeFront(s));
    s.remove_prefix(units.back().size);
  }
  return units;
}

std::vector<decoded> walkBack(std::string_view s) {
  std::vector<decoded> units;
  while (!s.empty()) {
    // Units are found last to first, so each goes in at the front to give text order; front()
    // below is then the unit just decoded.
    units.insert(units.begin(), decodeBack(s));
    s.remove_suffix(units.front().size);
  }
  return units;
}

TEST(DecodeBack, SplitsExactlyAsTheForwardWalk) {
  // For C3 C3 A9 the backward walk passes over the continuation A9, decodes C3 A9 as U+00E9 and
  // leaves the first C3 as an invalid byte, just as the forward walk does.
  const std::string_view cases[] = {
      "a\xe2\x9c\x93z",
      "\xe2\x9c\x93\x93",          // a stray continuation after a whole sequence
      "\x80\x80\x80\x80\x80",      // continuations only, more than any sequence holds
      "\xf0\x9f\x98\x80\x80",      //
      "\xe2\x9c",                  // truncated at the end
      "a\xf0\x9f\x98",             //
      "x\xed\xa0\x80",             // surrogate at the end
      "\xc3\xc3\xa9",              // invalid lead before a valid sequence
      "\xe0\x80\x80",              // overlong at the end
      "\xf4\x90\x80\x80",          //
      "\xc2\xa0\xe3\x80\x80\xff",  //
  };
  for (const auto input : cases) {
    const auto forward = walkFront(input);
    const auto backward = walkBack(input);
    // Fatal, because the loop below indexes both vectors by the size of one.
    ASSERT_EQ(backward.size(), forward.size()) << testing::PrintToString(input);
    for (std::size_t i = 0; i < forward.size(); ++i) {
      EXPECT_EQ(backward[i].codePoint, forward[i].codePoint) << testing::PrintToString(input);
      EXPECT_EQ(backward[i].size, forward[i].size) << testing::PrintToString(input);
      EXPECT_EQ(backward[i].valid, forward[i].valid) << testing::PrintToString(input);
    }
  }
}

}  // namespace
}  // namespace varek::text
