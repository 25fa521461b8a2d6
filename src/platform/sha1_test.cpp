#include <gtest/gtest.h>

#include <string>

#include "platform/sha1.hpp"

namespace varek::platform {
namespace {

std::string hex(const sha1Digest& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::byte b : d) {
    out += digits[std::to_integer<unsigned>(b) >> 4];
    out += digits[std::to_integer<unsigned>(b) & 15];
  }
  return out;
}

// The FIPS 180 example messages.
TEST(Sha1, MatchesThePublishedVectors) {
  struct row {
    std::string message;
    std::string digest;
  };
  const row rows[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& r : rows) {
    const auto digest = sha1(r.message);
    ASSERT_TRUE(digest) << digest.error().text();
    EXPECT_EQ(hex(*digest), r.digest) << "message of " << r.message.size() << " bytes";
  }
}

}  // namespace
}  // namespace varek::platform
