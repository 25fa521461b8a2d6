/*
 * Runs drawMaskKey over a counting source, so that the bytes of a key show which draw made them.
 * The source's state is static and so shared by the tests; building a countingSource at the start
 * of each resets it.
 */
#include "websocket/mask_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varek::websocket {
namespace {

// A source that gives the bytes 0, 1, 2, ... in order (modulo 256), or
// fails, having written 0xEE over what it was given, while told to.
struct countingSource {
  // Static because randomSource is a plain function pointer, which can carry no object.
  static inline unsigned next = 0;
  static inline bool failing = false;
  static status draw(std::span<std::byte> out) {
    if (failing) {
      for (auto& b : out) b = std::byte{0xEE};
      return error("no randomness");
    }
    for (auto& b : out) b = static_cast<std::byte>(next++ & 0xFF);
    return {};
  }
  countingSource() {
    next = 0;
    failing = false;
  }
};

std::vector<unsigned> bytesOf(const maskKey& key) {
  std::vector<unsigned> out;
  for (auto b : key) out.push_back(std::to_integer<unsigned>(b));
  return out;
}

TEST(MaskKeys, EachKeyIsWhatTheSourceGaveForItAndNoKeyServesTwice) {
  countingSource source;
  for (unsigned k = 0; k < 3; ++k) {
    const auto key = drawMaskKey(countingSource::draw);
    ASSERT_TRUE(key) << key.error().text();
    // For k = 2 the source has already given 0 to 7, so the key is 8 to 11.
    EXPECT_EQ(bytesOf(*key), (std::vector<unsigned>{4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3}));
  }
}

TEST(MaskKeys, AFailedDrawGivesNoKeyAndLeavesNothingOfItForLater) {
  countingSource source;
  countingSource::failing = true;
  const auto failed = drawMaskKey(countingSource::draw);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "no randomness");
  countingSource::failing = false;
  const auto next = drawMaskKey(countingSource::draw);
  ASSERT_TRUE(next);
  // The failed draw did not advance the count, and a leftover 0xEE would show here.
  EXPECT_EQ(bytesOf(*next), (std::vector<unsigned>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace varek::websocket
