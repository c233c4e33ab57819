/*
 * Drives the scratch pool through its whole life, from NewPool over PoolAlloc and PoolFree to
 * FreePool, on a heap that counts its blocks and can be told to fail. The fixture resets that heap
 * before each test, so a live count of zero after FreePool shows that the header and its buffers
 * all went back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/pool.h"
#include "platform/heap.h"

namespace {
struct PoolTest : ::testing::Test {
  void SetUp() override {
    HeapFailNever();
    // The tests compare absolute counts, so totals left by an earlier test would upset them.
    HeapResetCounts();
  }
  void TearDown() override { HeapFailNever(); }
};

TEST_F(PoolTest, NewPoolIsEmptyAndTagged) {
  ScratchPool *pool = NewPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->blocks.link, END_MARK);
  EXPECT_EQ(pool->tag, POOL_TAG);
  FreePool(pool);
  EXPECT_EQ(HeapLiveBlocks(), 0);  // the header alone
}

TEST_F(PoolTest, BuffersAreDistinctAndHoldTheirSize) {
  ScratchPool *pool = NewPool();
  char *a = PoolAlloc(pool, 0);
  char *b = PoolAlloc(pool, 512);
  // 65535 is the largest 16-bit size: with the extra byte the buffer needs 65536, which would wrap
  // to 0 in 16-bit arithmetic.
  char *c = PoolAlloc(pool, 65535);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a != b && b != c && a != c);
  a[0] = 'x';  // size 0 still has room for one byte
  std::memset(b, 'y', 513);
  std::memset(c, 'z', 65536);
  EXPECT_EQ(Count(&pool->blocks), 3);
  // Blocks are chained in allocation order, each buffer behind its link.
  EXPECT_EQ(NthLink(&pool->blocks, 1), reinterpret_cast<Chain *>(a) - 1);
  EXPECT_EQ(NthLink(&pool->blocks, 3), reinterpret_cast<Chain *>(c) - 1);
  EXPECT_EQ(HeapLiveBlocks(), 4);
  FreePool(pool);
  EXPECT_EQ(HeapLiveBlocks(), 0);
}

TEST_F(PoolTest, PoolFreeCases) {
  ScratchPool *pool = NewPool();
  ScratchPool *other = NewPool();
  char *mine = PoolAlloc(pool, 16);
  char *theirs = PoolAlloc(other, 16);
  // PoolFree answers nullptr once it has released the buffer and otherwise hands the pointer back,
  // so the result tells whether the buffer is still to be freed.
  EXPECT_EQ(PoolFree(pool, theirs), theirs);  // not this pool's: kept
  EXPECT_EQ(Count(&other->blocks), 1);
  EXPECT_EQ(PoolFree(pool, mine), nullptr);
  EXPECT_EQ(PoolFree(pool, mine), mine);  // no longer in the chain
  EXPECT_EQ(Count(&pool->blocks), 0);
  EXPECT_EQ(PoolFree(nullptr, theirs), theirs);
  FreePool(pool);
  FreePool(other);
  EXPECT_EQ(HeapLiveBlocks(), 0);
}

TEST_F(PoolTest, HeaderWithoutTagIsLeftAlone) {
  EXPECT_EQ(PoolAlloc(nullptr, 8), nullptr);
  FreePool(nullptr);
  ScratchPool fake{{END_MARK}, "LOCALHEAP"};  // same text, other address
  EXPECT_EQ(PoolAlloc(&fake, 8), nullptr);
  FreePool(&fake);
  EXPECT_EQ(fake.blocks.link, END_MARK);
  EXPECT_EQ(HeapAllocations(), 0);
}

TEST_F(PoolTest, OutOfMemory) {
  HeapFailAt(1);
  EXPECT_EQ(NewPool(), nullptr);
  ScratchPool *pool = NewPool();
  ASSERT_NE(pool, nullptr);
  char *kept = PoolAlloc(pool, 8);
  HeapFailAt(1);
  EXPECT_EQ(PoolAlloc(pool, 8), nullptr);
  EXPECT_EQ(Count(&pool->blocks), 1);  // the failed one left no block
  EXPECT_NE(kept, nullptr);
  FreePool(pool);
  EXPECT_EQ(HeapLiveBlocks(), 0);
}
}  // namespace
