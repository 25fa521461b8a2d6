/*
 * Checks how maskKeySource pools random bytes, using a fake source whose bytes count upward, so a
 * key's value shows where in the source's output it came from. The fake keeps its state in
 * statics, because randomSource is a plain function pointer that can carry none. A test therefore
 * constructs a countingSource first, which sets the statics back before the first draw.
 */
#include "websocket/mask_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varek::websocket {
namespace {

// A source that counts its calls and gives the bytes 0, 1, 2, ... in
// order (modulo 256), or fails while told to.
struct countingSource {
  static inline int calls = 0;
  static inline unsigned next = 0;
  static inline bool failing = false;
  static status draw(std::span<std::byte> out) {
    ++calls;
    if (failing) {
      // Writes before failing, so bytes kept from a failed draw would show up as 0xEE in a later
      // key.
      for (auto& b : out) b = std::byte{0xEE};
      return error("no randomness");
    }
    for (auto& b : out) b = static_cast<std::byte>(next++ & 0xFF);
    return {};
  }
  countingSource() {
    calls = 0;
    next = 0;
    failing = false;
  }
};

std::vector<unsigned> bytesOf(std::span<const maskKey> keys) {
  std::vector<unsigned> out;
  for (const auto& key : keys)
    for (auto b : key) out.push_back(std::to_integer<unsigned>(b));
  return out;
}

TEST(MaskKeys, ManyFramesShareOneCallToTheSourceAndNoByteServesTwice) {
  countingSource source;
  maskKeySource masks(countingSource::draw);
  std::vector<maskKey> keys(300);
  // Key 257 finds the pool spent after 256 * 4 = 1,024 bytes and causes the second call.
  for (auto& key : keys) ASSERT_TRUE(masks.draw(std::span(&key, 1)));
  // 256 keys to a call of 1,024 bytes.
  EXPECT_EQ(countingSource::calls, 2);
  const auto got = bytesOf(keys);
  // Each key takes the next bytes the source gave, never ones given before.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i % 256) << i;
}

TEST(MaskKeys, ARefreshLargerThanThePoolDrawsStraightFromTheSource) {
  countingSource source;
  maskKeySource masks(countingSource::draw);
  // 257 keys need 1,028 bytes, 4 more than the pool holds.
  std::vector<maskKey> keys(257);
  ASSERT_TRUE(masks.draw(keys));
  EXPECT_EQ(countingSource::calls, 1);
  const auto got = bytesOf(keys);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i % 256) << i;
}

TEST(MaskKeys, AFailedDrawFailsAndLeavesNothingOfItForLater) {
  countingSource source;
  maskKeySource masks(countingSource::draw);
  maskKey key{};
  countingSource::failing = true;
  const auto outcome = masks.draw(std::span(&key, 1));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "no randomness");
  countingSource::failing = false;
  ASSERT_TRUE(masks.draw(std::span(&key, 1)));
  // The failed call did not advance next, so the fresh draw begins at 0.
  EXPECT_EQ(bytesOf(std::span(&key, 1)), (std::vector<unsigned>{0, 1, 2, 3}));
  EXPECT_EQ(countingSource::calls, 2);
}

}  // namespace
}  // namespace varek::websocket
