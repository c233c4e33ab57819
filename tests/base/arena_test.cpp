#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/heap.h"

namespace {
struct ArenaTest : ::testing::Test {
  void SetUp() override {
    HeapFailNever();
    HeapResetCounts();
  }
  void TearDown() override { HeapFailNever(); }
};

// Records of every size, written whole: each is aligned, none overlaps
// another, a few blocks hold them all, and freeing gives every block back.
TEST_F(ArenaTest, RecordsAreAlignedApartAndInFewBlocks) {
  Arena arena;
  InitArena(&arena);
  EXPECT_TRUE(ArenaIsEmpty(&arena));
  std::vector<std::pair<char *, size_t>> records;
  size_t total = 0;
  for (size_t i = 0; i < 5000; ++i) {
    size_t size = i % 97 == 0 ? 70000 : 1 + i % 61;
    auto *record = static_cast<char *>(ArenaAlloc(&arena, size));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 8, 0u);
    std::memset(record, static_cast<int>(i & 0xff), size);
    records.push_back({record, size});
    total += size;
  }
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t b = 0; b < records[i].second; b += 7) ASSERT_EQ(records[i].first[b], static_cast<char>(i & 0xff)) << i;
  EXPECT_FALSE(ArenaIsEmpty(&arena));
  EXPECT_LT(HeapAllocations(), 80) << total;
  FreeArena(&arena);
  EXPECT_TRUE(ArenaIsEmpty(&arena));
  EXPECT_EQ(HeapLiveBlocks(), 0);
}

TEST_F(ArenaTest, ABlockThatCannotBeHadLeavesTheArenaAsItWas) {
  Arena arena;
  InitArena(&arena);
  HeapFailAt(1);
  EXPECT_EQ(ArenaAlloc(&arena, 16), nullptr);
  EXPECT_TRUE(ArenaIsEmpty(&arena));
  char *first = static_cast<char *>(ArenaAlloc(&arena, 16));
  ASSERT_NE(first, nullptr);
  HeapFailAt(1);
  EXPECT_EQ(ArenaAlloc(&arena, 100000), nullptr);  // needs a block of its own
  char *next = static_cast<char *>(ArenaAlloc(&arena, 16));
  EXPECT_EQ(next, first + 16);  // the first block goes on where it was
  FreeArena(&arena);
  EXPECT_EQ(HeapLiveBlocks(), 0);
}
// A room is filled first and taken after: what was used stays, the records
// that follow come after it, and a room larger than what is left is a new
// block, or nothing at all when the heap refuses it.
TEST_F(ArenaTest, RoomsAreFilledThenTaken) {
  Arena arena;
  InitArena(&arena);
  size_t size = 0;
  char *room = ArenaRoom(&arena, 5000, &size);
  ASSERT_NE(room, nullptr);
  EXPECT_GE(size, 5000u);
  std::memset(room, 'r', 13);
  ArenaUse(&arena, 13);
  auto *record = static_cast<char *>(ArenaAlloc(&arena, 8));
  EXPECT_EQ(record, room + 16);  // after the used bytes, aligned
  size_t again = 0;
  EXPECT_EQ(ArenaRoom(&arena, 100, &again), room + 24);  // the same block, where it goes on
  EXPECT_EQ(again, size - 24);
  HeapFailAt(1);
  EXPECT_EQ(ArenaRoom(&arena, size, &again), nullptr);
  EXPECT_EQ(ArenaAlloc(&arena, 8), room + 24);  // left as it was
  char *larger = ArenaRoom(&arena, size, &again);
  ASSERT_NE(larger, nullptr);
  EXPECT_GE(again, size);
  EXPECT_EQ(room[12], 'r');
  FreeArena(&arena);
  EXPECT_EQ(HeapLiveBlocks(), 0);
}
}  // namespace
