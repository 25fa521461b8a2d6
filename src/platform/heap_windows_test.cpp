#include "platform/heap_windows.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace varek::platform {
namespace {

// Blocks above what any heap's low-fragmentation front end serves, so that
// freed neighbours merge into large free blocks of the heap's back end.
constexpr std::size_t blockBytes = 24 * 1024;
constexpr int blocks = 96;
constexpr int keptEvery = 8;

bool filledWith(const void* block, std::size_t bytes, unsigned char value) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    if (p[i] != value) return false;
  return true;
}

class DiscardFreePages : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
  }
  void TearDown() override { HeapDestroy(heap); }
  HANDLE heap = nullptr;
};

// As after a burst: a few blocks still in use, with large free runs
// between them whose pages are let go.
TEST_F(DiscardFreePages, BlocksInUseKeepTheirBytesAndTheHeapStaysWhole) {
  std::vector<void*> all;
  for (int i = 0; i < blocks; ++i) {
    void* block = HeapAlloc(heap, 0, blockBytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, i % 251, blockBytes);
    all.push_back(block);
  }
  for (int i = 0; i < blocks; ++i)
    if (i % keptEvery != 0) HeapFree(heap, 0, all[i]);

  EXPECT_GT(discardFreePages(heap), 0u);

  EXPECT_TRUE(HeapValidate(heap, 0, nullptr));
  for (int i = 0; i < blocks; i += keptEvery)
    EXPECT_TRUE(filledWith(all[i], blockBytes, static_cast<unsigned char>(i % 251))) << i;
  // The discarded pages are handed out again and hold what is written.
  std::vector<void*> again;
  for (int i = 0; i < blocks; ++i) {
    void* block = HeapAlloc(heap, 0, blockBytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, blockBytes);
    again.push_back(block);
  }
  for (void* block : again) EXPECT_TRUE(filledWith(block, blockBytes, 0x5a));
  for (int i = 0; i < blocks; i += keptEvery)
    EXPECT_TRUE(filledWith(all[i], blockBytes, static_cast<unsigned char>(i % 251))) << i;
  EXPECT_TRUE(HeapValidate(heap, 0, nullptr));
  for (void* block : again) EXPECT_TRUE(HeapFree(heap, 0, block));
  for (int i = 0; i < blocks; i += keptEvery) EXPECT_TRUE(HeapFree(heap, 0, all[i]));
}

}  // namespace
}  // namespace varek::platform
