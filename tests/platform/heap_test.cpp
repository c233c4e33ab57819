#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

const size_t MIB = size_t{1} << 20;

TEST(Heap, BlockSizesFromAMegabyteOnAreWholeLargePages) {
  const struct {
    size_t asked, given;
  } cases[] = {
      {0, 0},
      {4096, 4096},
      {MIB - 1, MIB - 1},
      {MIB, 2 * MIB},
      {2 * MIB, 2 * MIB},
      {2 * MIB + 1, 4 * MIB},
      {SIZE_MAX - 1, SIZE_MAX - 1},  // no wrap to a small size
  };
  for (const auto &c : cases) EXPECT_EQ(HeapBlockSize(c.asked), c.given) << c.asked;
}

// A block of large pages must be usable to its last byte and go back to the
// heap like any other, with the test switch and the counters alike.
TEST(Heap, BlockOfLargePagesIsAlignedUsableAndFreed) {
  HeapResetCounts();
  size_t size = HeapBlockSize(3 * MIB);
  auto *block = static_cast<char *>(HeapAlloc(size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * MIB), 0u);
  std::memset(block, 'x', size);
  EXPECT_EQ(block[size - 1], 'x');
  EXPECT_EQ(HeapLiveBlocks(), 1);
  HeapFree(block);
  EXPECT_EQ(HeapLiveBlocks(), 0);
  HeapFailAt(1);
  EXPECT_EQ(HeapAlloc(size), nullptr);
  HeapFailNever();
  EXPECT_EQ(HeapAllocations(), 2);
  EXPECT_EQ(HeapLiveBlocks(), 0);
}

}  // namespace
