/*
 * Hashes fixed messages with sha1() and compares the digests as lower-case hexadecimal text, so
 * the rows hold for whichever implementation is linked.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sha1.hpp"

namespace varek::platform {
namespace {

// Writes the high four bits of each byte before the low four, so 0xA9 becomes a9.
std::string hex(const sha1Digest& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::byte b : d) {
    out += digits[std::to_integer<unsigned>(b) >> 4];
    out += digits[std::to_integer<unsigned>(b) & 15];
  }
  return out;
}

// The FIPS 180 example messages, and lengths checked against Python's hashlib.
TEST(Sha1, MatchesThePublishedVectors) {
  struct row {
    std::string message;
    std::string digest;
  };
  // 55 bytes, the 0x80 marker and the 8-byte length fill one block of 64 exactly; 56 bytes need a
  // second. 119 and 120 repeat this after one whole block, as 64 + 55 and 64 + 56.
  const row rows[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // Around the block size, where the padding takes one block or two.
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
      {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
      {std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
  };
  for (const auto& r : rows) {
    const auto digest = sha1(r.message);
    // A failed ASSERT leaves the test here, since *digest below needs a value.
    ASSERT_TRUE(digest) << digest.error().text();
    EXPECT_EQ(hex(*digest), r.digest) << "message of " << r.message.size() << " bytes";
  }
}

}  // namespace
}  // namespace varek::platform
