#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/random.hpp"

namespace varek::platform {
namespace {

bool allZero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

TEST(SecureRandom, FillsTheWholeBufferWithFreshBytesEachTime) {
  // Each chance of a false failure below is 2^-128.
  std::array<std::byte, 16> first{}, second{};
  ASSERT_TRUE(secureRandom(first));
  ASSERT_TRUE(secureRandom(second));
  EXPECT_FALSE(allZero(first));
  EXPECT_NE(first, second);

  // A large request reaches its last bytes too, even if the OS hands it out in parts.
  std::vector<std::byte> large(1 << 20);
  ASSERT_TRUE(secureRandom(large));
  EXPECT_FALSE(allZero(std::span(large).last(16)));
}

TEST(SecureRandom, AcceptsAnEmptyBuffer) {
  EXPECT_TRUE(secureRandom({}));
}

}  // namespace
}  // namespace varek::platform
